// Shared memory on Windows: not made yet, so the sort reads the record file there.
#include <windows.h>

#include <utility>

#include "platform/shared_memory.h"

namespace veltrano::platform {

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : handle_(std::move(other.handle_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        handle_ = std::move(other.handle_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SharedMemory::~SharedMemory() = default;

void SharedMemory::unmap() {}

bool SharedMemory::make(std::size_t) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool SharedMemory::open(NativeHandle handle) {
    handle_.reset(handle);
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

void SharedMemory::prefault() const {}

}  // namespace veltrano::platform
