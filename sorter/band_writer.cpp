#include "sorter/band_writer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "table_order/table_lines.h"

namespace veltrano::table_sort {

namespace {

// Rows per band: a band's counts are 128 KiB, and a full band of records some 4 MiB.
constexpr std::uint32_t kBandRows = 1024;
constexpr std::uint32_t kBands = (table_order::kRows + kBandRows - 1) / kBandRows;
constexpr std::size_t kMaxFormatters = 8;

// A band's lines in memory, as write_row wants its output; its memory is kept for the
// next band it takes, so that only the first bands fault pages in.
class BandOut {
  public:
    char* room(std::size_t n) {
        if (size_ - used_ < n) {
            const std::size_t size = std::max(size_ * 2, used_ + n);
            std::unique_ptr<char[]> bigger(new char[size]);
            if (used_ > 0) std::memcpy(bigger.get(), bytes_.get(), used_);
            bytes_ = std::move(bigger);
            size_ = size;
        }
        return bytes_.get() + used_;
    }
    void commit(std::size_t n) { used_ += n; }
    std::size_t space() const { return size_ - used_; }
    bool write_line(std::string_view) { return false; }  // a band holds only records
    std::string_view text() const { return {bytes_.get(), used_}; }
    void clear() { used_ = 0; }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};

// No general lines: every band writes only records.
struct NoLines {
    bool next(std::string_view&) { return false; }
};

bool format_band(const table_order::NoteCounts& counts, std::uint32_t band, BandOut& out) {
    using namespace table_order;
    NoLines none;
    std::string_view line;
    bool have_line = false;
    std::uint32_t line_cell = kCells;
    const std::uint32_t first = band * kBandRows, end = std::min(kRows, first + kBandRows);
    for (std::uint32_t word = first / 64; word < (end + 63) / 64; ++word) {
        for (std::uint64_t bits = counts.row_word(word); bits != 0; bits &= bits - 1) {
            const std::uint32_t row = word * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
            if (row < first || row >= end) continue;
            const bool ok =
                row < kTimes
                    ? detail::write_row<true>(row, counts, none, line, have_line, line_cell, out)
                    : detail::write_row<false>(row, counts, none, line, have_line, line_cell, out);
            if (!ok) return false;
        }
    }
    return true;
}

}  // namespace

bool write_records_in_bands(const table_order::NoteCounts& counts, Writer& out, Fault& fault) {
    static_assert(kBandRows % 64 == 0, "a band holds whole words of the row bitmap");
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t formatters = std::min<std::size_t>(kMaxFormatters, cores);
    // At most this many bands are held at once.
    const std::uint32_t in_flight = static_cast<std::uint32_t>(formatters + 2);
    // Band b is formatted into slot b % in_flight, which band b - in_flight left.
    std::vector<BandOut> slots(in_flight);
    std::vector<char> ready(kBands, 0);
    std::mutex mutex;
    // Each side wakes the other only when it may go on: a formatter when a slot is
    // free, the writer when the band it waits for is ready.
    std::condition_variable slot_free, band_ready;
    std::uint32_t next = 0, written = 0;
    bool failed = false;
    const auto format = [&]() noexcept {
        for (;;) {
            std::uint32_t band = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                slot_free.wait(
                    lock, [&] { return failed || next == kBands || next < written + in_flight; });
                if (failed || next == kBands) return;
                band = next++;
            }
            bool ok = false;
            try {
                ok = format_band(counts, band, slots[band % in_flight]);
            } catch (const std::bad_alloc&) {
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (ok) {
                ready[band] = 1;
            } else {
                failed = true;
                slot_free.notify_all();
            }
            if (!ok || band == written) band_ready.notify_one();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(formatters);
    for (std::size_t i = 0; i < formatters; ++i) {
        try {
            threads.emplace_back(format);
        } catch (const std::exception&) {
            break;
        }
    }
    bool ok = true;
    if (threads.empty()) {
        // No thread to be had: the bands one after the other, here.
        for (std::uint32_t band = 0; band < kBands && ok; ++band) {
            ok = format_band(counts, band, slots[0]) &&
                 out.write(slots[0].text().data(), slots[0].text().size());
            slots[0].clear();
        }
        if (!ok && !fault.set()) fault.fail(ENOMEM);
        return ok;
    }
    for (std::uint32_t band = 0; band < kBands && ok; ++band) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            band_ready.wait(lock, [&] { return failed || ready[band] != 0; });
            if (failed) ok = false;
        }
        BandOut& slot = slots[band % in_flight];
        if (ok) ok = out.write(slot.text().data(), slot.text().size());
        slot.clear();
        std::lock_guard<std::mutex> lock(mutex);
        if (!ok) {
            failed = true;
            slot_free.notify_all();
        } else {
            ++written;
            slot_free.notify_one();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    if (!ok && !fault.set()) fault.fail(ENOMEM);
    return ok;
}

}  // namespace veltrano::table_sort
