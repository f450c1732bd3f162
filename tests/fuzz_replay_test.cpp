// Replays the fuzzer's seed corpus and every input that ever made the fuzzer or a
// test fail through the same property checks the fuzz target applies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/choice_check.h"
#include "tests/support/listing_check.h"
#include "tests/support/record_check.h"
#include "tests/support/work_folder.h"

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;

int replay(const char* folder) {
    int replayed = 0;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(VELTRANO_FUZZ_DIR) / folder)) {
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
        SCOPED_TRACE(entry.path().string());
        const std::string input = read_file(entry.path());
        EXPECT_EQ(check_conversion(input), "");
        EXPECT_EQ(check_listing(input), "");
        EXPECT_EQ(check_choice(input), "");
        ++replayed;
    }
    return replayed;
}

TEST(FuzzReplay, CorpusAndRegressionInputsKeepTheirProperties) {
    EXPECT_GT(replay("corpus"), 0) << "the seed corpus is missing";
    replay("regression");
}

}  // namespace
}  // namespace veltrano::test
