// Names the MIDI standards fix, as tables indexed by number.
#pragma once

namespace veltrano {

// The General MIDI name of `program` (0 to 127, as the program change carries it;
// General MIDI counts them from 1); "not a program" for any other number.
const char* gm_program_name(int program);

}  // namespace veltrano
