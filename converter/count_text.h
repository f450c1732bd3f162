// Counts and times as the window and the command line show them to people.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano {

// 1234567 as "1,234,567"; a negative count as "0".
std::string grouped(std::int64_t count);

// "0,2-4" with `separator` ","; "0, 2-4" with ", ": the numbers in order, each once,
// each run of neighbours as a range.
std::string number_ranges(std::vector<int> numbers, const char* separator);

// A time of `ms` milliseconds as m:ss.cc ("3:05.40"), or h:mm:ss.cc from an hour on
// ("7:08:22.78"); hundredths cut, not rounded, as the time field cuts them.
std::string clock_text(double ms);

}  // namespace veltrano
