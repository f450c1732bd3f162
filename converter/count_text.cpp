/*
 * Turns numbers into display text: a list into sorted ranges, a count into comma-grouped digits,
 * milliseconds into a clock reading.
 */
#include "converter/count_text.h"

#include <algorithm>
#include <cstdio>

namespace veltrano {

std::string number_ranges(std::vector<int> numbers, const char* separator) {
    std::sort(numbers.begin(), numbers.end());
    // Drops only neighbouring repeats, so the sort must come first; a repeat left in would split a
    // run.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t last = i;
        // Extends the run while values are consecutive: 5, 1, 2, 3 gives 1-3, then 5 alone.
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1)
            ++last;
        if (!text.empty()) text += separator;
        text += std::to_string(numbers[i]);
        if (last > i) text += '-' + std::to_string(numbers[last]);
        i = last + 1;
    }
    return text;
}

std::string grouped(std::int64_t count) {
    std::string digits = std::to_string(count < 0 ? 0 : count);
    // Goes from the right, so positions still to come don't shift: 1234567 becomes 1234,567, then
    // 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string clock_text(double ms) {
    // Past any real piece; keeps the cast below defined.
    constexpr double kLongest = 1e15;
    // The cast cuts off rather than rounds: 59999 ms shows 0:59.99, not 1:00.00.
    const auto hundredths = static_cast<long long>(std::min(std::max(ms, 0.0), kLongest) / 10);
    const long long seconds = hundredths / 100;
    char text[48];
    if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", seconds / 60, seconds % 60,
                      hundredths % 100);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", seconds / 3600,
                      seconds / 60 % 60, seconds % 60, hundredths % 100);
    }
    return text;
}

}  // namespace veltrano
