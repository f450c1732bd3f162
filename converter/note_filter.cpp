/*
 * Holds the slow path of TopVoiceTable::field, for starts outside its exact range, and the words
 * for notes left out. A field of five digits becomes that number; other text gets a number past
 * the fixed table.
 */
#include "converter/note_filter.h"

namespace veltrano {

std::uint32_t TopVoiceTable::field_from_text(double start_ms) {
    char text[5];
    format_time_field_from_text(start_ms, text);
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            // The first such text gets 100000, the next 100001; one met before keeps its number.
            const auto [it, added] = other_numbers_.emplace(
                std::string(text, 5),
                kDigitFields + static_cast<std::uint32_t>(other_starts_.size()));
            // Both vectors grow together, as the number less kDigitFields indexes either.
            if (added) {
                other_fields_.push_back(0);
                other_starts_.push_back(start_ms);
            }
            return it->second;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

std::string out_of_range_warning(std::int64_t notes) {
    return "Transposed keys outside 0-127: " + std::to_string(notes) +
           (notes == 1 ? " note" : " notes") + " left out.";
}

const char* left_out_name(LeftOut reason) {
    // Indexed by the enumerator's value, so the order must match LeftOut.
    static const char* const kNames[] = {"chosen", "track", "channel", "drums", "range"};
    return kNames[static_cast<int>(reason)];
}

}  // namespace veltrano
