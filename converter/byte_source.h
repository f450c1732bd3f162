// Where the input window gets its bytes: a file read in blocks, or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace veltrano {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads exactly `count` bytes from the 0-based `offset`; false with reason() set
    // when the source cannot deliver them.
    virtual bool read(std::int64_t offset, std::uint8_t* out, std::size_t count) = 0;
    virtual std::string reason() const { return {}; }
};

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    bool read(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
        if (offset < 0 || static_cast<std::uint64_t>(offset) + count > bytes_.size()) return false;
        std::memcpy(out, bytes_.data() + offset, count);
        return true;
    }

  private:
    std::string_view bytes_;
};

}  // namespace veltrano
