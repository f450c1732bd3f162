// The page's large texts (the file, the record file, the table, the listing): bytes in
// one block of malloc's, whose growth fails with false instead of trapping, so that a
// file too large for the core's memory ends in a status. Near the top of the heap a
// block grows in place, without a second copy beside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/line_sink.h"

namespace veltrano {

class PageText {
  public:
    PageText() = default;
    PageText(PageText&& other) noexcept;
    PageText& operator=(PageText&& other) noexcept;
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;
    ~PageText();

    const char* data() const { return data_; }
    char* data() { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }

    // False when memory ran out; what the text held stays.
    bool append(const char* data, std::size_t n);
    // `n` bytes of room, their content undefined; false (and empty) when memory ran out.
    bool resize(std::size_t n);
    bool reserve(std::size_t n);
    // Lets the memory go.
    void clear();

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The record writer's and the listing's lines into a text, failing as a full disk does.
class PageTextSink final : public LineSink {
  public:
    explicit PageTextSink(PageText& text) : text_(text) {}
    bool write(const char* data, std::size_t size) override { return text_.append(data, size); }
    std::string reason() const override { return "out of memory"; }

  private:
    PageText& text_;
};

}  // namespace veltrano
