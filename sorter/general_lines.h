// The lines of a record file that are not note records: held in memory up to a budget,
// then sorted into runs on disk and merged back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system_file.h"
#include "sorter/sort_io.h"
#include "sorter/table_sort.h"
#include "table_order/table_lines.h"

namespace veltrano::table_sort {

constexpr std::size_t kRunReadBlock = std::size_t{128} << 10;

// One sorted run on disk; `size` is set after the flush and tells the reader where the data ends.
struct Run {
    platform::File file;
    std::uint64_t size = 0;
};

// The lines of one run on disk, read back through a window.
class RunReader {
  public:
    RunReader(const Run& run, Fault& fault)
        : file_(run.file), size_(run.size), fault_(fault), buffer_(kRunReadBlock) {}

    // Returns a view into buffer_ without the LF, valid until the next call, which may move or
    // refill the bytes. Each line of a run must end in LF, as a tail without one is not returned.
    bool next(std::string_view& line) {
        for (;;) {
            const char* begin = buffer_.data() + begin_;
            const char* end = static_cast<const char*>(std::memchr(begin, '\n', end_ - begin_));
            if (end != nullptr) {
                line = std::string_view(begin, static_cast<std::size_t>(end - begin));
                begin_ += line.size() + 1;
                return true;
            }
            if (offset_ >= size_ || fault_.set()) return false;
            // The buffer grows only when a single unfinished line fills it; otherwise moving the
            // tail to the front frees room. Without this, `want` would be 0 and the read would end
            // as EIO.
            if (begin_ == 0 && end_ == buffer_.size()) buffer_.grow();
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            const std::size_t want =
                std::min<std::uint64_t>(buffer_.size() - end_, size_ - offset_);
            std::size_t got = 0;
            if (!file_.read_at(offset_, buffer_.data() + end_, want, got))
                return fault_.fail(platform::last_error());
            // The file ended before the recorded size, so the run is cut short; a read that is
            // merely short just goes round the loop again.
            if (got == 0) return fault_.fail(EIO);
            end_ += got;
            offset_ += got;
        }
    }

  private:
    const platform::File& file_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
    Fault& fault_;
    Buffer buffer_;
    // Unread bytes lie in [begin_, end_), and offset_ is the file position that follows them.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// The runs on disk have no name from the start, so no way out of the sort leaves them.
class GeneralLines {
  public:
    // The path is kept by reference and must outlive this object. A fan-in below 2 is raised to 2,
    // since merging one run into one would never shorten the list in finish().
    GeneralLines(const std::string& output_path, const TableSortOptions& options, Fault& fault)
        : output_path_(output_path),
          budget_(options.general_budget_bytes),
          fan_in_(std::max<std::size_t>(2, options.merge_fan_in)),
          fault_(fault) {}

    bool add(const char* data, std::size_t n) {
        // Spills before the new line would pass the budget. With nothing held the line is taken
        // whatever its length, so one longer than the budget does not spill an empty run.
        if (!held_.empty() && held_.bytes_with(n) > budget_ && !spill()) return false;
        if (!held_.reserved()) reserve();
        held_.add(data, n);
        return true;
    }

    // Sorts what is held; from then on `next` gives all lines in table order.
    bool finish() {
        if (!runs_.empty()) {
            if (!held_.empty() && !spill()) return false;
            // Once runs exist, the remaining lines become a run too, and the arena is given back
            // before the merge buffers are allocated.
            held_.release();
            // Each round turns fan_in_ runs into one. With 5 runs and a fan-in of 2 the count goes
            // 5, 4, 3, 2, and the last two are merged as next() is called.
            while (runs_.size() > fan_in_) {
                if (!merge_round()) return false;
            }
            open_merge(runs_.begin(), runs_.end());
            return !fault_.set();
        }
        held_.sort();
        return true;
    }

    bool next(std::string_view& line) {
        // Readers are open only if something was spilled; otherwise the lines come straight from
        // memory.
        if (readers_.empty()) return held_.next(line);
        return next_merged(line);
    }
    // Tells a fault from the plain end of the lines, as next() returns false for both.
    bool failed() const { return fault_.set(); }

  private:
    struct Head {
        std::string_view line;
        std::size_t reader;
    };

    // Reserved once, so the arena never holds two copies while it grows. Under a tight
    // memory limit a smaller budget spills to disk sooner instead of failing the sort.
    void reserve() {
        for (;;) {
            try {
                held_.reserve(budget_);
                return;
            } catch (const std::bad_alloc&) {
                // Frees what is held before trying half the size. From 1 MiB the tries are 1 MiB,
                // 512 KiB and 256 KiB, then the exception goes to the caller; a lowered budget
                // stays in force for add().
                held_.release();
                if (budget_ <= kSmallestBudget) throw;
                budget_ /= 2;
            }
        }
    }

    bool new_run(Run& run) {
        run.file = platform::create_scratch_beside(output_path_);
        return run.file.valid() || fault_.fail(platform::last_error());
    }

    bool spill() {
        held_.sort();
        Run run;
        if (!new_run(run)) return false;
        Writer out(run.file, fault_);
        std::string_view line;
        while (held_.next(line)) {
            if (!out.write_line(line)) return false;
        }
        // Buffered bytes must reach the file before its size is taken and the run is moved into
        // runs_.
        if (!out.flush()) return false;
        run.size = out.written();
        runs_.push_back(std::move(run));
        held_.clear();
        return true;
    }

    void open_merge(std::vector<Run>::iterator first, std::vector<Run>::iterator last) {
        readers_.clear();
        heap_.clear();
        for (auto run = first; run != last; ++run)
            readers_.emplace_back(*run, fault_);
        // First lines are read only after all readers exist, because the heads hold views into the
        // readers' buffers and readers_ may reallocate while it grows. The readers also refer to
        // the files inside runs_, which must not change while they are in use.
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            Head head{{}, i};
            if (readers_[i].next(head.line)) heap_.push_back(head);
        }
        std::make_heap(heap_.begin(), heap_.end(), later);
    }

    // The standard heap keeps its greatest element in front, so "greater" here means later in the
    // table and the earliest line comes out first.
    static bool later(const Head& a, const Head& b) {
        return compare_table_lines(a.line, b.line) > 0;
    }

    bool next_merged(std::string_view& line) {
        // The line given last stays valid until this call: its reader moves on only now.
        if (pending_ != kNone) {
            Head head{{}, pending_};
            pending_ = kNone;
            if (readers_[head.reader].next(head.line)) {
                heap_.push_back(head);
                std::push_heap(heap_.begin(), heap_.end(), later);
            }
        }
        if (heap_.empty() || fault_.set()) return false;
        std::pop_heap(heap_.begin(), heap_.end(), later);
        line = heap_.back().line;
        pending_ = heap_.back().reader;
        heap_.pop_back();
        return true;
    }

    // Merges the oldest runs and appends the result at the back, so runs not yet merged take their
    // turn before it is read again.
    bool merge_round() {
        Run merged;
        if (!new_run(merged)) return false;
        const auto last = runs_.begin() + static_cast<std::ptrdiff_t>(fan_in_);
        open_merge(runs_.begin(), last);
        Writer out(merged.file, fault_);
        std::string_view line;
        while (next_merged(line)) {
            if (!out.write_line(line)) return false;
        }
        if (fault_.set() || !out.flush()) return false;
        merged.size = out.written();
        // The readers refer to files in runs_, so they go before the erase shifts its elements.
        readers_.clear();
        heap_.clear();
        pending_ = kNone;
        runs_.erase(runs_.begin(), last);
        runs_.push_back(std::move(merged));
        return true;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kSmallestBudget = std::size_t{256} << 10;

    const std::string& output_path_;
    std::size_t budget_;
    std::size_t fan_in_;
    Fault& fault_;
    table_order::HeldLines held_;
    std::vector<Run> runs_;
    std::vector<RunReader> readers_;
    std::vector<Head> heap_;
    // The reader whose line was handed out last; it has no head in the heap until next_merged()
    // advances it.
    std::size_t pending_ = kNone;
};

}  // namespace veltrano::table_sort
