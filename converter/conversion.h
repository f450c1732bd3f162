// One conversion run over an opened input and record sink: header, track chunks,
// events and their handlers, up to the closing record. Files, the pointer and the
// sort step belong to the caller.
#pragma once

#include <cstdint>
#include <string>

#include "byte_source.h"
#include "input_window.h"
#include "line_sink.h"
#include "note_table.h"
#include "record_writer.h"
#include "run_observer.h"
#include "status.h"
#include "time_base.h"

namespace veltrano {

struct Outcome {
    Status status = Status::ok;
    std::string message;
    bool time_wrapped = false;
};

class Conversion {
  public:
    Conversion(ByteSource& input, std::int64_t file_length, std::string input_path,
               LineSink& records, std::string record_path, RunObserver& observer);

    // Runs from the track line to the closing record, flushing what was written
    // also when the run fails.
    Outcome run();

  private:
    enum class Event { done, track_ended, failed };

    bool read_header();
    bool read_track();
    // Inlined into the event loop: the call's own cost would be a good part of theirs.
    [[gnu::always_inline]] inline bool fast_channel_event(Event& event);
    Event next_event();
    Event input_failed();
    Event meta_event();
    [[gnu::always_inline]] inline Event note_message(int status, int key, int velocity);
    Event set_tempo();

    bool fail(Status status, std::string message);
    bool fail_with_location(Status status, const char* message);
    bool fail_input();  // turns the window's fault into the run's status
    bool fail_output();

    InputWindow window_;
    RecordWriter writer_;
    TimeBase time_;
    NoteTable notes_;
    RunObserver& observer_;
    std::int64_t file_length_;
    std::string input_path_;
    std::string record_path_;

    Outcome outcome_;
    bool format1_ = false;
    std::int64_t track_number_ = 0;
    std::int64_t last_track_number_ = 0;
    std::int64_t header_length_ = 0;
    int running_status_ = 0;
    std::int64_t event_location_ = 0;
    std::int32_t current_tempo_ = TimeBase::kDefaultTempo;
};

}  // namespace veltrano
