// Shared memory on Linux: an unnamed memory file (memfd), so nothing is left behind.
#include "platform/shared_memory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace veltrano::platform {

void SharedMemory::unmap() {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool SharedMemory::make(std::size_t bytes) {
    unmap();
    // Close-on-exec: a child gets it only where it is handed.
    File file(memfd_create("veltrano-shared", MFD_CLOEXEC));
    if (!file.valid()) return false;
    if (ftruncate(file.get(), static_cast<off_t>(bytes)) != 0) return false;
    void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    if (at == MAP_FAILED) return false;
    handle_ = std::move(file);
    data_ = static_cast<std::uint8_t*>(at);
    size_ = bytes;
    return true;
}

bool SharedMemory::open(NativeHandle handle) {
    unmap();
    File file(handle);
    struct stat info {};
    if (fstat(file.get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode) || info.st_size <= 0) {
        errno = EINVAL;
        return false;
    }
    const auto bytes = static_cast<std::size_t>(info.st_size);
    void* at = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, file.get(), 0);
    if (at == MAP_FAILED) return false;
    handle_ = std::move(file);
    data_ = static_cast<std::uint8_t*>(at);
    size_ = bytes;
    return true;
}

bool SharedMemory::write_at(std::size_t offset, const void* data, std::size_t size) const {
    if (offset > size_ || size > size_ - offset) {
        errno = EINVAL;
        return false;
    }
    const auto* from = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = pwrite(handle_.get(), from, size, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        from += wrote;
        offset += static_cast<std::size_t>(wrote);
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

void SharedMemory::prefault() const {
#ifdef MADV_POPULATE_READ
    // A read fault on a memory file's hole gives it a page, as a write would.
    if (data_ != nullptr) madvise(data_, size_, MADV_POPULATE_READ);
#endif
}

}  // namespace veltrano::platform
