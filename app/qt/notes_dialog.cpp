/*
 * Edits a NoteChoice through a NotesForm: form() reads the controls into one, and apply() writes
 * one back to them. A user's change arrives as a control's signal and ends in changed(), which
 * either shows a refusal or emits choice_changed. Writing to the controls raises the same signals,
 * so filling_ is set during each write and the handlers return at once while it is. The rows of
 * both lists stand in the same order as the rows of shown_, and list positions serve as indexes
 * into the form.
 */
#include "app/qt/notes_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/qt/qt_text.h"

namespace veltrano {
namespace {

void fill_rows(QListWidget* list, const std::vector<ChoiceRow>& rows) {
    list->clear();
    for (const ChoiceRow& row : rows) {
        // Giving the item its list appends it there, so the flag and check changes below already
        // raise itemChanged.
        auto* item = new QListWidgetItem(qt(row.label), list);
        if (row.has_box) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        item->setToolTip(qt(row.label));
    }
}

// A row without a box has no check state, which Qt reports as Unchecked, so it reads back as not
// checked. The loop stops at the shorter of the two, list or rows.
void read_rows(const QListWidget* list, std::vector<ChoiceRow>& rows) {
    for (int i = 0; i < list->count() && i < static_cast<int>(rows.size()); ++i)
        rows[static_cast<std::size_t>(i)].checked = list->item(i)->checkState() == Qt::Checked;
}

QLabel* buddy_label(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// A key field that shows the key's name beside its number: "60 C4".
class KeySpinBox final : public QSpinBox {
  public:
    KeySpinBox() { setRange(0, 127); }

  protected:
    QString textFromValue(int value) const override { return qt(key_text(value)); }
    int valueFromText(const QString& text) const override {
        const int key = key_of_text(text.toStdString());
        // Text that names no key leaves the field at the value it had.
        return key < 0 ? value() : key;
    }
    QValidator::State validate(QString& text, int&) const override {
        // Text that already names a key is accepted. Other text is let stand up to 7 characters,
        // and a keystroke that makes it 8 is refused.
        if (key_of_text(text.toStdString()) >= 0) return QValidator::Acceptable;
        // Typing goes through "6", "C", "C#" on its way.
        return text.size() <= 7 ? QValidator::Intermediate : QValidator::Invalid;
    }
};

}  // namespace

NotesDialog::NotesDialog(const FileInfo& info, const NoteChoice& choice, QWidget* parent)
    : QDialog(parent), info_(info), opened_with_(choice) {
    setObjectName("NotesDialog");
    setWindowTitle(kNotesCaption);

    tracks_ = new QListWidget;
    tracks_->setObjectName("lstTracks");
    all_ = new QPushButton("&All");
    all_->setObjectName("cmdAll");
    none_ = new QPushButton("&None");
    none_->setObjectName("cmdNone");
    only_ = new QPushButton("&Only this track");
    only_->setObjectName("cmdOnly");
    channels_ = new QListWidget;
    channels_->setObjectName("lstChannels");
    skip_drums_ = new QCheckBox("&Skip drums");
    skip_drums_->setObjectName("chkDrums");
    skip_drums_->setToolTip(kSkipDrumsTip);
    top_voice_ = new QCheckBox("&Top voice");
    top_voice_->setObjectName("chkTopVoice");
    top_voice_->setToolTip(kTopVoiceTip);
    transpose_ = new QSpinBox;
    transpose_->setObjectName("spnTranspose");
    transpose_->setRange(-NoteChoice::kMaxTranspose, NoteChoice::kMaxTranspose);
    transpose_->setSuffix(" semitones");
    range_ = new QCheckBox("Key &range");
    range_->setObjectName("chkRange");
    range_->setToolTip(kRangeTip);
    range_low_ = new KeySpinBox;
    range_low_->setObjectName("spnLow");
    range_high_ = new KeySpinBox;
    range_high_->setObjectName("spnHigh");
    for (QSpinBox* key : {range_low_, range_high_})
        key->setToolTip(kRangeTip);
    refusal_ = new QLabel;
    refusal_->setObjectName("lblRefusal");
    refusal_->setWordWrap(true);
    refusal_->setStyleSheet("color: #b00000");
    refusal_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Reset);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("cmdOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cmdCancel");
    buttons->button(QDialogButtonBox::Reset)->setObjectName("cmdReset");
    // Enter presses OK wherever the focus is: no other button takes the default by
    // having had the focus.
    for (QPushButton* button : {all_, none_, only_})
        button->setAutoDefault(false);
    for (QAbstractButton* button : buttons->buttons())
        static_cast<QPushButton*>(button)->setAutoDefault(false);
    ok_->setDefault(true);

    // The controls were made without a parent. Being placed in this layout, directly or through a
    // nested one, makes the dialog their parent, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    auto* track_row = new QHBoxLayout;
    track_row->addWidget(buddy_label("Trac&ks", tracks_));
    track_row->addStretch();
    track_row->addWidget(all_);
    track_row->addWidget(none_);
    track_row->addWidget(only_);
    layout->addLayout(track_row);
    layout->addWidget(tracks_, 3);
    layout->addWidget(buddy_label("C&hannels", channels_));
    layout->addWidget(channels_, 2);
    auto* grid = new QGridLayout;
    grid->addWidget(skip_drums_, 0, 0);
    grid->addWidget(top_voice_, 0, 1);
    grid->addWidget(buddy_label("Trans&pose", transpose_), 1, 0);
    grid->addWidget(transpose_, 1, 1);
    grid->addWidget(range_, 2, 0);
    auto* range_row = new QHBoxLayout;
    range_row->addWidget(range_low_);
    range_row->addWidget(new QLabel("to"));
    range_row->addWidget(range_high_);
    grid->addLayout(range_row, 2, 1);
    grid->addWidget(refusal_, 3, 0, 1, 2);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    resize(640, 440);

    // Done before the connections below, so filling the controls reaches no handler. The call
    // still ends in changed(), which sets the range fields, the refusal and OK for the opening
    // choice.
    show_form(notes_form(info_, choice));

    connect(tracks_, &QListWidget::itemChanged, this, &NotesDialog::changed);
    // Channel and drum ticks have handlers of their own, since the form must take such a tick
    // through its own setter and the result then goes back to all the controls. The other controls
    // need only changed().
    connect(channels_, &QListWidget::itemChanged, this, &NotesDialog::channel_ticked);
    connect(skip_drums_, &QCheckBox::toggled, this, &NotesDialog::drums_ticked);
    for (QCheckBox* box : {top_voice_, range_})
        connect(box, &QCheckBox::toggled, this, &NotesDialog::changed);
    for (QSpinBox* box : {transpose_, range_low_, range_high_})
        connect(box, &QSpinBox::valueChanged, this, &NotesDialog::changed);
    connect(all_, &QPushButton::clicked, this, [this] {
        NotesForm next = form();
        next.check_all_tracks(true);
        apply(next);
    });
    connect(none_, &QPushButton::clicked, this, [this] {
        NotesForm next = form();
        next.check_all_tracks(false);
        apply(next);
    });
    connect(only_, &QPushButton::clicked, this, [this] {
        // Without a current row currentRow() is -1, which the cast below would turn into a huge
        // index.
        if (tracks_->currentRow() < 0) return;
        NotesForm next = form();
        next.only_track(static_cast<std::size_t>(tracks_->currentRow()));
        apply(next);
    });
    // A track without notes cannot be the only one.
    only_->setEnabled(false);
    // has_box is read from shown_, which stays right between fillings because apply() changes
    // check states but neither adds nor removes rows.
    connect(tracks_, &QListWidget::currentRowChanged, this, [this](int row) {
        only_->setEnabled(row >= 0 && static_cast<std::size_t>(row) < shown_.tracks.size() &&
                          shown_.tracks[static_cast<std::size_t>(row)].has_box);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
            &NotesDialog::reset);
}

NotesForm NotesDialog::form() const {
    // Labels and has_box have no control to be read from, so they come from the copy of shown_.
    // The checked flags in shown_ may be out of date, as apply() does not update it, and are
    // overwritten from the lists.
    NotesForm form = shown_;
    read_rows(tracks_, form.tracks);
    read_rows(channels_, form.channels);
    form.skip_drums = skip_drums_->isChecked();
    form.top_voice = top_voice_->isChecked();
    form.transpose = transpose_->value();
    form.has_range = range_->isChecked();
    form.range_low = range_low_->value();
    form.range_high = range_high_->value();
    return form;
}

void NotesDialog::show_form(const NotesForm& form) {
    // fill_rows() sets only the two lists. apply() then sets the remaining controls and, with
    // filling_ cleared again, reports the result once.
    filling_ = true;
    shown_ = form;
    fill_rows(tracks_, form.tracks);
    fill_rows(channels_, form.channels);
    filling_ = false;
    apply(form);
}

void NotesDialog::apply(const NotesForm& form) {
    // In place: a list's box may be the one whose change is being handled.
    filling_ = true;
    for (int i = 0; i < tracks_->count() && i < static_cast<int>(form.tracks.size()); ++i) {
        const ChoiceRow& row = form.tracks[static_cast<std::size_t>(i)];
        // Setting a check state on a row without a box would make Qt draw one, so such rows are
        // passed over.
        if (row.has_box) tracks_->item(i)->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
    }
    for (int i = 0; i < channels_->count() && i < static_cast<int>(form.channels.size()); ++i) {
        channels_->item(i)->setCheckState(
            form.channels[static_cast<std::size_t>(i)].checked ? Qt::Checked : Qt::Unchecked);
    }
    skip_drums_->setChecked(form.skip_drums);
    top_voice_->setChecked(form.top_voice);
    transpose_->setValue(form.transpose);
    range_->setChecked(form.has_range);
    range_low_->setValue(form.range_low);
    range_high_->setValue(form.range_high);
    // Must be cleared before changed(), which would otherwise return without doing anything.
    // Holding it until here means one choice_changed for the whole form, not one for each control,
    // and no reading of a half-written form.
    filling_ = false;
    changed();
}

void NotesDialog::channel_ticked(QListWidgetItem* item) {
    if (filling_) return;
    // The item has its new state by the time the signal comes, so form() already contains the
    // tick. The setter is called as well so that the form can bring its other fields into line.
    NotesForm next = form();
    next.set_channel_checked(static_cast<std::size_t>(channels_->row(item)),
                             item->checkState() == Qt::Checked);
    apply(next);
}

// Works as channel_ticked() does: take the form, let its setter act, write everything back. The
// guard keeps the write-back from starting the cycle again.
void NotesDialog::drums_ticked(bool skip) {
    if (filling_) return;
    NotesForm next = form();
    next.set_skip_drums(skip);
    apply(next);
}

// The common end of each change. It reads the controls afresh, so it needs no word of which one
// changed, and it never writes a value back, only enabled states and the refusal.
void NotesDialog::changed() {
    if (filling_) return;
    const NotesForm now = form();
    range_low_->setEnabled(now.has_range);
    range_high_->setEnabled(now.has_range);
    // A refused range is not taken: the roll stays with the last one that was good.
    const std::string refusal = now.range_refusal();
    refusal_->setText(qt(refusal));
    refusal_->setVisible(!refusal.empty());
    ok_->setEnabled(refusal.empty());
    // While a refusal stands, listeners keep the last choice they were sent and OK stays disabled.
    // A correction that clears the refusal sends the new choice at once.
    if (refusal.empty()) emit choice_changed(now.choice());
}

// Builds the form for a default choice from the kept info_, refills the lists and reports the
// result like a user's change. opened_with_ is not touched, so the choice from before the dialog
// can still be had afterwards.
void NotesDialog::reset() {
    show_form(notes_form(info_, NoteChoice{}));
}

}  // namespace veltrano
