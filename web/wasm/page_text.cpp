#include "web/wasm/page_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace veltrano {

PageText::PageText(PageText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PageText& PageText::operator=(PageText&& other) noexcept {
    if (this != &other) {
        clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

PageText::~PageText() {
    std::free(data_);
}

void PageText::clear() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

bool PageText::reserve(std::size_t n) {
    if (n <= capacity_) return true;
    void* grown = std::realloc(data_, n);
    if (grown == nullptr) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = n;
    return true;
}

bool PageText::resize(std::size_t n) {
    if (n > capacity_) {
        // A fresh block: the old bytes need no copy.
        clear();
        if (!reserve(n)) return false;
    }
    size_ = n;
    return true;
}

bool PageText::append(const char* data, std::size_t n) {
    if (n == 0) return true;
    if (n > SIZE_MAX - size_) return false;
    const std::size_t needed = size_ + n;
    if (needed > capacity_) {
        // Half again as much while memory lasts; nearer the ceiling, a little more each
        // time, so that the last bytes of memory are used too.
        const std::size_t wish =
            capacity_ / 2 < SIZE_MAX - capacity_ ? capacity_ + capacity_ / 2 : SIZE_MAX;
        const std::size_t least =
            needed < SIZE_MAX - (std::size_t{1} << 20) ? needed + (std::size_t{1} << 20) : needed;
        if (!reserve(wish > least ? wish : least) && !reserve(least) && !reserve(needed))
            return false;
    }
    std::memcpy(data_ + size_, data, n);
    size_ = needed;
    return true;
}

}  // namespace veltrano
