// The conversion: the decoder's finished notes written as note records, between the
// track line and the closing record. Files, processes and the sort belong to the job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/byte_source.h"
#include "converter/decoder_consumer.h"
#include "converter/line_sink.h"
#include "converter/note_choice.h"
#include "converter/note_observer.h"
#include "converter/record_writer.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"

namespace veltrano {

// Runs from the track line to the closing record into `records`, flushing what was
// written also when the run fails. `input_path` and `record_path` name the two in
// messages. Only the notes that `choice` takes are written. With `cells`, every record's
// cell is listed there too, and `cells->complete` says at the end whether the list holds
// the whole record file but its track line.
RunResult convert(ByteSource& input, std::int64_t file_length, const std::string& input_path,
                  LineSink& records, const std::string& record_path, RunObserver& observer,
                  DecodeOptions options = {}, NoteObserver* notes = nullptr,
                  const NoteChoice& choice = {}, RecordCells* cells = nullptr);

struct MemoryConversion {
    RunResult result;
    std::string records;  // what RES_FILE.TXT would hold, CR LF line ends
};

// Nothing touches the disk.
MemoryConversion convert_in_memory(std::string_view midi_bytes, RunObserver* observer = nullptr,
                                   DecodeOptions options = {}, const NoteChoice& choice = {},
                                   NoteObserver* notes = nullptr);

}  // namespace veltrano
