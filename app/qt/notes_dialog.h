// The dialog "Notes - Veltrano": which notes of the picked file go into the table. It
// hands every change on at once, so that the roll behind it follows; Cancel hands back
// the choice it was opened with.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "app/core/notes_form.h"
#include "converter/note_choice.h"
#include "converter/track_info.h"

namespace veltrano {

class NotesDialog : public QDialog {
    Q_OBJECT

  public:
    NotesDialog(const FileInfo& info, const NoteChoice& choice, QWidget* parent = nullptr);

    NoteChoice choice() const { return form().choice(); }
    const NoteChoice& opened_with() const { return opened_with_; }

  signals:
    void choice_changed(const NoteChoice& choice);

  private:
    NotesForm form() const;
    // Fills the lists anew, then sets every control as `form` has it.
    void show_form(const NotesForm& form);
    void apply(const NotesForm& form);
    void changed();
    // A box of a list was ticked or unticked by the user.
    void channel_ticked(QListWidgetItem* item);
    void drums_ticked(bool skip);
    void reset();

    FileInfo info_;
    NoteChoice opened_with_;
    NotesForm shown_;
    bool filling_ = false;
    QListWidget* tracks_ = nullptr;
    QPushButton* all_ = nullptr;
    QPushButton* none_ = nullptr;
    QPushButton* only_ = nullptr;
    QListWidget* channels_ = nullptr;
    QCheckBox* skip_drums_ = nullptr;
    QCheckBox* top_voice_ = nullptr;
    QSpinBox* transpose_ = nullptr;
    QCheckBox* range_ = nullptr;
    QSpinBox* range_low_ = nullptr;
    QSpinBox* range_high_ = nullptr;
    QLabel* refusal_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace veltrano
