// The name tables: a shifted entry would rename every number after it, so the edges
// and a few inside are checked against the standards.
#include "converter/midi_names.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrano {
namespace {

// A key's octave is key / 12 - 1 and its name is key % 12 counted up from C: 42 gives 3 - 1 = 2
// and 6, so F#2, and 127 gives 9 and 7, so G9. Numbers just past a table, such as controller 128
// or key 128, still get a text.
TEST(MidiNames, TablesGiveTheStandardsNames) {
    // got is a std::string so that EXPECT_EQ compares characters; two char pointers would be
    // compared by address.
    const struct {
        std::string got;
        const char* name;
    } kCases[] = {
        {controller_name(0), "bank select"},
        {controller_name(7), "channel volume"},
        {controller_name(38), "data entry LSB"},
        {controller_name(64), "sustain pedal"},
        {controller_name(101), "RPN MSB"},
        {controller_name(127), "poly mode on"},
        {controller_name(128), "not a controller"},
        {meta_type_name(0x00), "sequence number"},
        {meta_type_name(0x09), "device name"},
        {meta_type_name(0x0A), "unknown"},
        {meta_type_name(0x2F), "end of track"},
        {meta_type_name(0x51), "set tempo"},
        {meta_type_name(0x7F), "sequencer specific"},
        {meta_type_name(0xFF), "unknown"},
        {system_message_name(0xF1), "time code quarter frame"},
        {system_message_name(0xF4), "undefined"},
        {system_message_name(0xF7), "end of exclusive"},
        {system_message_name(0xF9), "undefined"},
        {system_message_name(0xFE), "active sensing"},
        {key_name(0), "C-1"},
        {key_name(42), "F#2"},
        {key_name(60), "C4"},
        {key_name(127), "G9"},
        {key_name(128), "?"},
        {key_signature_name(-7, false), "Cb"},
        {key_signature_name(0, true), "A"},
        {key_signature_name(6, false), "F#"},
        {key_signature_name(7, true), "A#"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.got, c.name);
    // Past seven flats or sharps the answer is a null pointer. These cases stay out of the table
    // above because building a std::string from null is undefined.
    EXPECT_EQ(key_signature_name(8, false), nullptr);
    EXPECT_EQ(key_signature_name(-8, true), nullptr);
}

}  // namespace
}  // namespace veltrano
