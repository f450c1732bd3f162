#include "conversion.h"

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
    SilentObserver silent;
    RunObserver& shown = observer != nullptr ? *observer : silent;
    MemorySource input(midi_bytes);
    StringSink records;
    MemoryConversion run;
    shown.run_started();
    run.result = convert(input, static_cast<std::int64_t>(midi_bytes.size()), "(memory)", records,
                         "(memory)", shown, options, notes, choice);
    shown.run_finished();
    run.records = std::move(records.text);
    return run;
}

}  // namespace veltrano
