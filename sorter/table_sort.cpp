#include "table_sort.h"

#include "output_file.h"
#include "record_writer.h"
#include "status.h"
#include "system_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace veltrano {

int compare_table_lines(std::string_view a, std::string_view b) {
    const std::string_view key_a = a.substr(std::min<std::size_t>(5, a.size()));
    const std::string_view key_b = b.substr(std::min<std::size_t>(5, b.size()));
    const int by_key = key_a.compare(key_b);
    return by_key != 0 ? by_key : a.compare(b);
}

namespace {

// A note record as the record writer makes it, with its CR and without the LF.
constexpr std::size_t kRecordWithCr = kRecordLength + 1;

constexpr std::uint32_t kTimes = 100000;
constexpr std::uint32_t kKeys = 128;
// Cells in table order: every commented record sorts before every plain one (its key
// has a fourth blank where the plain key has the L), then by time and key.
constexpr std::uint32_t kRows = 2 * kTimes;
constexpr std::uint32_t kCells = kRows * kKeys;

constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
constexpr std::size_t kRunReadBlock = std::size_t{128} << 10;
constexpr std::uint64_t kMaxReaders = 8;
constexpr std::size_t kListLimit = std::size_t{1} << 16;
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

bool is_digit(char c) {
    return static_cast<unsigned char>(c - '0') <= 9;
}

// The record's cell without its comment row offset, or kCells when `line` (at least
// kRecordWithCr bytes) is not a note record with a key below 128.
inline __attribute__((always_inline)) std::uint32_t record_cell(const char* line) {
    if (std::memcmp(line, kRecordPrefix.data(), kRecordPrefix.size()) != 0) return kCells;
    const char* time = line + kTimeFieldAt;
    const char* key = line + kKeyFieldAt;
    if (!is_digit(time[0]) || !is_digit(time[1]) || !is_digit(time[2]) || !is_digit(time[3]) ||
        !is_digit(time[4]) ||
        std::memcmp(time + 5, kRecordMiddle.data(), kRecordMiddle.size()) != 0 ||
        !is_digit(key[0]) || !is_digit(key[1]) || !is_digit(key[2]) || key[3] != '\r') {
        return kCells;
    }
    const std::uint32_t t = (time[0] - '0') * 10000u + (time[1] - '0') * 1000u +
                            (time[2] - '0') * 100u + (time[3] - '0') * 10u + (time[4] - '0');
    const std::uint32_t k = (key[0] - '0') * 100u + (key[1] - '0') * 10u + (key[2] - '0');
    if (k >= kKeys) return kCells;
    return t * kKeys + k;
}

// The line of a cell, without its LF; `out` holds kRecordWithCr + 1 bytes.
std::string_view cell_line(std::uint32_t cell, char* out) {
    const bool commented = cell < kTimes * kKeys;
    const std::uint32_t in_row = commented ? cell : cell - kTimes * kKeys;
    std::uint32_t t = in_row / kKeys;
    std::uint32_t k = in_row % kKeys;
    char* line = out;
    if (commented) *line++ = '\'';
    std::memcpy(line, kRecordPrefix.data(), kRecordPrefix.size());
    for (int i = 4; i >= 0; --i, t /= 10)
        line[kTimeFieldAt + i] = static_cast<char>('0' + t % 10);
    std::memcpy(line + kTimeFieldAt + 5, kRecordMiddle.data(), kRecordMiddle.size());
    for (int i = 2; i >= 0; --i, k /= 10)
        line[kKeyFieldAt + i] = static_cast<char>('0' + k % 10);
    line[kKeyFieldAt + 3] = '\r';
    return {out, kRecordWithCr + (commented ? 1 : 0)};
}

// Where the first failure came from; later steps stop on it.
struct Fault {
    platform::SystemError error = 0;
    bool reading = false;
    bool set() const { return error != 0; }
    bool fail(platform::SystemError e, bool on_input = false) {
        if (error == 0) {
            error = e != 0 ? e : EIO;
            reading = on_input;
        }
        return false;
    }
};

// Bytes that are not zeroed first: a window of a small file then touches only the
// pages that the file fills.
class Buffer {
  public:
    explicit Buffer(std::size_t size) : bytes_(new char[size]), size_(size) {}
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    void grow() {
        std::unique_ptr<char[]> bigger(new char[size_ * 2]);
        std::memcpy(bigger.get(), bytes_.get(), size_);
        bytes_ = std::move(bigger);
        size_ *= 2;
    }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

class Writer {
  public:
    Writer(const platform::File& file, Fault& fault)
        : file_(file), fault_(fault), buffer_(kWriteBlock) {}

    // Room for `n` bytes (at most kWriteBlock), or nullptr after a failure.
    char* room(std::size_t n) {
        if (buffer_.size() - used_ < n && !flush()) return nullptr;
        return buffer_.data() + used_;
    }
    void commit(std::size_t n) {
        used_ += n;
        written_ += n;
    }
    std::size_t space() const { return buffer_.size() - used_; }

    bool write(const char* data, std::size_t n) {
        if (n > buffer_.size()) {
            if (!flush()) return false;
            written_ += n;
            return write_all(data, n);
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
        if (fault_.set()) return false;
        const bool ok = write_all(buffer_.data(), used_);
        used_ = 0;
        if (ok && early_writeback_ && written_ - synced_ >= kWritebackStep) {
            // The disk starts on what is written while the rest is sorted, so the
            // final fsync waits for little more than the last step.
            file_.start_writeback(synced_, written_ - synced_);
            synced_ = written_;
        }
        return ok;
    }
    void start_writeback_early() { early_writeback_ = true; }
    std::uint64_t written() const { return written_; }

  private:
    bool write_all(const char* data, std::size_t n) {
        return file_.write_all(data, n) || fault_.fail(platform::last_error());
    }

    const platform::File& file_;
    Fault& fault_;
    Buffer buffer_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
    bool early_writeback_ = false;
    std::uint64_t synced_ = 0;
};

// Counts of the note records, one byte per cell; a cell that passes 255 carries each
// further 256 into a small side table, so a file of one chord repeated keeps the
// table small.
class NoteCounts {
  public:
    NoteCounts() = default;
    ~NoteCounts() { std::free(cells_); }
    NoteCounts(const NoteCounts&) = delete;
    NoteCounts& operator=(const NoteCounts&) = delete;

    // A small file's records are only listed: the table would cost a page fault for
    // every few of them. Past the limit, and before several readers start, the table
    // takes over.
    bool listing() const { return cells_ == nullptr; }
    void start_table() {
        if (cells_ != nullptr) return;
        cells_ = static_cast<std::uint8_t*>(std::calloc(kCells, 1));
        if (cells_ == nullptr) throw std::bad_alloc();
        std::mutex unshared;
        for (const std::uint32_t cell : list_)
            add(cell, unshared);
        std::vector<std::uint32_t>().swap(list_);
    }

    // The listed cells in table order (a two-pass radix sort on 13-bit digits).
    std::vector<std::uint32_t> sorted_list() const {
        static_assert(kCells <= (1u << 26), "two 13-bit digits hold every cell");
        std::vector<std::uint32_t> from = list_, to(list_.size());
        for (int shift = 0; shift < 26; shift += 13) {
            std::vector<std::uint32_t> start(std::size_t{1} << 13, 0);
            for (const std::uint32_t cell : from)
                ++start[(cell >> shift) & 8191];
            std::uint32_t at = 0;
            for (std::uint32_t& bucket : start)
                at += std::exchange(bucket, at);
            for (const std::uint32_t cell : from)
                to[start[(cell >> shift) & 8191]++] = cell;
            from.swap(to);
        }
        return from;
    }

    // Safe from several threads at once once the table has started; `lock` guards
    // the side table.
    void add(std::uint32_t cell, std::mutex& lock) {
        if (cells_ == nullptr) {
            list_.push_back(cell);
            if (list_.size() >= kListLimit) start_table();
            return;
        }
        std::uint64_t* word = &rows_[cell / kKeys / 64];
        const std::uint64_t bit = std::uint64_t{1} << (cell / kKeys % 64);
        if ((__atomic_load_n(word, __ATOMIC_RELAXED) & bit) == 0) {
            __atomic_fetch_or(word, bit, __ATOMIC_RELAXED);
        }
        if (__atomic_fetch_add(&cells_[cell], 1, __ATOMIC_RELAXED) == 255) {
            std::lock_guard<std::mutex> hold(lock);
            add_wrap(cell);
        }
    }
    std::uint64_t count(std::uint32_t cell) const {
        std::uint64_t n = cells_[cell];
        if ((wrapped_rows_[cell / kKeys / 64] >> (cell / kKeys % 64)) & 1) {
            n += std::uint64_t{wraps_of(cell)} << 8;
        }
        return n;
    }
    std::uint64_t row_word(std::uint32_t word) const { return rows_[word]; }

  private:
    struct Wrap {
        std::uint32_t cell_plus_one = 0;
        std::uint32_t wraps = 0;
    };

    std::size_t slot_of(std::uint32_t cell) const {
        return (cell * 2654435761u) & (wraps_.size() - 1);
    }
    std::uint32_t wraps_of(std::uint32_t cell) const {
        for (std::size_t i = slot_of(cell);; i = (i + 1) & (wraps_.size() - 1)) {
            if (wraps_[i].cell_plus_one == cell + 1) return wraps_[i].wraps;
            if (wraps_[i].cell_plus_one == 0) return 0;
        }
    }
    void add_wrap(std::uint32_t cell) {
        wrapped_rows_[cell / kKeys / 64] |= std::uint64_t{1} << (cell / kKeys % 64);
        if ((wrap_cells_ + 1) * 2 > wraps_.size()) grow();
        for (std::size_t i = slot_of(cell);; i = (i + 1) & (wraps_.size() - 1)) {
            if (wraps_[i].cell_plus_one == cell + 1) {
                ++wraps_[i].wraps;
                return;
            }
            if (wraps_[i].cell_plus_one == 0) {
                wraps_[i] = {cell + 1, 1};
                ++wrap_cells_;
                return;
            }
        }
    }
    void grow() {
        std::vector<Wrap> old(std::max<std::size_t>(1024, wraps_.size() * 2));
        old.swap(wraps_);
        for (const Wrap& w : old) {
            if (w.cell_plus_one == 0) continue;
            std::size_t i = slot_of(w.cell_plus_one - 1);
            while (wraps_[i].cell_plus_one != 0)
                i = (i + 1) & (wraps_.size() - 1);
            wraps_[i] = w;
        }
    }

    std::uint8_t* cells_ = nullptr;
    std::vector<std::uint32_t> list_;
    std::uint64_t rows_[(kRows + 63) / 64] = {};
    std::uint64_t wrapped_rows_[(kRows + 63) / 64] = {};  // rows with cells in `wraps_`
    std::vector<Wrap> wraps_;
    std::size_t wrap_cells_ = 0;
};

struct Run {
    platform::File file;
    std::uint64_t size = 0;
};

// The lines of one run on disk, read back through a window.
class RunReader {
  public:
    RunReader(const Run& run, Fault& fault)
        : file_(run.file), size_(run.size), fault_(fault), buffer_(kRunReadBlock) {}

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
            if (begin_ == 0 && end_ == buffer_.size()) buffer_.grow();
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            const std::size_t want =
                std::min<std::uint64_t>(buffer_.size() - end_, size_ - offset_);
            std::size_t got = 0;
            if (!file_.read_at(offset_, buffer_.data() + end_, want, got))
                return fault_.fail(platform::last_error());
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
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Lines that are not note records: held in memory up to the budget, then sorted into
// runs on disk. The runs are unlinked at once, so no exit path leaves them behind.
class GeneralLines {
  public:
    GeneralLines(const std::string& output_path, const TableSortOptions& options, Fault& fault)
        : output_path_(output_path),
          budget_(options.general_budget_bytes),
          fan_in_(std::max<std::size_t>(2, options.merge_fan_in)),
          fault_(fault) {}

    bool add(const char* data, std::size_t n) {
        if (!refs_.empty() && arena_.size() + n + (refs_.size() + 1) * sizeof(Ref) > budget_ &&
            !spill()) {
            return false;
        }
        if (arena_.capacity() == 0) reserve();
        refs_.push_back({arena_.size(), n});
        arena_.insert(arena_.end(), data, data + n);
        return true;
    }

    // Sorts what is held; from then on `next` gives all lines in table order.
    bool finish() {
        if (!runs_.empty()) {
            if (!refs_.empty() && !spill()) return false;
            std::vector<char>().swap(arena_);
            std::vector<Ref>().swap(refs_);
            while (runs_.size() > fan_in_) {
                if (!merge_round()) return false;
            }
            open_merge(runs_.begin(), runs_.end());
            return !fault_.set();
        }
        sort_refs();
        return true;
    }

    bool next(std::string_view& line) {
        if (readers_.empty()) {
            if (next_ref_ == refs_.size()) return false;
            line = text(refs_[next_ref_++]);
            return true;
        }
        return next_merged(line);
    }

  private:
    struct Ref {
        std::size_t offset;
        std::size_t length;
    };
    struct Head {
        std::string_view line;
        std::size_t reader;
    };

    // Reserved once, so the arena never holds two copies while it grows. Under a tight
    // memory limit a smaller budget spills to disk sooner instead of failing the sort.
    void reserve() {
        for (;;) {
            try {
                arena_.reserve(budget_);
                refs_.reserve(budget_ / sizeof(Ref));
                return;
            } catch (const std::bad_alloc&) {
                std::vector<char>().swap(arena_);
                if (budget_ <= kSmallestBudget) throw;
                budget_ /= 2;
            }
        }
    }

    std::string_view text(const Ref& ref) const { return {arena_.data() + ref.offset, ref.length}; }

    void sort_refs() {
        std::sort(refs_.begin(), refs_.end(), [this](const Ref& a, const Ref& b) {
            return compare_table_lines(text(a), text(b)) < 0;
        });
    }

    bool new_run(Run& run) {
        run.file = platform::create_scratch_beside(output_path_);
        return run.file.valid() || fault_.fail(platform::last_error());
    }

    bool spill() {
        sort_refs();
        Run run;
        if (!new_run(run)) return false;
        Writer out(run.file, fault_);
        for (const Ref& ref : refs_) {
            if (!out.write_line(text(ref))) return false;
        }
        if (!out.flush()) return false;
        run.size = out.written();
        runs_.push_back(std::move(run));
        arena_.clear();
        refs_.clear();
        return true;
    }

    void open_merge(std::vector<Run>::iterator first, std::vector<Run>::iterator last) {
        readers_.clear();
        heap_.clear();
        for (auto run = first; run != last; ++run)
            readers_.emplace_back(*run, fault_);
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            Head head{{}, i};
            if (readers_[i].next(head.line)) heap_.push_back(head);
        }
        std::make_heap(heap_.begin(), heap_.end(), later);
    }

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
    std::vector<char> arena_;
    std::vector<Ref> refs_;
    std::size_t next_ref_ = 0;
    std::vector<Run> runs_;
    std::vector<RunReader> readers_;
    std::vector<Head> heap_;
    std::size_t pending_ = kNone;
};

// Lines handed over by the readers; they may run in several threads.
struct Intake {
    NoteCounts& counts;
    GeneralLines& general;
    Fault& fault;
    std::mutex lock;

    bool add_general(const char* data, std::size_t n) {
        std::lock_guard<std::mutex> hold(lock);
        return !fault.set() && general.add(data, n);
    }
    void fail(int error, bool on_input) {
        std::lock_guard<std::mutex> hold(lock);
        fault.fail(error, on_input);
    }
    bool failed() {
        std::lock_guard<std::mutex> hold(lock);
        return fault.set();
    }
};

// Takes the complete lines that start before `limit`, up to `stop`; returns where the
// first line not taken starts, or nullptr after a failure.
const char* take_lines(const char* p, const char* stop, const char* limit, Intake& intake) {
    while (p < limit) {
        const std::size_t left = static_cast<std::size_t>(stop - p);
        if (p[0] == ' ') {
            if (left > kRecordWithCr && p[kRecordWithCr] == '\n') {
                const std::uint32_t cell = record_cell(p);
                if (cell != kCells) {
                    intake.counts.add(cell + kTimes * kKeys, intake.lock);
                    p += kRecordWithCr + 1;
                    continue;
                }
            }
        } else if (p[0] == '\'') {
            if (left > kRecordWithCr + 1 && p[kRecordWithCr + 1] == '\n') {
                const std::uint32_t cell = record_cell(p + 1);
                if (cell != kCells) {
                    intake.counts.add(cell, intake.lock);
                    p += kRecordWithCr + 2;
                    continue;
                }
            }
        }
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', left));
        if (line_end == nullptr) break;
        if (!intake.add_general(p, static_cast<std::size_t>(line_end - p))) return nullptr;
        p = line_end + 1;
    }
    return p;
}

// The lines that start in [from, to) of a file read with pread; a line that starts
// before `from` belongs to the part before. `to` past the end reads to the end.
void read_part(const platform::File& file, std::uint64_t from, std::uint64_t to,
               bool after_line_start, std::size_t window, Intake& intake) {
    Buffer buffer(window);
    // Starting one byte early tells whether `from` begins a line.
    std::uint64_t next = after_line_start ? from : from - 1;
    std::uint64_t buffer_at = next;  // file offset of buffer[0]
    bool skipping = !after_line_start;
    std::size_t begin = 0, end = 0;
    for (;;) {
        if (begin > 0) {
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            buffer_at += begin;
            end -= begin;
            begin = 0;
        }
        if (end == buffer.size()) buffer.grow();
        std::size_t got = 0;
        if (!file.read_at(next, buffer.data() + end, buffer.size() - end, got))
            return intake.fail(platform::last_error(), true);
        const bool at_end = got == 0;
        end += got;
        next += got;
        if (skipping) {
            const char* line_end = static_cast<const char*>(std::memchr(buffer.data(), '\n', end));
            if (line_end == nullptr) {
                begin = end;
                if (at_end) return;
                continue;
            }
            begin = static_cast<std::size_t>(line_end + 1 - buffer.data());
            skipping = false;
        }
        if (buffer_at + begin >= to) return;
        const std::size_t limit =
            static_cast<std::size_t>(std::min<std::uint64_t>(end, to - buffer_at));
        const char* taken =
            take_lines(buffer.data() + begin, buffer.data() + end, buffer.data() + limit, intake);
        if (taken == nullptr) return;
        begin = static_cast<std::size_t>(taken - buffer.data());
        if (buffer_at + begin >= to) return;
        if (at_end) {
            if (end > begin) intake.add_general(buffer.data() + begin, end - begin);
            return;
        }
    }
}

// A regular file is read in parts by several threads; anything else in one stream.
bool read_input(const platform::File& input, std::size_t block, Intake& intake) {
    platform::FileInfo info;
    std::uint64_t start = 0;
    if (input.info(info) && info.kind == platform::FileKind::regular && input.position(start)) {
        const std::uint64_t from = start;
        const std::uint64_t size = info.size_bytes;
        const std::uint64_t bytes = size > from ? size - from : 0;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t parts = static_cast<std::size_t>(std::min<std::uint64_t>(
            {kMaxReaders, cores, std::max<std::uint64_t>(1, bytes / block)}));
        if (parts == 1) {
            read_part(input, from, UINT64_MAX, true, std::max<std::size_t>(1, block / 2), intake);
            input.seek_end();
            return !intake.failed();
        }
        intake.counts.start_table();
        // Out of memory in a reader fails the sort; it never ends the program.
        const auto read = [=, &input, &intake](std::size_t i) noexcept {
            const std::uint64_t part_from = from + bytes * i / parts;
            const std::uint64_t part_to =
                i + 1 == parts ? UINT64_MAX : from + bytes * (i + 1) / parts;
            try {
                read_part(input, part_from, part_to, part_from == from,
                          std::max<std::size_t>(1, block / 2), intake);
            } catch (const std::bad_alloc&) {
                intake.fail(ENOMEM, false);
            } catch (const std::system_error& error) {
                intake.fail(error.code().value(), false);
            }
        };
        // Reserved first: a thread must never be left unjoined by a growing vector.
        std::vector<std::thread> readers;
        std::vector<std::size_t> unstarted;
        readers.reserve(parts);
        unstarted.reserve(parts);
        for (std::size_t i = 0; i < parts; ++i) {
            // A thread that cannot start (no memory for its stack) costs only speed:
            // this thread reads its part.
            try {
                readers.emplace_back(read, i);
            } catch (const std::exception&) {
                unstarted.push_back(i);
            }
        }
        for (const std::size_t i : unstarted)
            read(i);
        for (std::thread& reader : readers)
            reader.join();
        input.seek_end();
        return !intake.failed();
    }

    Buffer buffer(std::max<std::size_t>(1, block));
    std::size_t begin = 0, end = 0;
    for (;;) {
        if (begin > 0) {
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        if (end == buffer.size()) buffer.grow();
        std::size_t got = 0;
        if (!input.read(buffer.data() + end, buffer.size() - end, got)) {
            intake.fail(platform::last_error(), true);
            return false;
        }
        if (got == 0) break;
        end += got;
        const char* stop = buffer.data() + end;
        const char* taken = take_lines(buffer.data(), stop, stop, intake);
        if (taken == nullptr) return false;
        begin = static_cast<std::size_t>(taken - buffer.data());
    }
    return !(end > begin && !intake.add_general(buffer.data() + begin, end - begin));
}

// First cell at or after `from` whose record sorts after `line`; cells only grow in
// table order, so a binary search finds it.
std::uint32_t cell_after(std::string_view line, std::uint32_t from) {
    char record[kRecordWithCr + 1];
    if (compare_table_lines(line, cell_line(kCells - 1, record)) > 0) return kCells;
    if (from < kCells && compare_table_lines(cell_line(from, record), line) > 0) return from;
    std::uint32_t low = from, high = kCells - 1;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (compare_table_lines(cell_line(mid, record), line) > 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

// The records of one row (one comment mark and time), key by key, each as often as
// it was counted, with the general lines that sort before them in between.
template <bool kCommented>
bool write_row(std::uint32_t row, const NoteCounts& counts, GeneralLines& general,
               std::string_view& line, bool& have_line, std::uint32_t& line_cell, Writer& out) {
    constexpr std::size_t kLength = kRecordWithCr + (kCommented ? 2 : 1);
    constexpr std::size_t kKey = kKeyFieldAt + (kCommented ? 1 : 0);
    char record[kRecordWithCr + 2];
    cell_line(row * kKeys, record);
    record[kLength - 1] = '\n';
    for (std::uint32_t k = 0; k < kKeys; ++k) {
        const std::uint32_t cell = row * kKeys + k;
        std::uint64_t n = counts.count(cell);
        if (n == 0) continue;
        while (have_line && line_cell <= cell) {
            if (!out.write_line(line)) return false;
            have_line = general.next(line);
            if (have_line) line_cell = cell_after(line, line_cell);
        }
        record[kKey] = static_cast<char>('0' + k / 100);
        record[kKey + 1] = static_cast<char>('0' + k / 10 % 10);
        record[kKey + 2] = static_cast<char>('0' + k % 10);
        while (n > 0) {
            char* at = out.room(kLength);
            if (at == nullptr) return false;
            const std::uint64_t lines = std::min<std::uint64_t>(n, out.space() / kLength);
            for (std::uint64_t i = 0; i < lines; ++i, at += kLength)
                std::memcpy(at, record, kLength);
            out.commit(static_cast<std::size_t>(lines * kLength));
            n -= lines;
        }
    }
    return true;
}

bool write_sorted(const NoteCounts& counts, GeneralLines& general, Writer& out, Fault& fault) {
    std::string_view line;
    bool have_line = general.next(line);
    std::uint32_t line_cell = have_line ? cell_after(line, 0) : kCells;
    if (counts.listing()) {
        const std::vector<std::uint32_t> cells = counts.sorted_list();
        char record[kRecordWithCr + 2];
        for (std::size_t i = 0; i < cells.size(); ++i) {
            while (have_line && line_cell <= cells[i]) {
                if (!out.write_line(line)) return false;
                have_line = general.next(line);
                if (have_line) line_cell = cell_after(line, line_cell);
            }
            if (i == 0 || cells[i] != cells[i - 1]) {
                const std::size_t length = cell_line(cells[i], record).size();
                record[length] = '\n';
            }
            const std::size_t length =
                cells[i] < kTimes * kKeys ? kRecordWithCr + 2 : kRecordWithCr + 1;
            if (!out.write(record, length)) return false;
        }
    }
    for (std::uint32_t word = 0; word < (kRows + 63) / 64; ++word) {
        for (std::uint64_t bits = counts.row_word(word); bits != 0; bits &= bits - 1) {
            const std::uint32_t row = word * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
            const bool ok =
                row < kTimes
                    ? write_row<true>(row, counts, general, line, have_line, line_cell, out)
                    : write_row<false>(row, counts, general, line, have_line, line_cell, out);
            if (!ok) return false;
        }
    }
    while (have_line) {
        if (!out.write_line(line)) return false;
        have_line = general.next(line);
    }
    return !fault.set() && out.flush();
}

}  // namespace

TableSortResult sort_table(platform::NativeHandle input_handle, const std::string& output_path,
                           const TableSortOptions& options) {
    // Borrowed: the caller keeps and closes its input.
    struct Borrowed {
        platform::File file;
        ~Borrowed() { file.release(); }
    } input{platform::File(input_handle)};
    Fault fault;
    platform::OutputFile table;
    if (!options.unnamed_temp) table.name_from_start();
    try {
        if (!table.open(output_path, platform::OutputFile::Mode::replace)) {
            fault.fail(table.error());
        } else {
            input.file.advise_sequential();
            NoteCounts counts;
            GeneralLines general(output_path, options, fault);
            Intake intake{counts, general, fault, {}};
            if (read_input(input.file, options.read_block_bytes, intake) && general.finish()) {
                Writer out(table.file(), fault);
                if (options.sync_output && options.early_writeback) out.start_writeback_early();
                write_sorted(counts, general, out, fault);
            }
        }
    } catch (const std::bad_alloc&) {
        fault.fail(ENOMEM);
    } catch (const std::system_error& error) {
        fault.fail(error.code().value());
    }
    if (!fault.set() && !table.commit(options.sync_output)) fault.fail(table.error());
    TableSortResult result;
    if (fault.set()) {
        table.discard();
        result.status_code = static_cast<int>(Status::cannot_write_file);
        result.error = fault.error;
        result.reading = fault.reading;
        try {
            result.message =
                fault.reading
                    ? cannot_read_message("(standard input)", platform::error_text(fault.error))
                    : cannot_write_message(output_path, platform::error_text(fault.error));
        } catch (const std::bad_alloc&) {
            result.message.clear();  // the caller says it without a string of its own
        }
    }
    return result;
}

}  // namespace veltrano
