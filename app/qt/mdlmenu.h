// The main window `mdlmenu`: the Qt controls of the file chooser, the player, the
// progress bar and the buttons. Every decision is MenuLogic's; this class forwards the
// controls' events to it, draws its state, and is the platform it talks to.
#pragma once

#include <QComboBox>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/host_system.h"
#include "app/core/menu_logic.h"
#include "app/core/playback.h"
#include "app/core/preview_queue.h"
#include "app/core/progress_scale.h"
#include "app/playback/sample_output.h"
#include "app/qt/mmc_input.h"
#include "app/qt/piano_roll.h"
#include "app/qt/run_worker.h"

namespace veltrano {

// The text of `lblSummary` for `summary` in `font`, `width` pixels wide: the counts
// and the length wrap between words, the file and the folder are shortened to a line.
QString summary_html(const RunSummary& summary, const QFont& font, int width);

class Mdlmenu : public QWidget, private WindowFace {
    Q_OBJECT

  public:
    using PlaybackMaker = std::function<std::unique_ptr<Playback>()>;

    // The work files go to `work_folder`; the player plays through `playback`, the
    // table through what `make_tune_playback` makes at the first "Play table" (none:
    // "Playback unavailable").
    Mdlmenu(std::string work_folder, std::unique_ptr<Playback> playback,
            PlaybackMaker make_tune_playback = {}, QWidget* parent = nullptr);

    const MenuLogic& logic() const { return logic_; }
    // As a drop of the file on the window.
    void pick_file(const QString& path);
    // Moves the window into `available` where it does not fit.
    void keep_on_screen(const QRect& available);

  protected:
    // "Exit" ends the program: the viewers it opened close with it.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // WindowFace
    std::string work_folder() override { return work_folder_; }
    void show_message(const std::string& text) override;
    void show_failure(const std::string& text) override;
    void show_information(const std::string& text) override;
    bool open_folder(const std::string& folder) override;
    void set_player_file_name(const std::string& path) override;
    void set_player_command(const std::string& command) override;
    std::string player_command() override;
    bool play_tune(const std::string& midi_bytes) override;
    bool play_device_sound(const std::vector<TableSound>& sounds) override;
    void stop_tune() override;
    void open_viewer(const std::string& path) override;
    void set_clipboard(const std::string& text) override;
    void work_done() override;
    void run_started() override;
    void set_progress_maximum(float maximum) override;
    void set_progress_value(float value) override;
    void run_finished() override;

    void build(std::unique_ptr<Playback> playback);
    void connect_events();
    void draw();
    void draw_folders();
    void draw_files();
    void draw_result();
    void draw_summary();
    // The preview's progress, or the note that it is done, in the roll's middle.
    void draw_preview_status();
    void follow_tune();
    void open_notes();
    void set_tab_order();
    void file_selected();
    void show_box(QMessageBox::Icon icon, const std::string& text);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::string work_folder_;
    HostSystem system_;
    MenuLogic logic_;
    // After logic_: ends before it, so no job outlives the logic it works for.
    RunWorker worker_;
    // The window was closed during a run: it closes once the run has ended.
    bool close_after_run_ = false;
    ProgressScale scale_;
    bool pointer_busy_ = false;
    std::vector<FolderEntry> drawn_folders_;
    std::vector<std::string> drawn_files_;
    std::vector<std::string> drawn_drives_;
    PlaybackMaker make_tune_playback_;
    std::unique_ptr<Playback> tune_;
    QTimer tune_poll_;
    std::unique_ptr<SampleOutput> device_sound_;
    QMenu* play_menu_ = nullptr;
    QTimer preview_note_shown_;
    QTimer playback_wait_;
    QFileSystemWatcher folder_watcher_;
    QTimer folder_settled_;
    std::int64_t drawn_result_ = -1;
    bool placed_ = false;
    // Whether the selection change of the last press on the file list already picked.
    bool picked_by_selection_ = false;
    bool drawing_files_ = false;

    // Each carries the name the window's design gives it as its object name.
    QWidget* frame_ = nullptr;
    QComboBox* drive_list_ = nullptr;
    QTreeWidget* folder_list_ = nullptr;
    QComboBox* pattern_box_ = nullptr;
    QListWidget* file_list_ = nullptr;
    QLineEdit* path_box_ = nullptr;
    MmcInput* player_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QPushButton* convert_button_ = nullptr;
    QPushButton* exit_button_ = nullptr;
    PianoRoll* roll_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* play_button_ = nullptr;
    QPushButton* table_button_ = nullptr;
    QPushButton* list_button_ = nullptr;
    QPushButton* copy_button_ = nullptr;
    QPushButton* notes_button_ = nullptr;
    QPushButton* folder_button_ = nullptr;

    PreviewQueue previews_;
    // Hands the preview's progress, on the window's thread, to the roll.
    class PreviewShown final : public RunObserver {
      public:
        explicit PreviewShown(Mdlmenu& window) : window_(window) {}
        void set_progress_value(float value) override;

      private:
        Mdlmenu& window_;
    };
    PreviewShown preview_shown_{*this};
    // Last, so that it is gone, its thread joined, before what its jobs report to.
    RunWorker preview_lane_;
};

}  // namespace veltrano
