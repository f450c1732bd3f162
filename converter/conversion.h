// The conversion: the decoder's finished notes written as note records, between the
// track line and the closing record. Files, processes and the sort belong to the job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/byte_source.h"
#include "converter/event_decoder.h"
#include "converter/line_sink.h"
#include "converter/midi_event.h"
#include "converter/note_choice.h"
#include "converter/record_writer.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"

namespace veltrano {

// Sees every finished note of a conversion as well, for a view of the result; the
// notes a choice leaves out too, marked so.
class NoteObserver {
  public:
    virtual ~NoteObserver() = default;
    virtual void note(const FinishedNote& note) = 0;
};

// The record writer as the decoder's consumer.
class RecordConsumer {
  public:
    static constexpr bool kWantsEvents = false;

    RecordConsumer(LineSink& records, std::string record_path)
        : writer_(records), record_path_(std::move(record_path)) {}

    bool start() { return writer_.write_track_line(); }
    void header(const MidiHeader&) {}
    void chunk(int, std::int64_t, std::uint32_t) {}
    bool event(const MidiEvent&) { return true; }
    // A constant, so that a conversion without a view builds no note details at all.
    static constexpr bool wants_note_details() { return false; }
    void observe(const FinishedNote&) {}
    void left_out(const FinishedNote&) {}
    [[gnu::always_inline]] bool note(double start_ms, int key, bool commented) {
        return writer_.write_note(start_ms, key, commented);
    }
    bool succeeded() { return writer_.write_closing_record(); }
    bool finish() { return writer_.flush(); }
    std::string failure() const { return cannot_write_message(record_path_, writer_.reason()); }

  private:
    RecordWriter writer_;
    std::string record_path_;
};

// The same, with every note shown whole to a view of the result as well.
class ObservedRecordConsumer : public RecordConsumer {
  public:
    ObservedRecordConsumer(LineSink& records, std::string record_path, NoteObserver& notes)
        : RecordConsumer(records, std::move(record_path)), notes_(notes) {}
    static constexpr bool wants_note_details() { return true; }
    void observe(const FinishedNote& note) { notes_.note(note); }
    void left_out(const FinishedNote& note) { notes_.note(note); }

  private:
    NoteObserver& notes_;
};

// Runs from the track line to the closing record into `records`, flushing what was
// written also when the run fails. `input_path` and `record_path` name the two in
// messages. Only the notes that `choice` takes are written.
RunResult convert(ByteSource& input, std::int64_t file_length, const std::string& input_path,
                  LineSink& records, const std::string& record_path, RunObserver& observer,
                  DecodeOptions options = {}, NoteObserver* notes = nullptr,
                  const NoteChoice& choice = {});

struct MemoryConversion {
    RunResult result;
    std::string records;  // what RES_FILE.TXT would hold, CR LF line ends
};

// Nothing touches the disk.
MemoryConversion convert_in_memory(std::string_view midi_bytes, RunObserver* observer = nullptr,
                                   DecodeOptions options = {}, const NoteChoice& choice = {},
                                   NoteObserver* notes = nullptr);

}  // namespace veltrano
