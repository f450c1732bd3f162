// What the window's brain asks of its host, in four parts: the face that shows it
// (messages, the player, the viewer, the progress), the system (files, folders, threads
// nothing waits for), a lane that runs work off the window's thread, and the preview
// runner. Each face implements them over its toolkit; the tests fake them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/preview.h"
#include "app/core/table_tune.h"
#include "converter/run_observer.h"
#include "platform/file_services.h"

namespace veltrano {

// Work off the window's thread, one piece at a time, its end handed back on the
// window's thread: a Qt worker thread with queued calls, a Win32 one with posted
// messages, or at once in the tests.
class WorkLane {
  public:
    using Work = std::function<void(RunObserver& observer)>;
    virtual ~WorkLane() = default;
    // `work` runs off the window's thread with an observer whose cancel_requested()
    // follows cancel(); `done` follows on the window's thread once it has returned.
    // False, starting nothing, while busy.
    virtual bool start(Work work, std::function<void()> done) = 0;
    // The observer of the work under way says from now on that it is to stop; its
    // `done` still comes.
    virtual void cancel() = 0;
    virtual bool busy() const = 0;
};

// The files, folders and threads the brain uses; HostSystem gives the real ones.
class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    virtual std::vector<std::string> volumes() = 0;
    virtual std::string working_folder() = 0;
    virtual bool read_folder(const std::string& folder, platform::FolderListing& listing) = 0;
    // The message to show instead of starting a run on `path`, or "".
    virtual std::string input_problem(const std::string& path) = 0;
    virtual platform::FileStatus read_whole_file(const std::string& path, std::string& text) = 0;
    virtual bool is_folder(const std::string& path) = 0;
    virtual bool is_regular_file(const std::string& path) = 0;
    // The size of the file at `path` in bytes; -1 when it cannot be told.
    virtual std::int64_t file_size(const std::string& path) = 0;
    // Seconds on a clock that only goes forward.
    virtual double clock_seconds() = 0;
    // Runs `work` a little later on a thread nothing waits for; what it and the runs
    // before it freed then goes back to the system.
    virtual void run_aside(std::function<void()> work) = 0;
};

// Where previews of the picked file run; PreviewQueue is the one the faces use.
class PreviewRunner {
  public:
    virtual ~PreviewRunner() = default;
    // Runs the request off the window's thread and hands its outcome to
    // MenuLogic::preview_done on the window's thread; a newer request may overtake it.
    virtual void start_preview(const PreviewRequest& request) = 0;
    // The preview under way and the one waiting are not wanted any more.
    virtual void cancel_preview() = 0;
};

// What the window shows and the services of its desktop. The progress bar and the busy
// pointer show the runs of the lane given with it.
class WindowFace : public RunObserver {
  public:
    virtual std::string work_folder() = 0;
    // Modal; returns when the user has closed it.
    virtual void show_message(const std::string& text) = 0;
    // The status message of a failed run: as show_message, marked as an error.
    virtual void show_failure(const std::string& text) { show_message(text); }
    // What the user asked for and got, such as a cancel: marked as information.
    virtual void show_information(const std::string& text) { show_message(text); }
    virtual void set_player_file_name(const std::string& path) = 0;
    virtual void set_player_command(const std::string& command) = 0;
    // The command given last.
    virtual std::string player_command() = 0;
    // The sorted table as a tune (a MIDI file in memory); false when it cannot sound.
    virtual bool play_tune(const std::string& midi_bytes) = 0;
    // The same as the device sounds it: one voice, a square wave (device_sound.h); false
    // when the face cannot.
    virtual bool play_device_sound(const std::vector<TableSound>&) { return false; }
    virtual void stop_tune() = 0;
    // The listing viewer on a text file; it reports its own failures.
    virtual void open_viewer(const std::string& path) = 0;
    virtual void set_clipboard(const std::string& text) = 0;
    // The desktop's file manager on a folder; false when none could be started. One
    // that gives up later is told to MenuLogic::folder_not_opened.
    virtual bool open_folder(const std::string& folder) = 0;
    // Work of the lane has been handed back: the window draws the state again.
    virtual void work_done() {}
};

}  // namespace veltrano
