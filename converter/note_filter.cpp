#include "converter/note_filter.h"

namespace veltrano {

std::string out_of_range_warning(std::int64_t notes) {
    return "Transposed keys outside 0-127: " + std::to_string(notes) +
           (notes == 1 ? " note" : " notes") + " left out.";
}

const char* left_out_name(LeftOut reason) {
    static const char* const kNames[] = {"chosen", "track", "channel", "drums", "range"};
    return kNames[static_cast<int>(reason)];
}

}  // namespace veltrano
