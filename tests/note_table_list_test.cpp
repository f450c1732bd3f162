// The note table's list of sounding slots: the idle reset and the re-basing must reach
// exactly the sounding slots, whatever order the notes start and end in.
#include <gtest/gtest.h>

#include "converter/note_table.h"

namespace veltrano {
namespace {

bool idle(const NoteSlot& slot) {
    return slot.start_tick == kIdleTick && slot.on_count == 0 && slot.accumulated_ms == 0;
}

TEST(NoteTableList, ResetAndRebaseReachExactlyTheSoundingSlots) {
    NoteTable notes;
    const int kStarted[][3] = {{1, 10, 0}, {2, 20, 5}, {16, 127, 10}, {1, 11, 15}, {3, 0, 20}};
    for (const auto& [channel, key, tick] : kStarted)
        notes.note_on(notes.slot(channel, key), tick);
    // Ended from the middle, the end and the front of the list.
    for (const auto& [channel, key] : {std::pair{2, 20}, {3, 0}, {1, 10}}) {
        NoteSlot& slot = notes.slot(channel, key);
        ASSERT_TRUE(NoteTable::note_off_ends_note(slot));
        notes.release(slot);
    }

    notes.rebase(100, 0.5f);
    EXPECT_EQ(notes.slot(16, 127).start_tick, 100);
    EXPECT_EQ(notes.slot(16, 127).accumulated_ms, 45.0f);
    EXPECT_EQ(notes.slot(1, 11).start_tick, 100);
    EXPECT_EQ(notes.slot(1, 11).accumulated_ms, 42.5f);
    for (const auto& [channel, key] : {std::pair{2, 20}, {3, 0}, {1, 10}})
        EXPECT_TRUE(idle(notes.slot(channel, key))) << channel << " " << key;

    // A slot ended and started again is listed once: one release leaves it idle.
    NoteSlot& again = notes.slot(2, 20);
    notes.note_on(again, 30);
    ASSERT_TRUE(NoteTable::note_off_ends_note(again));
    notes.release(again);
    notes.rebase(200, 1.0f);
    EXPECT_TRUE(idle(again));
    EXPECT_EQ(notes.slot(1, 11).accumulated_ms, 142.5f);

    notes.make_idle();
    for (int channel = 0; channel < NoteTable::kChannels; ++channel) {
        for (int key = 0; key < NoteTable::kKeys; ++key)
            ASSERT_TRUE(idle(notes.slot(channel, key))) << channel << " " << key;
    }
    // Nothing is left listed: a fresh note is not moved by a re-basing meant for others.
    notes.note_on(notes.slot(1, 11), 7);
    notes.rebase(7, 1.0f);
    EXPECT_EQ(notes.slot(1, 11).accumulated_ms, 0.0f);
    EXPECT_EQ(notes.slot(16, 127).start_tick, kIdleTick);
}

}  // namespace
}  // namespace veltrano
