#include "converter/conversion.h"

#include "converter/chosen_decode.h"
#include "converter/memory_run.h"
#include "converter/note_spill.h"
#include "converter/record_writer.h"

namespace veltrano {

// Not in an unnamed namespace: the decoder's functions over a type of internal linkage
// are called once each, and GCC then inlines the whole track loop into convert(), which
// costs the loop about 5 % more instructions.

// The record writer as the decoder's consumer.
class RecordConsumer : public DecoderConsumer {
  public:
    RecordConsumer(LineSink& records, std::string record_path, RecordCells* cells)
        : writer_(records), record_path_(std::move(record_path)), cells_(cells) {
        if (cells_ != nullptr) writer_.list_cells(cells_->sink);
    }

    bool start() { return writer_.write_track_line(); }
    [[gnu::always_inline]] bool note(double start_ms, int key, bool commented) {
        return writer_.write_note(start_ms, key, commented);
    }
    bool succeeded() { return writer_.write_closing_record(); }
    bool finish() {
        const bool flushed = writer_.flush();  // hands the last cells on too
        if (cells_ != nullptr) {
            cells_->listed = writer_.cells_listed();
            cells_->complete = flushed && writer_.cells_complete();
        }
        return flushed;
    }
    std::string failure() const { return cannot_write_message(record_path_, writer_.reason()); }

  private:
    RecordWriter writer_;
    std::string record_path_;
    RecordCells* cells_;
};

// The same, with every note shown whole to a view of the result as well.
class ObservedRecordConsumer : public RecordConsumer {
  public:
    // True, so that a conversion without a view builds no note details at all.
    static constexpr bool kWantsNoteDetails = true;

    ObservedRecordConsumer(LineSink& records, std::string record_path, RecordCells* cells,
                           NoteObserver& notes)
        : RecordConsumer(records, std::move(record_path), cells), notes_(notes) {}
    void observe(const FinishedNote& note) { notes_.note(note); }
    void left_out(const FinishedNote& note) { notes_.note(note); }

  private:
    NoteObserver& notes_;
};

RunResult convert(ByteSource& input, std::int64_t file_length, const std::string& input_path,
                  LineSink& records, const std::string& record_path, RunObserver& observer,
                  DecodeOptions options, NoteObserver* notes, const NoteChoice& choice,
                  RecordCells* cells) {
    RunResult result;
    if (notes != nullptr) {
        ObservedRecordConsumer consumer(records, record_path, cells, *notes);
        result =
            decode_with_choice(input, file_length, input_path, consumer, observer, options, choice);
    } else {
        RecordConsumer consumer(records, record_path, cells);
        result =
            decode_with_choice(input, file_length, input_path, consumer, observer, options, choice);
    }
    // A failed run wrote no closing record: its counts describe no table.
    if (cells != nullptr && !result.ok()) cells->complete = false;
    return result;
}

MemoryConversion convert_in_memory(std::string_view midi_bytes, RunObserver* observer,
                                   DecodeOptions options, const NoteChoice& choice,
                                   NoteObserver* notes) {
    // Top voice then reads the bytes once; its notes cost 4 bytes each beside the
    // records' 38.
    MemorySpill spill;
    if (options.spill == nullptr) options.spill = &spill;
    auto [result, records] = run_in_memory(
        midi_bytes, observer,
        [&](ByteSource& input, std::int64_t length, LineSink& sink, RunObserver& shown) {
            return convert(input, length, "(memory)", sink, "(memory)", shown, options, notes,
                           choice);
        });
    return {std::move(result), std::move(records)};
}

}  // namespace veltrano
