// The event listing (##mdl.lst): every event the decoder reads, one line each in file
// order, with the note record that a finishing note-off gives, framed by comment lines
// on the file, its header, each chunk and how the run ended. Pure ASCII, CR LF line
// ends; docs/listing.md gives the format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/byte_source.h"
#include "converter/decoder_consumer.h"
#include "converter/line_sink.h"
#include "converter/note_choice.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"

namespace veltrano {

// Reads `input` by the conversion's rules and writes its listing into `listing`;
// the result is the conversion's, with the notes `choice` takes, or status 11 naming `listing_path`
// when the listing cannot be written. What was written before a failure stays written.
RunResult list_events(ByteSource& input, std::int64_t file_length, const std::string& input_path,
                      LineSink& listing, const std::string& listing_path, RunObserver& observer,
                      DecodeOptions options = {}, const NoteChoice& choice = {});

// The listing of a file that could not be read at all: its path and the status line.
bool list_unread_file(const std::string& input_path, const RunResult& result, LineSink& listing);

struct MemoryListing {
    RunResult result;
    std::string listing;
};

// Nothing touches the disk; the input is named "(memory)".
MemoryListing list_events_in_memory(std::string_view midi_bytes, RunObserver* observer = nullptr,
                                    DecodeOptions options = {}, const NoteChoice& choice = {});

}  // namespace veltrano
