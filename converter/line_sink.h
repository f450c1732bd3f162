// Where the record writer's finished lines go: a file, or a string in memory.
#pragma once

#include <cstddef>
#include <string>

namespace veltrano {

class LineSink {
  public:
    virtual ~LineSink() = default;
    // Writes whole lines; false with reason() set when they cannot be written.
    virtual bool write(const char* data, std::size_t size) = 0;
    virtual std::string reason() const { return {}; }
};

class StringSink final : public LineSink {
  public:
    bool write(const char* data, std::size_t size) override {
        text.append(data, size);
        return true;
    }
    std::string text;
};

}  // namespace veltrano
