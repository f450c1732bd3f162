// The dialog "Notes - Veltrano": which notes of the picked file go into the table. It
// hands every change on at once, so that the roll behind it follows; Cancel hands back
// the choice it was opened with.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QSpinBox>

#include "app/core/notes_form.h"
#include "converter/note_choice.h"
#include "converter/track_info.h"

namespace veltrano {

inline constexpr const char* kNotesCaption = "Notes - Veltrano";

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
    void show_form(const NotesForm& form);
    void changed();
    void reset();

    FileInfo info_;
    NoteChoice opened_with_;
    NotesForm shown_;
    bool filling_ = false;
    QListWidget* tracks_ = nullptr;
    QListWidget* channels_ = nullptr;
    QCheckBox* skip_drums_ = nullptr;
    QCheckBox* top_voice_ = nullptr;
    QSpinBox* transpose_ = nullptr;
    QCheckBox* range_ = nullptr;
    QSpinBox* range_low_ = nullptr;
    QSpinBox* range_high_ = nullptr;
};

}  // namespace veltrano
