#include "converter/conversion.h"

#include "converter/memory_run.h"

namespace veltrano {

RunResult convert(ByteSource& input, std::int64_t file_length, const std::string& input_path,
                  LineSink& records, const std::string& record_path, RunObserver& observer,
                  DecodeOptions options, NoteObserver* notes, const NoteChoice& choice) {
    if (notes != nullptr) {
        ObservedRecordConsumer consumer(records, record_path, *notes);
        return decode_with_choice(input, file_length, input_path, consumer, observer, options,
                                  choice);
    }
    RecordConsumer consumer(records, record_path);
    return decode_with_choice(input, file_length, input_path, consumer, observer, options, choice);
}

MemoryConversion convert_in_memory(std::string_view midi_bytes, RunObserver* observer,
                                   DecodeOptions options, const NoteChoice& choice,
                                   NoteObserver* notes) {
    auto [result, records] = run_in_memory(
        midi_bytes, observer,
        [&](ByteSource& input, std::int64_t length, LineSink& sink, RunObserver& shown) {
            return convert(input, length, "(memory)", sink, "(memory)", shown, options, notes,
                           choice);
        });
    return {std::move(result), std::move(records)};
}

}  // namespace veltrano
