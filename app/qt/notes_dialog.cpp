#include "app/qt/notes_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrano {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

void fill_rows(QListWidget* list, const std::vector<ChoiceRow>& rows) {
    list->clear();
    for (const ChoiceRow& row : rows) {
        auto* item = new QListWidgetItem(qt(row.label), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(qt(row.label));
    }
}

void read_rows(const QListWidget* list, std::vector<ChoiceRow>& rows) {
    for (int i = 0; i < list->count() && i < static_cast<int>(rows.size()); ++i)
        rows[static_cast<std::size_t>(i)].checked = list->item(i)->checkState() == Qt::Checked;
}

QLabel* buddy_label(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

NotesDialog::NotesDialog(const FileInfo& info, const NoteChoice& choice, QWidget* parent)
    : QDialog(parent), info_(info), opened_with_(choice) {
    setObjectName("NotesDialog");
    setWindowTitle(kNotesCaption);

    tracks_ = new QListWidget;
    tracks_->setObjectName("lstTracks");
    channels_ = new QListWidget;
    channels_->setObjectName("lstChannels");
    skip_drums_ = new QCheckBox("&Skip drums");
    skip_drums_->setObjectName("chkDrums");
    top_voice_ = new QCheckBox("&Top voice");
    top_voice_->setObjectName("chkTopVoice");
    transpose_ = new QSpinBox;
    transpose_->setObjectName("spnTranspose");
    transpose_->setRange(-127, 127);
    transpose_->setSuffix(" semitones");
    range_ = new QCheckBox("Key &range");
    range_->setObjectName("chkRange");
    range_low_ = new QSpinBox;
    range_low_->setObjectName("spnLow");
    range_high_ = new QSpinBox;
    range_high_->setObjectName("spnHigh");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Reset);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("cmdOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cmdCancel");
    buttons->button(QDialogButtonBox::Reset)->setObjectName("cmdReset");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buddy_label("Trac&ks", tracks_));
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
    layout->addLayout(grid);
    layout->addWidget(buttons);
    resize(500, 400);

    show_form(notes_form(info_, choice));

    connect(tracks_, &QListWidget::itemChanged, this, &NotesDialog::changed);
    connect(channels_, &QListWidget::itemChanged, this, &NotesDialog::changed);
    for (QCheckBox* box : {skip_drums_, top_voice_, range_})
        connect(box, &QCheckBox::toggled, this, &NotesDialog::changed);
    for (QSpinBox* box : {transpose_, range_low_, range_high_})
        connect(box, &QSpinBox::valueChanged, this, &NotesDialog::changed);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
            &NotesDialog::reset);
}

NotesForm NotesDialog::form() const {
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
    filling_ = true;
    shown_ = form;
    fill_rows(tracks_, form.tracks);
    fill_rows(channels_, form.channels);
    skip_drums_->setChecked(form.skip_drums);
    top_voice_->setChecked(form.top_voice);
    transpose_->setValue(form.transpose);
    range_->setChecked(form.has_range);
    range_low_->setRange(0, 127 - NoteChoice::kMinRangeWidth);
    range_high_->setRange(NoteChoice::kMinRangeWidth, 127);
    range_low_->setValue(form.range_low);
    range_high_->setValue(form.range_high);
    filling_ = false;
    changed();
}

void NotesDialog::changed() {
    if (filling_) return;
    // The range keeps at least kMinRangeWidth between its ends.
    filling_ = true;
    range_low_->setMaximum(range_high_->value() - NoteChoice::kMinRangeWidth);
    range_high_->setMinimum(range_low_->value() + NoteChoice::kMinRangeWidth);
    range_low_->setEnabled(range_->isChecked());
    range_high_->setEnabled(range_->isChecked());
    filling_ = false;
    emit choice_changed(choice());
}

void NotesDialog::reset() {
    show_form(notes_form(info_, NoteChoice{}));
}

}  // namespace veltrano
