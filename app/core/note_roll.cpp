/*
 * Collects the notes of a run into 384 rows, one for each pairing of a kind with a key, and
 * answers drawing and hover queries from a packed form of them. Notes wait in chunks until
 * finish_row() sorts them and merges them into the packed arrays, either once enough have gathered
 * or when finish() runs. Drawing, hit testing and the table records read the packed arrays alone,
 * so finish() has to come before them. Drawing and hit testing share two lookups: first_from() for
 * the next start and longest_before() for the earlier note that reaches furthest. The rest is zoom
 * and pan arithmetic and the text for axis and hover.
 */
#include "app/core/note_roll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "converter/count_text.h"
#include "converter/midi_names.h"
#include "converter/record_writer.h"
#include "table_order/table_order.h"

namespace veltrano {
namespace {

// The negated test sends NaN to 0 along with zero and negative times, and the upper bound keeps
// the cast within range. Fractions are cut off: 12.9 gives 12.
std::int32_t whole_ms(double ms) {
    if (!(ms > 0)) return 0;
    if (ms >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ms);
}

// Times before the left edge give -1. The cap at half the int range leaves callers room to add to
// the result. With first_ms 100 and 10 ms a column, 125 lies in column 2.
int column_of(double ms, double first_ms, double ms_per_column) {
    const double column = std::floor((ms - first_ms) / ms_per_column);
    if (column < 0) return -1;
    if (column > std::numeric_limits<int>::max() / 2) return std::numeric_limits<int>::max() / 2;
    return static_cast<int>(column);
}

// The last column a note ending (exclusively) at `end_ms` reaches.
int last_column_of(double end_ms, double first_ms, double ms_per_column) {
    // Because the end is exclusive, a note ending on a column's edge does not reach into that
    // column: at 10 ms a column from 0, an end of 20 gives 1 and an end of 21 gives 2.
    const double column = std::ceil((end_ms - first_ms) / ms_per_column) - 1;
    if (column < 0) return -1;
    if (column > std::numeric_limits<int>::max() / 2) return std::numeric_limits<int>::max() / 2;
    return static_cast<int>(column);
}

}  // namespace

void RollNotes::note(const FinishedNote& note) {
    const std::int32_t start = whole_ms(note.start_ms);
    // An end before the start is raised to the start, so the length below cannot be negative when
    // it is cast to unsigned.
    const std::int32_t end = std::max(start, whole_ms(note.end_ms));
    // Being left out outranks being commented when a note is both.
    const RollKind kind = note.left_out != LeftOut::no ? RollKind::left_out
                          : note.commented             ? RollKind::commented
                                                       : RollKind::plain;
    // The rows are made with the first note; an empty rows_ is how the queries recognise a roll
    // without notes.
    if (rows_.empty()) rows_.resize(kRows);
    // The mask keeps the key within 0 to 127, so the index cannot slip into the rows of the next
    // kind.
    Row& row = rows_[static_cast<std::size_t>(row_of(note.key & 0x7F, kind))];
    // Chunks of a fixed size: no copy while the row grows, little room unused, and those
    // a flush frees are the ones the next notes take.
    constexpr std::size_t kChunk = 32768;
    if (row.gathered.empty() || row.gathered.back().size() == kChunk) {
        row.gathered.emplace_back();
        row.gathered.back().reserve(kChunk);
    }
    const std::int64_t length = static_cast<std::int64_t>(end) - start;
    // The length starts as the marker for a long note. Lengths up to 65534 fit in the field; 65535
    // is the marker itself, so a note of exactly that length goes to the long list too.
    Gathered gathered{start, kLongLength, voice_of(note.chunk, note.channel)};
    if (length < kLongLength) {
        gathered.length = static_cast<std::uint16_t>(length);
    } else {
        row.gathered_long.push_back({row.gathered_count, end});
    }
    row.gathered.back().push_back(gathered);
    ++row.gathered_count;
    ++count_;
    // Gathered notes take more room than packed ones: a row packs them while the run goes
    // on, each time as many as it holds, so that the gathered never hold half the notes
    // and each note is packed a few times at most. Once finish() has run, notes wait for
    // the next.
    if (!row.settled && row.gathered_count >= std::max(kFlushNotes, row.size()))
        finish_row(row, true);
}

// Returns the index of the track and channel pair in voices_, adding the pair if it is new.
// Indices stay valid because entries are only appended until clear().
std::uint16_t RollNotes::voice_of(int track, int channel) {
    // A run hands the notes track by track: the voice before is the likely one.
    if (!voices_.empty() && voices_.back().track == track && voices_.back().channel == channel)
        return static_cast<std::uint16_t>(voices_.size() - 1);
    for (std::size_t i = voices_.size(); i-- > 0;) {
        if (voices_[i].track == track && voices_[i].channel == channel)
            return static_cast<std::uint16_t>(i);
    }
    // Indices 0 to 65534 are usable and 65535 means no voice. Once the table is full, notes of
    // further pairs are kept but lose their track and channel.
    if (voices_.size() >= kNoVoice) return kNoVoice;
    voices_.push_back({track, channel});
    return static_cast<std::uint16_t>(voices_.size() - 1);
}

// Dropping the rows drops their settled flags as well, so the notes of a next run are again packed
// while they gather.
void RollNotes::clear() {
    rows_ = {};
    voices_ = {};
    count_ = 0;
    last_end_ms_ = 0;
    lowest_key_ = highest_key_ = 0;
}

// May run again after more notes came: the last end and the key range are worked out afresh over
// the whole roll, and rows with nothing newly gathered are not packed again.
void RollNotes::finish() {
    if (rows_.empty()) return;
    last_end_ms_ = 0;
    // The range starts inverted so that the first row holding notes sets both ends.
    lowest_key_ = kKeyCount;
    highest_key_ = -1;
    for (int r = 0; r < kRows; ++r) {
        Row& row = rows_[static_cast<std::size_t>(r)];
        // On a row's first finish the packed notes were gathered earlier and go first among equal
        // starts; on later ones the newly gathered notes go first.
        if (row.gathered_count != 0) finish_row(row, !row.settled);
        row.settled = true;
        // A row without notes has no blocks, so back() below would be undefined.
        if (row.size() == 0) continue;
        // The last block's best end covers the whole row, so no note has to be looked at.
        const Block& last = row.blocks.back();
        last_end_ms_ = std::max(last_end_ms_, last.best_end_ms);
        // The remainder removes the kind: row 300 is 2 * 128 + 44, a left-out note of key 44.
        lowest_key_ = std::min(lowest_key_, r % kKeyCount);
        highest_key_ = std::max(highest_key_, r % kKeyCount);
    }
    if (highest_key_ < 0) lowest_key_ = highest_key_ = 0;
}

// Sorts the gathered notes, moves the packed ones aside and writes both back as one merged
// sequence with its blocks cut anew. While gathering, a row is packed at 16384 waiting notes, at
// 16384 again, then at 32768, since the threshold follows the packed size; that keeps the repeated
// merging cheap.
void RollNotes::finish_row(Row& row, bool packed_first) {
    // The gathered notes by start, in the order gathered among equals; the chunks go as
    // they are read.
    struct Note {
        std::int32_t start_ms;
        std::int32_t end_ms;
        std::uint16_t voice;
    };
    std::vector<Note> added;
    added.reserve(row.gathered_count);
    std::size_t long_at = 0;
    for (std::vector<Gathered>& chunk : row.gathered) {
        for (const Gathered& g : chunk) {
            std::int32_t end = g.start_ms + g.length;
            // The long ends are taken in sequence without checking their note number. This works
            // because the chunks are walked in the order note() filled them.
            if (g.length == kLongLength) end = row.gathered_long[long_at++].end_ms;
            added.push_back({g.start_ms, end, g.voice});
        }
        chunk = {};
    }
    row.gathered = {};
    row.gathered_long = {};
    row.gathered_count = 0;
    std::stable_sort(added.begin(), added.end(),
                     [](const Note& a, const Note& b) { return a.start_ms < b.start_ms; });

    // Merged with the notes packed before: after them among equal starts when they were
    // gathered before them (a pack while gathering), else before them (notes gathered
    // after a finish). The row is never held unpacked.
    Row old;
    // The swaps move the old arrays out without copying and leave the row empty for pack() to
    // fill.
    old.packed.swap(row.packed);
    old.voices.swap(row.voices);
    old.blocks.swap(row.blocks);
    old.long_ends.swap(row.long_ends);
    const std::size_t total = old.packed.size() + added.size();
    row.packed.reserve(total);
    row.voices.reserve(total);
    // This is the fewest blocks the notes can need; widely spaced starts cut blocks early and make
    // the vector grow.
    row.blocks.reserve(total / kBlockNotes + 1);
    row.long_ends.reserve(old.long_ends.size());
    // These run on across blocks without a reset, so a block's best speaks for the row from its
    // first note to that block's end. longest_before() depends on this.
    std::uint32_t best = 0;
    std::int32_t best_end = 0;
    // Must be called with starts that never go down; otherwise the offset from the block's base
    // would be negative and spoil the packed value.
    const auto pack = [&](std::int32_t start, std::int32_t end, std::uint16_t voice) {
        const auto i = static_cast<std::uint32_t>(row.packed.size());
        // A block closes after 32 notes or when the offset no longer fits 16 bits. With a base of
        // 1000, a start of 66535 still fits and 66536 opens a new block. The closing block takes
        // its best before the new note is counted.
        if (row.blocks.empty() || i - row.blocks.back().first == kBlockNotes ||
            start - row.blocks.back().base_ms > 0xFFFF) {
            if (!row.blocks.empty()) {
                row.blocks.back().best = best;
                row.blocks.back().best_end_ms = best_end;
            }
            row.blocks.push_back({start, i, 0, 0});
        }
        const std::int64_t length = static_cast<std::int64_t>(end) - start;
        // The offset goes in the upper half and the length in the lower: base 1000, start 1010 and
        // length 500 give 10 << 16 | 500.
        std::uint32_t packed = static_cast<std::uint32_t>(start - row.blocks.back().base_ms) << 16;
        if (length < kLongLength) {
            packed |= static_cast<std::uint32_t>(length);
        } else {
            packed |= kLongLength;
            row.long_ends.push_back({i, end});
        }
        row.packed.push_back(packed);
        row.voices.push_back(voice);
        // The strict comparison keeps the earliest of several notes with the same end.
        if (i == 0 || end > best_end) {
            best = i;
            best_end = end;
        }
    };
    std::uint32_t block = 0;
    std::size_t old_long = 0;
    std::size_t next = 0;
    for (std::uint32_t i = 0; i < old.size(); ++i) {
        // One step is enough, as no block is empty.
        if (block + 1 < old.blocks.size() && old.blocks[block + 1].first == i) ++block;
        const std::int32_t start = start_of(old, block, i);
        const std::uint32_t length = old.packed[i] & 0xFFFF;
        // Long ends lie in note order, so a running cursor replaces the search that end_of()
        // makes.
        const std::int32_t end = length != kLongLength ? start + static_cast<std::int32_t>(length)
                                                       : old.long_ends[old_long++].end_ms;
        for (; next < added.size() &&
               (packed_first ? added[next].start_ms < start : added[next].start_ms <= start);
             ++next)
            pack(added[next].start_ms, added[next].end_ms, added[next].voice);
        pack(start, end, old.voices[i]);
    }
    // Added notes starting after the last old one remain here, and so does the whole batch on a
    // row's first pack.
    for (; next < added.size(); ++next)
        pack(added[next].start_ms, added[next].end_ms, added[next].voice);
    // No later note closes the last block, so its best is written here.
    if (!row.blocks.empty()) {
        row.blocks.back().best = best;
        row.blocks.back().best_end_ms = best_end;
    }
    // The packed and voice arrays were reserved at their final count; these two were only
    // estimated and may hold spare room.
    row.blocks.shrink_to_fit();
    row.long_ends.shrink_to_fit();
}

// Finds the first block that begins after the note and steps back one. With blocks beginning at
// notes 0, 32 and 40, note 35 is in block 1. The row must hold notes, or the step back wraps.
std::uint32_t RollNotes::block_of(const Row& row, std::uint32_t note) {
    const auto after =
        std::upper_bound(row.blocks.begin(), row.blocks.end(), note,
                         [](std::uint32_t n, const Block& block) { return n < block.first; });
    return static_cast<std::uint32_t>(after - row.blocks.begin()) - 1;
}

// The block must be the one that holds the note, since the offset is relative to that block's
// base.
std::int32_t RollNotes::start_of(const Row& row, std::uint32_t block, std::uint32_t note) {
    return row.blocks[block].base_ms + static_cast<std::int32_t>(row.packed[note] >> 16);
}

std::int32_t RollNotes::end_of(const Row& row, std::uint32_t block, std::uint32_t note) {
    const std::uint32_t length = row.packed[note] & 0xFFFF;
    if (length != kLongLength)
        return start_of(row, block, note) + static_cast<std::int32_t>(length);
    // The list is sorted by note because pack() appends with rising indices. A marked length has
    // an entry there, so the result is used without a test for the end.
    const auto at = std::lower_bound(row.long_ends.begin(), row.long_ends.end(), note,
                                     [](const LongEnd& e, std::uint32_t n) { return e.note < n; });
    return at->end_ms;
}

RollNotes::Place RollNotes::first_from(const Row& row, double ms) {
    // The blocks from the first one starting at or after `ms`; the one before may hold
    // the answer.
    const auto from =
        std::lower_bound(row.blocks.begin(), row.blocks.end(), ms,
                         [](const Block& block, double at) { return block.base_ms < at; });
    const auto next_block = static_cast<std::uint32_t>(from - row.blocks.begin());
    const std::uint32_t next = from == row.blocks.end() ? row.size() : from->first;
    // With no block starting before `ms`, the first note is the answer; an empty row also leaves
    // here, with note 0 and block 0.
    if (next_block == 0) return {next, next_block};
    const std::uint32_t block = next_block - 1;
    // This block starts before `ms` but may run past it. With blocks starting at 0 and 5000 and
    // `ms` 300, the answer may still be in the first; the scan covers at most 32 notes.
    for (std::uint32_t i = row.blocks[block].first; i < next; ++i) {
        if (start_of(row, block, i) >= ms) return {i, block};
    }
    return {next, next_block};
}

// Joins the stored best of the blocks fully before `at` with a scan of the partial one. In full
// blocks of 32, a place at note 70 takes the best of notes 0 to 63 from block 1 and scans 64 to
// 69. `end_ms` is left untouched when the result is kNone.
std::uint32_t RollNotes::longest_before(const Row& row, Place at, std::int32_t& end_ms) {
    if (at.note == 0) return kNone;
    // The block of the note before `at`.
    const std::uint32_t block =
        at.block == row.blocks.size() || at.note == row.blocks[at.block].first ? at.block - 1
                                                                               : at.block;
    std::uint32_t best = kNone;
    if (block > 0) {
        best = row.blocks[block - 1].best;
        end_ms = row.blocks[block - 1].best_end_ms;
    }
    for (std::uint32_t i = row.blocks[block].first; i < at.note; ++i) {
        const std::int32_t end = end_of(row, block, i);
        // Without a stored best, `end_ms` still holds the caller's value, so the first note is
        // taken without comparing.
        if (best == kNone || end > end_ms) {
            best = i;
            end_ms = end;
        }
    }
    return best;
}

// Counts notes still gathered as well as packed ones, so a left-out note shows here even before
// finish().
bool RollNotes::has_left_out() const {
    if (rows_.empty()) return false;
    for (int key = 0; key < kKeyCount; ++key) {
        const Row& row = rows_[static_cast<std::size_t>(row_of(key, RollKind::left_out))];
        if (row.size() + row.gathered_count != 0) return true;
    }
    return false;
}

std::size_t RollNotes::bytes() const {
    // Capacities are added up rather than sizes, so reserved but unfilled room counts too.
    std::size_t total = voices_.capacity() * sizeof(Voice) + rows_.capacity() * sizeof(Row);
    for (const Row& row : rows_) {
        total += row.packed.capacity() * sizeof(std::uint32_t) +
                 row.voices.capacity() * sizeof(std::uint16_t) +
                 row.blocks.capacity() * sizeof(Block) +
                 row.long_ends.capacity() * sizeof(LongEnd) +
                 row.gathered_long.capacity() * sizeof(LongEnd);
        for (const std::vector<Gathered>& chunk : row.gathered)
            total += chunk.capacity() * sizeof(Gathered);
    }
    return total;
}

// Bits are added to what `cells` holds and nothing is cleared, so the caller supplies zeroed cells
// for a fresh row. A cell with both a plain and a left-out note ends up as 1 | 4 = 5.
void RollNotes::fill_row(int key, double first_ms, double ms_per_column, int columns,
                         std::uint8_t* cells) const {
    // The negated comparison also turns away a NaN scale, which would otherwise reach the
    // divisions.
    if (rows_.empty() || key < 0 || key >= kKeyCount || columns <= 0 || !(ms_per_column > 0))
        return;
    fill_group(row_of(key, RollKind::plain), kCellPlain, first_ms, ms_per_column, columns, cells);
    fill_group(row_of(key, RollKind::commented), kCellCommented, first_ms, ms_per_column, columns,
               cells);
    fill_group(row_of(key, RollKind::left_out), kCellLeftOut, first_ms, ms_per_column, columns,
               cells);
}

void RollNotes::fill_group(int r, std::uint8_t bit, double first_ms, double ms_per_column,
                           int columns, std::uint8_t* cells) const {
    const Row& row = rows_[static_cast<std::size_t>(r)];
    if (row.size() == 0) return;
    const double last_ms = first_ms + columns * ms_per_column;
    // Clips to the cells, so notes reaching beyond either edge can be passed as they are.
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
        // This is the left edge of the first column not yet done. At 10 ms a column, a note from 5
        // to 38 fills columns 0 to 3; the next step asks at 40, where a note from 35 to 60 is
        // found as held and fills 4 and 5.
        const double next_ms = first_ms + (covered + 1) * ms_per_column;
        const Place at = first_from(row, next_ms);
        std::int32_t held_end = 0;
        // If the earlier note that reaches furthest has ended by now, so have the other earlier
        // ones; one lookup settles it.
        if (longest_before(row, at, held_end) != kNone) {
            if (held_end > next_ms) {
                const int to = last_column_of(held_end, first_ms, ms_per_column);
                mark(covered + 1, to);
                // Moves on by at least one column even if rounding puts the note's last column
                // behind, so the loop cannot stall.
                covered = std::max(covered + 1, to);
                continue;
            }
        }
        if (at.note == row.size()) break;
        const std::int32_t start = start_of(row, at.block, at.note);
        if (start >= last_ms) break;
        // Rounding may put a start that is past `covered` back into it.
        const int column = std::max(covered + 1, column_of(start, first_ms, ms_per_column));
        // The start column is the least a note gets. At 10 ms a column, a note starting and ending
        // at 20 has last column 1 but start column 2, and still marks column 2.
        const int to = std::max(
            column, last_column_of(end_of(row, at.block, at.note), first_ms, ms_per_column));
        mark(column, to);
        covered = std::max(column, to);
    }
}

// The search stops at the first kind that has a hit; `found` is not written when none has.
bool RollNotes::find(int key, double from_ms, double to_ms, RollNote& found) const {
    if (rows_.empty() || key < 0 || key >= kKeyCount) return false;
    return find_in(row_of(key, RollKind::plain), from_ms, to_ms, found) ||
           find_in(row_of(key, RollKind::commented), from_ms, to_ms, found) ||
           find_in(row_of(key, RollKind::left_out), from_ms, to_ms, found);
}

bool RollNotes::find_in(int r, double from_ms, double to_ms, RollNote& found) const {
    const Row& row = rows_[static_cast<std::size_t>(r)];
    if (row.size() == 0) return false;
    const Place at = first_from(row, from_ms);
    std::uint32_t hit = kNone;
    // The first start at or after `from_ms` counts only if it lies before the exclusive `to_ms`.
    if (at.note != row.size() && start_of(row, at.block, at.note) < to_ms) {
        hit = at.note;
    } else {
        std::int32_t held_end = 0;
        const std::uint32_t held = longest_before(row, at, held_end);
        // An end equal to `from_ms` does not count, as ends are exclusive.
        if (held != kNone && held_end > from_ms) hit = held;
    }
    if (hit == kNone) return false;
    const std::uint32_t block = block_of(row, hit);
    // The assignment resets the track to -1 and the channel to 0, which stay if the note has no
    // voice number. Kind and key come back out of the row index by division and remainder.
    found = {start_of(row, block, hit), end_of(row, block, hit), r % kKeyCount,
             static_cast<RollKind>(r / kKeyCount)};
    const std::uint16_t voice = row.voices[hit];
    if (voice != kNoVoice) {
        found.track = voices_[voice].track;
        found.channel = voices_[voice].channel;
    }
    return true;
}

std::vector<TableRecord> RollNotes::table_records() const {
    std::vector<TableRecord> records;
    if (rows_.empty()) return records;
    // Plain is kind 0, so its rows are the first 128 and the key alone is the index.
    std::size_t count = 0;
    for (int key = 0; key < kKeyCount; ++key)
        count += rows_[static_cast<std::size_t>(key)].size();
    records.reserve(count);
    for (int key = 0; key < kKeyCount; ++key) {
        const Row& row = rows_[static_cast<std::size_t>(row_of(key, RollKind::plain))];
        for (std::uint32_t b = 0; b < row.blocks.size(); ++b) {
            const std::uint32_t to =
                b + 1 < row.blocks.size() ? row.blocks[b + 1].first : row.size();
            for (std::uint32_t i = row.blocks[b].first; i < to; ++i) {
                char field[5];
                // The time is written by the record writer's formatter and read back from the five
                // digits, so it carries the same rounding and wrap as the record: the digits 01250
                // become 1250.
                format_time_field(start_of(row, b, i), field);
                std::int32_t tens = 0;
                for (char digit : field)
                    tens = tens * 10 + (digit - '0');
                records.push_back({tens, key});
            }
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

// A width below 1 becomes 1 to avoid dividing by zero, and a piece under a second is shown as a
// full second: an end of 0 over 500 pixels gives 2 ms a pixel.
RollView RollView::whole(std::int64_t end_ms, int width) {
    RollView view;
    view.width = std::max(width, 1);
    view.ms_per_pixel = static_cast<double>(std::max<std::int64_t>(end_ms, 1000)) / view.width;
    view.whole_ms_per_pixel = view.ms_per_pixel;
    return view;
}

// The time under `x` is read before the scale changes, and the left edge is then solved for it.
// From a left edge of 0 at 100 ms a pixel, factor 0.5 at x 200 keeps 20000 ms there by moving the
// edge to 10000. keep_inside() may still shift it at the ends.
void RollView::zoom(double factor, int x) {
    const double at_ms = time_at(x);
    // In to 20 pixels a millisecond, out to the whole piece.
    ms_per_pixel =
        std::clamp(ms_per_pixel * factor, std::min(0.05, whole_ms_per_pixel), whole_ms_per_pixel);
    first_ms = at_ms - x * ms_per_pixel;
    keep_inside();
}

// Moving the content right uncovers earlier time: 10 pixels at 50 ms a pixel take 500 ms off the
// left edge.
void RollView::pan(int dx) {
    first_ms -= dx * ms_per_pixel;
    keep_inside();
}

// The furthest left edge is the whole span less the visible one: at 50 of 100 ms a pixel and 600
// pixels, 30000 ms. It must run after each change of edge or scale.
void RollView::keep_inside() {
    const double last_first = (whole_ms_per_pixel - ms_per_pixel) * width;
    first_ms = std::clamp(first_ms, 0.0, std::max(0.0, last_first));
}

// Tries 10, 20, 50, 100 and so on until a step is wide enough: 12 ms a pixel and 80 pixels want
// 960 ms and get 1000.
std::int64_t axis_step_ms(double ms_per_pixel, int min_pixels) {
    const double wanted = ms_per_pixel * min_pixels;
    for (std::int64_t decade = 10;; decade *= 10) {
        for (std::int64_t multiple : {1, 2, 5}) {
            if (static_cast<double>(decade * multiple) >= wanted) return decade * multiple;
        }
        // Stops while the next products still fit 64 bits, so a huge or NaN scale ends the loop as
        // well.
        if (decade > std::numeric_limits<std::int64_t>::max() / 100) return decade;
    }
}

std::string hover_text(const RollNote& note, const std::string& track_name) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f s", note.start_ms / 1000.0);
    std::string text =
        std::string(time) + ", " + key_name(note.key) + " (" + std::to_string(note.key) + ")";
    // A track of -1 marks a note without a voice, for which track and channel are both omitted.
    if (note.track >= 0) {
        text += ", track " + std::to_string(note.track);
        if (!track_name.empty()) text += " \"" + track_name + "\"";
        text += ", ch " + std::to_string(note.channel);
    }
    const char* kind = note.kind == RollKind::plain ? "plain record"
                       : note.kind == RollKind::commented
                           ? "commented record: the device leaves it out"
                           : "left out: not in the table";
    return text + "\n" + kind;
}

std::string axis_label(std::int64_t ms) {
    char text[32];
    if (ms < 60000) {
        // As many decimals as the step needs, none trailing: "0.05s", "12.5s", "30s".
        std::snprintf(text, sizeof text, "%.3f",
                      static_cast<double>(std::max<std::int64_t>(ms, 0)) / 1000);
        std::string label = text;
        // Three decimals are always printed, so the point stops the stripping before it reaches
        // whole digits: "30.000" becomes "30." and then "30", and 0 ends as "0s".
        while (label.back() == '0')
            label.pop_back();
        if (label.back() == '.') label.pop_back();
        return label + "s";
    }
    // Fractions of a second are dropped from here on: 1000500 ms reads "16:40".
    const long long seconds = ms / 1000;
    if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    }
    return text;
}

std::string minutes_text(double ms) {
    return clock_text(ms);
}

}  // namespace veltrano
