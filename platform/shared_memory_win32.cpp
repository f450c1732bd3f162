// Shared memory on Windows: a section backed by the paging file, whose handle the
// child inherits (ChildFiles::shared); pages that nobody touched take no memory.
#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/shared_memory.h"

namespace veltrano::platform {

void SharedMemory::unmap() {
    if (data_ != nullptr) UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
}

bool SharedMemory::make(std::size_t bytes) {
    unmap();
    const auto size = static_cast<std::uint64_t>(bytes);
    // Not inheritable: the child gets it only through the start's list of handles.
    File section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                    static_cast<DWORD>(size >> 32), static_cast<DWORD>(size),
                                    nullptr));
    if (!section.valid()) return false;
    void* at = MapViewOfFile(section.get(), FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    if (at == nullptr) return false;
    handle_ = std::move(section);
    data_ = static_cast<std::uint8_t*>(at);
    size_ = bytes;
    return true;
}

bool SharedMemory::open(NativeHandle handle) {
    unmap();
    File section(handle);
    void* at = MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, 0);
    if (at == nullptr) return false;
    // The view's size, rounded up to whole pages: the section's own is not asked for.
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(at, &region, sizeof region) == 0) {
        UnmapViewOfFile(at);
        return false;
    }
    handle_ = std::move(section);
    data_ = static_cast<std::uint8_t*>(at);
    size_ = region.RegionSize;
    return true;
}

bool SharedMemory::write_at(std::size_t offset, const void* data, std::size_t size) const {
    if (data_ == nullptr || offset > size_ || size > size_ - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::memcpy(data_ + offset, data, size);
    return true;
}

void SharedMemory::prefault() const {}

}  // namespace veltrano::platform
