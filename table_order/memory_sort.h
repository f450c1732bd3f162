// A whole table sorted in memory: the lines of a record file in any pieces, then the
// table in table order, byte for byte what the sort program writes for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table_order/key_table.h"
#include "table_order/table_lines.h"

namespace veltrano::table_order {

// Hands the table on in blocks: bool operator()(const char* data, std::size_t n). The
// block is not zeroed first, so a small table touches only the pages it fills.
template <class Sink, std::size_t Block = std::size_t{64} << 10>
class BlockWriter {
  public:
    static constexpr std::size_t kBlock = Block;

    explicit BlockWriter(Sink& sink) : sink_(sink), buffer_(new char[kBlock]) {}

    char* room(std::size_t n) {
        if (kBlock - used_ < n && !flush()) return nullptr;
        return buffer_.get() + used_;
    }
    void commit(std::size_t n) { used_ += n; }
    std::size_t space() const { return kBlock - used_; }
    bool write(const char* data, std::size_t n) {
        if (n == 0) return !failed_;  // an empty line's data may be null
        if (n > kBlock) {
            if (!flush()) return false;
            failed_ = !sink_(data, n);
            return !failed_;
        }
        char* at = room(n);
        if (at == nullptr) return false;
        std::memcpy(at, data, n);
        commit(n);
        return true;
    }
    bool write_line(std::string_view line) {
        return write(line.data(), line.size()) && write("\n", 1);
    }
    bool flush() {
        if (failed_) return false;
        if (used_ > 0 && !sink_(buffer_.get(), used_)) failed_ = true;
        used_ = 0;
        return !failed_;
    }

  private:
    Sink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

class MemorySort {
  public:
    // False when memory ran out; the sort is then of no use.
    bool add(const char* data, std::size_t n);
    bool add(std::string_view text) { return add(text.data(), text.size()); }

    // The table into `sink`, once, after the last `add`; a last line without its '\n'
    // gets one. False when memory ran out or the sink failed.
    template <class Sink>
    bool write(Sink& sink) {
        if (!end_lines()) return false;
        BlockWriter<Sink> out(sink);
        return write_table(counts_, general_, out);
    }
    bool write(std::string& table);

  private:
    struct Intake {
        MemorySort& sort;
        bool record(std::uint32_t cell) {
            if (sort.counts_.add(cell, sort.lock_)) return true;
            sort.failed_ = true;
            return false;
        }
        bool general(const char* data, std::size_t n) {
            sort.general_.add(data, n);
            return true;
        }
    };
    bool end_lines();

    NoteCounts counts_;
    HeldLines general_;
    NoLock lock_;
    std::vector<char> partial_;  // the start of a line that the next piece ends
    bool failed_ = false;
};

// `records` sorted into `table` (replacing what it held); false when memory ran out.
bool sort_table_text(std::string_view records, std::string& table);

}  // namespace veltrano::table_order
