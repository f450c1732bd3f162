// Memory that a child process sees too: made by a run, handed to the child at its start
// (ChildFiles::shared) and mapped there from the number it was given. Zeroed when
// made; pages that were never written take no memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system_file.h"

namespace veltrano::platform {

class SharedMemory {
  public:
    SharedMemory() = default;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    ~SharedMemory();

    // `bytes` zeroed bytes, that a child may be handed. False sets last_error().
    bool make(std::size_t bytes);
    // The child's side: the whole memory behind `handle` (which it then owns), read
    // only. False sets last_error().
    bool open(NativeHandle handle);
    bool valid() const { return data_ != nullptr; }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    NativeHandle handle() const { return handle_.get(); }
    // Copies `size` bytes to `offset` through the system, which spares this process a
    // fault for every page it would write itself. False sets last_error().
    bool write_at(std::size_t offset, const void* data, std::size_t size) const;
    // Gives every page its memory now, so that the process that writes them later takes
    // only light faults; a hint that may do nothing.
    void prefault() const;

  private:
    void unmap();

    File handle_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace veltrano::platform
