// How a run ended, and what it produced: filled by the in-memory run, the run on disk
// and the event listing alike.
#pragma once

#include <cstdint>
#include <string>

#include "converter/status.h"

namespace veltrano {

struct RunResult {
    Status status = Status::ok;
    std::string message;  // empty on success
    // Set beside success when the output is complete but not what a user expects.
    std::string warning;
    std::int64_t notes_written = 0;
    std::int64_t commented_records = 0;
    std::int64_t notes_left_out = 0;  // finished notes that a choice kept out of the table
    std::int64_t file_length = 0;
    double last_start_ms = 0;  // the latest note start, whole ms

    bool ok() const { return status == Status::ok; }
    std::int16_t status_code() const { return static_cast<std::int16_t>(status); }
    // Keeps the first failure: a later one never hides the cause.
    bool fail(Status failure, std::string text) {
        if (status == Status::ok) {
            status = failure;
            message = std::move(text);
        }
        return false;
    }
};

}  // namespace veltrano
