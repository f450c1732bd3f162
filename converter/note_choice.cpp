/*
 * Checks a choice against its limits and puts it into words. validate stops at the first bad part,
 * in the order tracks, transpose, range, and returns that part with its value as text, from which
 * message() builds the line. describe_choice names just the parts that differ from the default.
 */
#include "converter/note_choice.h"

#include "converter/count_text.h"

namespace veltrano {
namespace {

// "0,2-4", as the options take them; "none" for no number.
std::string number_list(const std::vector<int>& numbers) {
    return numbers.empty() ? "none" : number_ranges(numbers, ",");
}

}  // namespace

std::string ChoiceCheck::message(const std::string& typed) const {
    // A good choice has no message.
    if (part == nullptr) return {};
    return "option " + std::string(part->option) + ": '" + typed + "' is not " + part->expected;
}

// The channels need no check here: a 16-bit mask cannot name a channel outside 1 to 16.
ChoiceCheck validate(const NoteChoice& choice) {
    ChoiceCheck check;
    // With all_tracks set the list is not looked at, whatever numbers it still holds.
    if (!choice.all_tracks) {
        for (const int track : choice.tracks) {
            if (track < 0 || track > NoteChoice::kHighestTrack) {
                check.part = &kTracksPart;
                check.value = std::to_string(track);
                return check;
            }
        }
    }
    if (choice.transpose < -NoteChoice::kMaxTranspose ||
        choice.transpose > NoteChoice::kMaxTranspose) {
        check.part = &kTransposePart;
        check.value = std::to_string(choice.transpose);
        return check;
    }
    // The width test also catches reversed ends: 60-50 has width -10. 40-50 fails with 10, and
    // 40-51 passes with 11. With the width met, the two outer limits keep both ends within 0 to
    // 127.
    if (choice.has_range && (choice.range_low < 0 || choice.range_high > 127 ||
                             choice.range_high - choice.range_low < NoteChoice::kMinRangeWidth)) {
        check.part = &kRangePart;
        check.value = std::to_string(choice.range_low) + "-" + std::to_string(choice.range_high);
    }
    return check;
}

std::string describe_choice(const NoteChoice& choice) {
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (!text.empty()) text += ", ";
        text += part;
    };
    if (!choice.all_tracks) add("tracks " + number_list(choice.tracks));
    if (choice.channels != NoteChoice::kAllChannels) {
        std::vector<int> channels;
        for (int channel = 1; channel <= 16; ++channel) {
            // Mask 0x0005 gives channels 1 and 3; an empty mask is listed as "channels none".
            if ((choice.channels >> (channel - 1) & 1) != 0) channels.push_back(channel);
        }
        add("channels " + number_list(channels));
    }
    if (choice.skip_drums) add("no drums");
    // std::to_string writes a minus but no plus, so the plus is added by hand.
    if (choice.transpose != 0)
        add("transpose " + std::string(choice.transpose > 0 ? "+" : "") +
            std::to_string(choice.transpose));
    if (choice.has_range)
        add("range " + std::to_string(choice.range_low) + "-" + std::to_string(choice.range_high));
    if (choice.top_voice) add("top voice");
    return text.empty() ? "every note" : text;
}

}  // namespace veltrano
