// The player control `mmcinput`: its own Play, Pause and Stop buttons over a Playback,
// driven from outside only through a file name and a command ("open", "close").
#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "app/core/playback.h"
#include "app/core/player_state.h"

namespace veltrano {

class MmcInput : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(QString command READ command WRITE setCommand)

  public:
    explicit MmcInput(std::unique_ptr<Playback> playback, QWidget* parent = nullptr);

    QString fileName() const { return file_name_; }
    void setFileName(const QString& name) { file_name_ = name; }
    // Reading gives the command given last, whatever it did.
    QString command() const { return command_; }
    void setCommand(const QString& command);
    // Why it cannot play at all; empty when it can.
    QString unavailable_reason() const;
    // The playback is made; until then unavailable_reason() is empty.
    bool playback_ready() const { return playback_->ready(); }
    // Shows the playback's state again, once it is ready.
    void refresh() { show_state(); }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void show_state();
    // The state's text in a smaller font where it would not fit beside the buttons.
    void fit_state();

    std::unique_ptr<Playback> playback_;
    QString file_name_;
    QString command_;
    bool loaded_ = false;
    PlayerState state_text_;
    QToolButton* play_;
    QToolButton* pause_;
    QToolButton* stop_;
    QLabel* state_;
    QTimer poll_;
};

}  // namespace veltrano
