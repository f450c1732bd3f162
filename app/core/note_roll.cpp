#include "app/core/note_roll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "converter/count_text.h"
#include "converter/record_writer.h"
#include "table_order/table_order.h"

namespace veltrano {
namespace {

std::int32_t whole_ms(double ms) {
    if (!(ms > 0)) return 0;
    if (ms >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ms);
}

int column_of(double ms, double first_ms, double ms_per_column) {
    const double column = std::floor((ms - first_ms) / ms_per_column);
    if (column < 0) return -1;
    if (column > std::numeric_limits<int>::max() / 2) return std::numeric_limits<int>::max() / 2;
    return static_cast<int>(column);
}

// The last column a note ending (exclusively) at `end_ms` reaches.
int last_column_of(double end_ms, double first_ms, double ms_per_column) {
    const double column = std::ceil((end_ms - first_ms) / ms_per_column) - 1;
    if (column < 0) return -1;
    if (column > std::numeric_limits<int>::max() / 2) return std::numeric_limits<int>::max() / 2;
    return static_cast<int>(column);
}

}  // namespace

void RollNotes::note(const FinishedNote& note) {
    const std::int32_t start = whole_ms(note.start_ms);
    const RollKind kind = note.left_out != LeftOut::no ? RollKind::left_out
                          : note.commented             ? RollKind::commented
                                                       : RollKind::plain;
    pending_.push_back({start, std::max(start, whole_ms(note.end_ms)),
                        static_cast<std::uint8_t>(note.key & 0x7F), kind});
}

void RollNotes::clear() {
    pending_ = {};
    spans_ = {};
    reach_ = {};
    row_begin_.fill(0);
    last_end_ms_ = 0;
    lowest_key_ = highest_key_ = 0;
}

void RollNotes::finish() {
    if (pending_.empty()) return;
    // Counting sort into rows, then each row by start: no second array of 12-byte notes.
    std::array<std::uint32_t, kRows + 1> count{};
    std::vector<PendingNote> pending;
    pending.swap(pending_);
    std::vector<Span> old_spans;
    old_spans.swap(spans_);
    // Notes of an earlier finish join the new ones.
    for (int row = 0; row < kRows; ++row) {
        for (std::uint32_t i = row_begin_[row]; i < row_begin_[row + 1]; ++i) {
            pending.push_back({old_spans[i].start_ms, old_spans[i].end_ms,
                               static_cast<std::uint8_t>(row % kKeyCount),
                               static_cast<RollKind>(row / kKeyCount)});
        }
    }
    old_spans = {};
    for (const PendingNote& n : pending)
        ++count[row_of(n.key, n.kind) + 1];
    for (int row = 0; row < kRows; ++row)
        count[row + 1] += count[row];
    row_begin_ = count;
    spans_.resize(pending.size());
    for (const PendingNote& n : pending)
        spans_[count[row_of(n.key, n.kind)]++] = {n.start_ms, n.end_ms};
    pending = {};

    reach_.resize(spans_.size());
    last_end_ms_ = 0;
    lowest_key_ = kKeyCount;
    highest_key_ = -1;
    for (int row = 0; row < kRows; ++row) {
        const std::uint32_t begin = row_begin_[row];
        const std::uint32_t end = row_begin_[row + 1];
        if (begin == end) continue;
        std::stable_sort(spans_.begin() + begin, spans_.begin() + end,
                         [](const Span& a, const Span& b) { return a.start_ms < b.start_ms; });
        std::uint32_t longest = begin;
        for (std::uint32_t i = begin; i < end; ++i) {
            if (spans_[i].end_ms > spans_[longest].end_ms) longest = i;
            reach_[i] = longest;
        }
        last_end_ms_ = std::max(last_end_ms_, spans_[longest].end_ms);
        lowest_key_ = std::min(lowest_key_, row % kKeyCount);
        highest_key_ = std::max(highest_key_, row % kKeyCount);
    }
}

void RollNotes::fill_row(int key, double first_ms, double ms_per_column, int columns,
                         std::uint8_t* cells) const {
    if (key < 0 || key >= kKeyCount || columns <= 0 || !(ms_per_column > 0)) return;
    fill_group(row_of(key, RollKind::plain), kCellPlain, first_ms, ms_per_column, columns, cells);
    fill_group(row_of(key, RollKind::commented), kCellCommented, first_ms, ms_per_column, columns,
               cells);
    fill_group(row_of(key, RollKind::left_out), kCellLeftOut, first_ms, ms_per_column, columns,
               cells);
}

void RollNotes::fill_group(int row, std::uint8_t bit, double first_ms, double ms_per_column,
                           int columns, std::uint8_t* cells) const {
    const auto begin = spans_.begin() + row_begin_[row];
    const auto end = spans_.begin() + row_begin_[row + 1];
    if (begin == end) return;
    const double last_ms = first_ms + columns * ms_per_column;
    auto mark = [&](int from, int to) {
        from = std::max(from, 0);
        to = std::min(to, columns - 1);
        for (int c = from; c <= to; ++c)
            cells[c] |= bit;
    };
    // Columns up to `covered` are done. Every step either extends the covered stretch
    // through a note held from earlier or jumps to the next start, so the steps are at
    // most twice the columns.
    int covered = -1;
    while (covered < columns - 1) {
        const double next_ms = first_ms + (covered + 1) * ms_per_column;
        const auto at = std::lower_bound(begin, end, next_ms,
                                         [](const Span& s, double ms) { return s.start_ms < ms; });
        if (at != begin) {
            const Span& held = spans_[reach_[static_cast<std::size_t>(at - spans_.begin()) - 1]];
            if (held.end_ms > next_ms) {
                const int to = last_column_of(held.end_ms, first_ms, ms_per_column);
                mark(covered + 1, to);
                covered = std::max(covered + 1, to);
                continue;
            }
        }
        if (at == end || at->start_ms >= last_ms) break;
        // Rounding may put a start that is past `covered` back into it.
        const int column = std::max(covered + 1, column_of(at->start_ms, first_ms, ms_per_column));
        const int to = std::max(column, last_column_of(at->end_ms, first_ms, ms_per_column));
        mark(column, to);
        covered = std::max(column, to);
    }
}

bool RollNotes::find(int key, double from_ms, double to_ms, RollNote& found) const {
    if (key < 0 || key >= kKeyCount) return false;
    return find_in(row_of(key, RollKind::plain), from_ms, to_ms, found) ||
           find_in(row_of(key, RollKind::commented), from_ms, to_ms, found) ||
           find_in(row_of(key, RollKind::left_out), from_ms, to_ms, found);
}

bool RollNotes::find_in(int row, double from_ms, double to_ms, RollNote& found) const {
    const auto begin = spans_.begin() + row_begin_[row];
    const auto end = spans_.begin() + row_begin_[row + 1];
    const auto at = std::lower_bound(begin, end, from_ms,
                                     [](const Span& s, double ms) { return s.start_ms < ms; });
    const Span* hit = nullptr;
    if (at != end && at->start_ms < to_ms) {
        hit = &*at;
    } else if (at != begin) {
        const Span& held = spans_[reach_[static_cast<std::size_t>(at - spans_.begin()) - 1]];
        if (held.end_ms > from_ms) hit = &held;
    }
    if (hit == nullptr) return false;
    found = {hit->start_ms, hit->end_ms, row % kKeyCount, static_cast<RollKind>(row / kKeyCount)};
    return true;
}

std::vector<TableRecord> RollNotes::table_records() const {
    std::vector<TableRecord> records;
    records.reserve(row_begin_[kKeyCount]);
    for (int key = 0; key < kKeyCount; ++key) {
        for (std::uint32_t i = row_begin_[key]; i < row_begin_[key + 1]; ++i) {
            char field[5];
            format_time_field(spans_[i].start_ms, field);
            std::int32_t tens = 0;
            for (char digit : field)
                tens = tens * 10 + (digit - '0');
            records.push_back({tens, key});
        }
    }
    // In the table's order, whose cells the table order numbers.
    const auto cell = [](const TableRecord& r) {
        return table_order::cell_of(false, static_cast<std::uint32_t>(r.time_field),
                                    static_cast<std::uint32_t>(r.key));
    };
    std::sort(records.begin(), records.end(),
              [&cell](const TableRecord& a, const TableRecord& b) { return cell(a) < cell(b); });
    return records;
}

RollView RollView::whole(std::int64_t end_ms, int width) {
    RollView view;
    view.width = std::max(width, 1);
    view.ms_per_pixel = static_cast<double>(std::max<std::int64_t>(end_ms, 1000)) / view.width;
    view.whole_ms_per_pixel = view.ms_per_pixel;
    return view;
}

void RollView::zoom(double factor, int x) {
    const double at_ms = time_at(x);
    // In to 20 pixels a millisecond, out to the whole piece.
    ms_per_pixel =
        std::clamp(ms_per_pixel * factor, std::min(0.05, whole_ms_per_pixel), whole_ms_per_pixel);
    first_ms = at_ms - x * ms_per_pixel;
    keep_inside();
}

void RollView::pan(int dx) {
    first_ms -= dx * ms_per_pixel;
    keep_inside();
}

void RollView::keep_inside() {
    const double last_first = (whole_ms_per_pixel - ms_per_pixel) * width;
    first_ms = std::clamp(first_ms, 0.0, std::max(0.0, last_first));
}

std::int64_t axis_step_ms(double ms_per_pixel, int min_pixels) {
    const double wanted = ms_per_pixel * min_pixels;
    for (std::int64_t decade = 10;; decade *= 10) {
        for (std::int64_t multiple : {1, 2, 5}) {
            if (static_cast<double>(decade * multiple) >= wanted) return decade * multiple;
        }
        if (decade > std::numeric_limits<std::int64_t>::max() / 100) return decade;
    }
}

std::string minutes_text(double ms) {
    return clock_text(ms);
}

}  // namespace veltrano
