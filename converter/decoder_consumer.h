// What the event decoder (event_decoder.h) asks of a consumer, with every step a no-op
// that succeeds: a consumer derives from DecoderConsumer and restates only the steps it
// takes. The base is not virtual; the decoder knows the consumer's type and binds each
// call at compile time. A small header, so that a consumer's declaration and the
// decoder's options need not bring in the decoder.
//
// A false from start, event, note, succeeded or finish ends the run with status 11, and
// failure() then gives its message. A consumer that wants events may also provide
//   void failed_at(std::int64_t offset, const std::string& what);
// to learn at which event a run with an event location fails, and why.
#pragma once

#include <cstdint>
#include <string>

#include "converter/midi_event.h"

namespace veltrano {

class NoteSpill;

struct DecodeOptions {
    // Channel messages that lie whole in the loaded window are decoded straight from
    // it. Off, every byte takes the careful way; the output must be the same.
    bool fast_path = true;
    // Where top voice keeps the notes it reads, so that it reads the file once (not
    // owned). Null, or with a consumer that wants note details or events, it reads the
    // file twice: first for the table, then for the records.
    NoteSpill* spill = nullptr;
};

struct DecoderConsumer {
    // False: no MidiEvent is built at all.
    static constexpr bool kWantsEvents = false;
    // True: observe() gets every note whole, and left_out() every note a choice leaves out.
    static constexpr bool kWantsNoteDetails = false;

    bool start() { return true; }  // before the header
    void header(const MidiHeader&) {}
    void chunk(int /*index*/, std::int64_t /*offset*/, std::uint32_t /*declared_length*/) {}
    bool event(const MidiEvent&) { return true; }  // each event, read whole and handled
    void observe(const FinishedNote&) {}           // each note with all it carries
    // Each note as its record gives it, before the event that finished it.
    bool note(double /*start_ms*/, int /*key*/, bool /*commented*/) { return true; }
    // Each note a choice leaves out, instead of note(), when kWantsNoteDetails or
    // kWantsEvents.
    void left_out(const FinishedNote&) {}
    bool succeeded() { return true; }  // after the last declared track
    bool finish() { return true; }     // last, after success and failure alike
    std::string failure() const { return {}; }
};

}  // namespace veltrano
