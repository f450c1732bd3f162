// Names the MIDI standards fix, as tables indexed by number.
#pragma once

#include <array>
#include <string>

namespace veltrano {

// The General MIDI name of `program` (0 to 127, as the program change carries it;
// General MIDI counts them from 1); "not a program" for any other number.
const char* gm_program_name(int program);

// The MIDI 1.0 and General MIDI name of controller `number`; "not a controller" from 128
// on, which can come because data bytes are not checked.
const char* controller_name(int number);

// The name of meta event `type` (0 to 255); "unknown" for one the standard does not name.
const char* meta_type_name(int type);

// The name of the system message with `status` (0xF1 to 0xFE); "undefined" for the rest.
const char* system_message_name(int status);

// The twelve keys of an octave from C, sharps for the black keys.
inline constexpr std::array<const char*, 12> kPitchNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                            "F#", "G",  "G#", "A",  "A#", "B"};

// "C4" for key 60, "F#2" for 42; "?" outside 0 to 127.
std::string key_name(int key);

// The key of a key signature of `sharps` (negative: flats), "F#" for six sharps in
// major; null beyond seven either way.
const char* key_signature_name(int sharps, bool minor);

}  // namespace veltrano
