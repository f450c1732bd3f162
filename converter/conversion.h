// The conversion: the decoder's finished notes written as note records, between the
// track line and the closing record. Files, processes and the sort belong to the job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "byte_source.h"
#include "event_decoder.h"
#include "line_sink.h"
#include "midi_event.h"
#include "record_writer.h"
#include "run_observer.h"
#include "run_result.h"

namespace veltrano {

// Sees every finished note of a conversion as well, for a view of the result.
class NoteObserver {
  public:
    virtual ~NoteObserver() = default;
    virtual void note(const FinishedNote& note) = 0;
};

// The record writer as the decoder's consumer.
class RecordConsumer {
  public:
    static constexpr bool kWantsEvents = false;

    RecordConsumer(LineSink& records, std::string record_path, NoteObserver* notes = nullptr)
        : writer_(records), record_path_(std::move(record_path)), notes_(notes) {}

    bool start() { return writer_.write_track_line(); }
    void header(const MidiHeader&) {}
    void chunk(int, std::int64_t, std::uint32_t) {}
    bool event(const MidiEvent&) { return true; }
    bool wants_note_details() const { return notes_ != nullptr; }
    [[gnu::always_inline]] bool note(const FinishedNote& note) {
        if (notes_ != nullptr) notes_->note(note);
        return writer_.write_note(note.start_ms, note.key, note.commented);
    }
    bool succeeded() { return writer_.write_closing_record(); }
    bool finish() { return writer_.flush(); }
    std::string failure() const { return cannot_write_message(record_path_, writer_.reason()); }

  private:
    RecordWriter writer_;
    std::string record_path_;
    NoteObserver* notes_;
};

// Runs from the track line to the closing record into `records`, flushing what was
// written also when the run fails. `input_path` and `record_path` name the two in
// messages.
RunResult convert(ByteSource& input, std::int64_t file_length, const std::string& input_path,
                  LineSink& records, const std::string& record_path, RunObserver& observer,
                  DecodeOptions options = {}, NoteObserver* notes = nullptr);

struct MemoryConversion {
    RunResult result;
    std::string records;  // what RES_FILE.TXT would hold, CR LF line ends
};

// Nothing touches the disk.
MemoryConversion convert_in_memory(std::string_view midi_bytes, RunObserver* observer = nullptr,
                                   DecodeOptions options = {});

}  // namespace veltrano
