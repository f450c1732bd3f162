/*
 * Splits the input into lines and hands them to the shared Intake. A regular file is cut into byte
 * ranges, each read at its own offsets into its own buffer, so the threads share only the Intake;
 * other input goes through one buffer in this thread. In both cases an unfinished line is moved to
 * the front of the buffer and completed by the next read. The first fault is kept in the Intake,
 * where the other readers find it before their next read.
 */
#include "sorter/table_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace veltrano::table_sort {

namespace {

// Upper bound on the readers, whatever the caller allows.
constexpr std::uint64_t kMaxReaders = 8;

// The table order's intake of lines, with the general lines under the lock.
struct Lines {
    Intake& intake;
    bool record(std::uint32_t cell) { return intake.record(cell); }
    bool general(const char* data, std::size_t n) { return intake.general_line(data, n); }
};

// Returns where the untaken rest begins, which the callers keep for the next read; they end on
// nullptr. Lines may run past `limit` up to `stop`, but must start before `limit`.
const char* take_lines(const char* p, const char* stop, const char* limit, Intake& intake) {
    Lines lines{intake};
    return table_order::take_lines(p, stop, limit, lines);
}

// The lines that start in [from, to) of a file read with pread; a line that starts
// before `from` belongs to the part before. `to` past the end reads to the end.
void read_part(const platform::File& file, std::uint64_t from, std::uint64_t to,
               bool after_line_start, std::size_t window, Intake& intake) {
    Buffer buffer(window);
    // Starting one byte early tells whether `from` begins a line.
    std::uint64_t next = after_line_start ? from : from - 1;
    // buffer_at + begin is the file offset of the first byte not yet taken; the tests against `to`
    // rely on it.
    std::uint64_t buffer_at = next;  // file offset of buffer[0]
    // With from = 100 reading starts at 99. A newline at 99 makes the line at 100 ours; if the
    // first newline is at 120, our first line starts at 121.
    bool skipping = !after_line_start;
    std::size_t begin = 0, end = 0;
    for (;;) {
        if (begin > 0) {
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            buffer_at += begin;
            end -= begin;
            begin = 0;
        }
        // A line that fills the buffer needs more room; a read of zero bytes would look like the
        // end of the file.
        if (end == buffer.size()) buffer.grow();
        if (intake.stopped()) return;
        std::size_t got = 0;
        if (!file.read_at(next, buffer.data() + end, buffer.size() - end, got))
            return intake.fail(platform::last_error(), true);
        const bool at_end = got == 0;
        end += got;
        next += got;
        if (skipping) {
            const char* line_end = static_cast<const char*>(std::memchr(buffer.data(), '\n', end));
            if (line_end == nullptr) {
                // Still inside the line of an earlier part: all of it is dropped, so a long line
                // does not make the buffer grow.
                begin = end;
                if (at_end) return;
                continue;
            }
            begin = static_cast<std::size_t>(line_end + 1 - buffer.data());
            skipping = false;
        }
        if (buffer_at + begin >= to) return;
        // A line that starts before `to` is ours even when it ends after it. With buffer_at 0, to
        // 100 and end 150, a line starting at 99 is taken whole and one starting at 100 is left to
        // the next part.
        const std::size_t limit =
            static_cast<std::size_t>(std::min<std::uint64_t>(end, to - buffer_at));
        const char* taken =
            take_lines(buffer.data() + begin, buffer.data() + end, buffer.data() + limit, intake);
        if (taken == nullptr) return;
        begin = static_cast<std::size_t>(taken - buffer.data());
        // Otherwise the rest starts before `to`, and reading goes on past `to` until that line is
        // complete.
        if (buffer_at + begin >= to) return;
        if (at_end) {
            // A last line without a newline is handed over as a general line.
            if (end > begin) intake.general_line(buffer.data() + begin, end - begin);
            return;
        }
    }
}

}  // namespace

bool read_input(const platform::File& input, std::size_t block, std::size_t max_readers,
                Intake& intake) {
    platform::FileInfo info;
    std::uint64_t start = 0;
    // Reading starts at the current position, not at offset 0.
    if (input.info(info) && info.kind == platform::FileKind::regular && input.position(start)) {
        const std::uint64_t from = start;
        const std::uint64_t size = info.size_bytes;
        const std::uint64_t bytes = size > from ? size - from : 0;
        // hardware_concurrency() may return 0 when the number is not known.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // Each reader should have at least about one block to read: 3 blocks of input give at most
        // 3 parts, and less than one block gives a single part.
        const std::size_t parts = static_cast<std::size_t>(std::min<std::uint64_t>(
            {std::min<std::uint64_t>(kMaxReaders, std::max<std::size_t>(1, max_readers)), cores,
             std::max<std::uint64_t>(1, bytes / block)}));
        if (parts == 1) {
            read_part(input, from, UINT64_MAX, true, std::max<std::size_t>(1, block / 2), intake);
            // Reading at offsets leaves the file position alone, so it is moved to the end as a
            // plain read would have done.
            input.seek_end();
            return !intake.failed();
        }
        if (!intake.counts.start_table()) {
            intake.fail(ENOMEM, false);
            return false;
        }
        // Out of memory in a reader fails the sort; it never ends the program.
        const auto read = [=, &input, &intake](std::size_t i) noexcept {
            // A part's end is computed exactly like the next one's start, so no byte is lost or
            // read twice: 10 bytes in 3 parts split at 3 and 6. The last part has no bound and
            // reads to the actual end.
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
                // Within the reserved capacity, so this does not allocate while memory may be
                // short.
                unstarted.push_back(i);
            }
        }
        // Done before joining, so these parts are read while the started threads work.
        for (const std::size_t i : unstarted)
            read(i);
        // The threads use `input` and `intake` by reference, and the result is complete only once
        // all have ended.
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
        if (intake.stopped()) return false;
        std::size_t got = 0;
        if (!input.read(buffer.data() + end, buffer.size() - end, got)) {
            intake.fail(platform::last_error(), true);
            return false;
        }
        if (got == 0) break;
        end += got;
        const char* stop = buffer.data() + end;
        // With one stream there is no next part, so the limit is the end of the data.
        const char* taken = take_lines(buffer.data(), stop, stop, intake);
        if (taken == nullptr) return false;
        begin = static_cast<std::size_t>(taken - buffer.data());
    }
    // True for empty input or when nothing is left over; an unended last line must still be
    // accepted by the Intake.
    return !(end > begin && !intake.general_line(buffer.data() + begin, end - begin));
}

}  // namespace veltrano::table_sort
