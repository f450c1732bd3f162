// A run on bytes in memory, for tests, fuzzing and benchmarks: the observer (if any) is
// told of its start and end, and what the run writes is kept in a string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "converter/byte_source.h"
#include "converter/line_sink.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"

namespace veltrano {

// `run(input, file_length, sink, observer)` on `bytes`; the result and what it wrote.
template <typename Run>
std::pair<RunResult, std::string> run_in_memory(std::string_view bytes, RunObserver* observer,
                                                Run&& run) {
    SilentObserver silent;
    RunObserver& shown = observer != nullptr ? *observer : silent;
    MemorySource input(bytes);
    StringSink sink;
    shown.run_started();
    RunResult result = run(input, static_cast<std::int64_t>(bytes.size()), sink, shown);
    shown.run_finished();
    return {std::move(result), std::move(sink.text)};
}

}  // namespace veltrano
