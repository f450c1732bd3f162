/*
 * Puts three buttons and a file-name-and-command interface over one Playback and mirrors its state
 * in a label. A click calls the playback, records the action in state_text_ and ends in
 * show_state(), which alone decides what is enabled, what the label says and whether the poll
 * timer runs. The file name must be set before the command "open", because setCommand() loads what
 * file_name_ holds at that moment.
 */
#include "app/qt/mmc_input.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QStyle>

#include "app/qt/qt_text.h"

namespace veltrano {

MmcInput::MmcInput(std::unique_ptr<Playback> playback, QWidget* parent)
    : QWidget(parent), playback_(std::move(playback)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    const auto button = [this, row](const char* name, QStyle::StandardPixmap icon,
                                    const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        b->setAutoRaise(false);
        row->addWidget(b);
        return b;
    };
    play_ = button("play", QStyle::SP_MediaPlay, tr("Play"));
    pause_ = button("pause", QStyle::SP_MediaPause, tr("Pause"));
    stop_ = button("stop", QStyle::SP_MediaStop, tr("Stop"));
    state_ = new QLabel(this);
    state_->setObjectName("state");
    row->addWidget(state_, 1);

    connect(play_, &QToolButton::clicked, this, [this] {
        playback_->play();
        state_text_.played();
        show_state();
    });
    connect(pause_, &QToolButton::clicked, this, [this] {
        playback_->pause();
        state_text_.paused();
        show_state();
    });
    connect(stop_, &QToolButton::clicked, this, [this] {
        playback_->stop();
        state_text_.stopped();
        show_state();
    });
    // The end of a piece is seen only by looking.
    poll_.setInterval(250);
    connect(&poll_, &QTimer::timeout, this, &MmcInput::show_state);
    show_state();
}

QString MmcInput::unavailable_reason() const {
    return QString::fromStdString(playback_->unavailable_reason());
}

void MmcInput::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_state();
}

// Starts from the widget's own font, not from the label's shrunken one, so the text grows back
// when there is room again.
void MmcInput::fit_state() {
    // Gives the label its current width first; otherwise the text could be measured against the
    // room of an earlier layout.
    layout()->activate();
    QFont font = this->font();
    const int room = state_->contentsRect().width();
    // A font set in points reports a pixel size of -1, which would end the loop below before its
    // first step.
    if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
    while (font.pixelSize() > 7 && QFontMetrics(font).horizontalAdvance(state_->text()) > room)
        font.setPixelSize(font.pixelSize() - 1);
    state_->setFont(font);
}

void MmcInput::setCommand(const QString& command) {
    command_ = command;
    state_text_.command(command.toStdString(), !file_name_.isEmpty());
    const std::string reason = playback_->unavailable_reason();
    if (command == "open") {
        // With a reason present, load() is not called at all. Commands other than "open" and
        // "close" leave loaded_ as it was.
        loaded_ = reason.empty() && playback_->load(file_name_.toStdString());
    } else if (command == "close") {
        playback_->unload();
        loaded_ = false;
    }
    show_state();
}

void MmcInput::show_state() {
    const std::string reason = playback_->unavailable_reason();
    const bool playing = reason.empty() && loaded_ && playback_->playing();
    const PlayerShown shown = state_text_.shown(reason, reason.empty() && loaded_, playing,
                                                QFileInfo(file_name_).fileName().toStdString());
    play_->setEnabled(shown.play);
    pause_->setEnabled(shown.pause);
    stop_->setEnabled(shown.stop);
    state_->setText(qt(shown.state));
    state_->setToolTip(qt(shown.tip));
    setToolTip(reason.empty() ? QString() : qt(reason));
    fit_state();
    // The poll that finds the piece ended shows the new state and stops its own timer.
    if (playing) {
        poll_.start();
    } else {
        poll_.stop();
    }
}

}  // namespace veltrano
