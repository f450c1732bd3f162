// Runs the converter and the event listing on arbitrary bytes in memory, also with fixed
// choices of notes; any crash, hang, oversized allocation, sanitizer report or broken
// result property is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/support/choice_check.h"
#include "tests/support/listing_check.h"
#include "tests/support/record_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string problem = veltrano::test::check_conversion(input);
    if (problem.empty()) problem = veltrano::test::check_listing(input);
    if (problem.empty()) problem = veltrano::test::check_choice(input);
    if (!problem.empty()) {
        std::fprintf(stderr, "property violated: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
