// A run over the notes that a choice takes. Under top voice a note's comment mark
// depends on notes that end after it, so no record can be written before the file's
// end: the run reads the file once and keeps its notes as 32 bits each in a spill
// (note_spill.h), then writes them; or, with no spill or for a consumer that wants
// every note whole, reads the file twice, first for the table alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "converter/event_decoder.h"
#include "converter/note_filter.h"
#include "converter/note_spill.h"

namespace veltrano {

// Collects the top voice's table: the chosen notes in the order a run writes them.
class TopVoiceScan : public DecoderConsumer {
  public:
    explicit TopVoiceScan(TopVoiceTable& table) : table_(table) {}
    bool note(double start_ms, int key, bool) {
        table_.add(table_.field(start_ms), key, written_++);
        return true;
    }

  private:
    TopVoiceTable& table_;
    std::int64_t written_ = 0;
};

// Top voice's two halves share the run's one progress bar: reading the file fills its
// first half, writing the records the second. After a cancel in the first half the
// second ends at its first load, as a run cancelled there, without asking again.
class PassObserver final : public RunObserver {
  public:
    PassObserver(RunObserver& run, bool second, bool cancelled = false)
        : run_(run), second_(second), cancelled_(cancelled) {}
    void set_progress_maximum(float maximum) override {
        maximum_ = maximum;
        if (!second_) run_.set_progress_maximum(maximum);
    }
    // The loads' values run from 1 to the file length + 1, below the maximum.
    void set_progress_value(float value) override {
        run_.set_progress_value(second_ ? (maximum_ + value) / 2 : value / 2);
    }
    bool cancel_requested() override { return cancelled_ || run_.cancel_requested(); }
    float maximum() const { return maximum_; }

  private:
    RunObserver& run_;
    bool second_;
    bool cancelled_;
    float maximum_ = 0;
};

// What a run had counted before the first note of a block: a cancel between two
// blocks ends the run with the figures of a run cancelled there.
struct KeptBlockHead {
    std::int64_t left_out;
    double last_start_ms;
};

// The chosen notes of a top-voice run as it reads them, kept in order: each its field
// above its written key, in blocks that go to the spill when full. The last block
// stays here unless an earlier one went out.
class KeptNotes {
  public:
    static constexpr int kKeyBits = 7;
    // Fields that fit beside the key; only a file with millions of distinct fields
    // that are not five digits could reach it.
    static constexpr std::uint32_t kFieldLimit = std::uint32_t{1} << (32 - kKeyBits);

    explicit KeptNotes(NoteSpill& spill)
        : spill_(spill),
          block_notes_(spill.block_notes()),
          block_(new (std::nothrow) std::uint32_t[kHeadWords + block_notes_]()),
          used_(block_notes_) {}
    // False when the block's memory was refused.
    bool ready() const { return block_ != nullptr; }

    // Of the notes given, the first that was not kept: all from there on are read
    // again from the file.
    std::int64_t kept() const { return kept_; }

    [[gnu::always_inline]] void add(std::uint32_t field, int key, const NoteFilter& filter,
                                    double last_start_ms) {
        if (__builtin_expect(used_ == block_notes_, 0) && !next_block(filter, last_start_ms))
            return;
        if (__builtin_expect(field >= kFieldLimit, 0)) {
            stop_keeping();
            return;
        }
        block_[kHeadWords + used_++] = field << kKeyBits | static_cast<std::uint32_t>(key);
        ++kept_;
    }

    // After the last add: the blocks are read back from the first. False when the
    // spill cannot give them back.
    bool start_reading() {
        read_block_ = 0;
        blocks_ = static_cast<std::size_t>((kept_ + block_notes_ - 1) / block_notes_);
        if (spilled_ == 0) return true;
        if (kept_ > 0 && spilled_ < blocks_ && !spill_block()) return false;
        return spill_.rewind();
    }
    // The next block's head and notes; false at the end or when the spill fails.
    bool next(KeptBlockHead& head, const std::uint32_t*& notes, std::size_t& count) {
        if (read_block_ == blocks_) return false;
        if (spilled_ > 0 && !spill_.read(block_.get(), (kHeadWords + block_notes_) * 4))
            return false;
        const std::int64_t first = static_cast<std::int64_t>(read_block_ * block_notes_);
        count = static_cast<std::size_t>(
            std::min<std::int64_t>(kept_ - first, static_cast<std::int64_t>(block_notes_)));
        std::memcpy(&head, block_.get(), sizeof head);
        notes = block_.get() + kHeadWords;
        ++read_block_;
        return true;
    }

  private:
    static constexpr std::size_t kHeadWords = sizeof(KeptBlockHead) / 4;
    static_assert(sizeof(KeptBlockHead) % 4 == 0);

    // A full block goes to the spill, and a new one starts.
    bool next_block(const NoteFilter& filter, double last_start_ms) {
        if (!keeping_) return false;
        if (kept_ > 0 && !spill_block()) {
            stop_keeping();
            return false;
        }
        const KeptBlockHead head{filter.left_out(), last_start_ms};
        std::memcpy(block_.get(), &head, sizeof head);
        used_ = 0;
        return true;
    }
    // Whole blocks: the last one's unused notes go out too, read back but not used.
    bool spill_block() {
        if (!spill_.write(block_.get(), (kHeadWords + block_notes_) * 4)) return false;
        ++spilled_;
        return true;
    }
    void stop_keeping() {
        keeping_ = false;
        // Only whole blocks in the spill can be read back; the rest is read again.
        kept_ = static_cast<std::int64_t>(spilled_ * block_notes_);
        used_ = block_notes_;
    }

    NoteSpill& spill_;
    std::size_t block_notes_;
    std::unique_ptr<std::uint32_t[]> block_;
    std::size_t used_;
    std::int64_t kept_ = 0;
    bool keeping_ = true;
    std::size_t spilled_ = 0;
    std::size_t blocks_ = 0;
    std::size_t read_block_ = 0;
};

// The first reading of a top-voice run: the table and the kept notes.
class TopVoiceKeeper : public DecoderConsumer {
  public:
    TopVoiceKeeper(TopVoiceTable& table, KeptNotes& kept, const NoteFilter& filter)
        : table_(table), kept_(kept), filter_(filter) {}
    [[gnu::always_inline]] bool note(double start_ms, int key, bool) {
        const std::uint32_t field = table_.field(start_ms);
        table_.add(field, key, written_++);
        kept_.add(field, key, filter_, last_start_ms_);
        last_start_ms_ = std::max(last_start_ms_, start_ms);
        return true;
    }

  private:
    TopVoiceTable& table_;
    KeptNotes& kept_;
    const NoteFilter& filter_;
    std::int64_t written_ = 0;
    double last_start_ms_ = 0;
};

// Reading the file again for the figures of a run whose record `failing` (counted from
// 0) could not be written: the run ends at that note as a run that writes as it reads.
class FailAtNote : public DecoderConsumer {
  public:
    FailAtNote(std::int64_t failing, std::string failure)
        : failing_(failing), failure_(std::move(failure)) {}
    bool note(double, int, bool) { return seen_++ != failing_; }
    std::string failure() const { return failure_; }

  private:
    std::int64_t failing_;
    std::string failure_;
    std::int64_t seen_ = 0;
};

// Reading the file again for the records from note `from` on, after the spill failed:
// `consumer` has written the ones before, and started.
template <typename Consumer>
class NotesFrom : public DecoderConsumer {
  public:
    NotesFrom(Consumer& consumer, std::int64_t from) : consumer_(consumer), from_(from) {}
    bool note(double start_ms, int key, bool commented) {
        return seen_++ < from_ || consumer_.note(start_ms, key, commented);
    }
    bool succeeded() { return consumer_.succeeded(); }
    bool finish() { return consumer_.finish(); }
    std::string failure() const { return consumer_.failure(); }

  private:
    Consumer& consumer_;
    std::int64_t from_;
    std::int64_t seen_ = 0;
};

// Top voice reading the file once: the run's figures are the reading's, the records
// are written from the kept notes with the whole table. Where the records cannot be
// written from them, the file is read again, so that the bytes and figures stay those
// of a run that reads the file twice.
template <typename Consumer>
RunResult decode_top_voice_once(ByteSource& input, std::int64_t file_length,
                                const std::string& input_path, Consumer& consumer,
                                RunObserver& observer, DecodeOptions options,
                                const NoteChoice& choice, TopVoiceTable& table, KeptNotes& kept) {
    NoteFilter read_filter(choice);
    TopVoiceKeeper keeper(table, kept, read_filter);
    PassObserver first_half(observer, false);
    const RunResult read =
        decode_chosen(input, file_length, input_path, keeper, first_half, options, read_filter);
    PassObserver second_half(observer, true);
    second_half.set_progress_maximum(first_half.maximum());

    RunResult run;
    run.file_length = file_length;
    if (!consumer.start()) {
        run.fail(Status::cannot_write_file, consumer.failure());
    } else if (read.status == Status::cancelled) {
        // As the second reading of a run that reads twice, cancelled at its first load.
        run.fail(Status::cancelled, kMsgCancelled);
    } else {
        std::int64_t written = 0;
        std::int64_t commented = 0;
        bool stopped = false;
        KeptBlockHead head{};
        const std::uint32_t* notes = nullptr;
        std::size_t count = 0;
        bool readable = kept.start_reading();
        while (readable && written < kept.kept()) {
            if (!kept.next(head, notes, count)) {
                readable = false;
                break;
            }
            if (observer.cancel_requested()) {
                run.fail(Status::cancelled, kMsgCancelled);
                run.notes_written = written;
                run.commented_records = commented;
                run.notes_left_out = head.left_out;
                run.last_start_ms = head.last_start_ms;
                stopped = true;
                break;
            }
            for (std::size_t i = 0; i < count; ++i, ++written) {
                const std::uint32_t field = notes[i] >> KeptNotes::kKeyBits;
                const int key = static_cast<int>(notes[i] & ((1u << KeptNotes::kKeyBits) - 1));
                const bool plain = table.plain(field, written);
                commented += !plain;
                if (__builtin_expect(!consumer.note(table.start_in(field), key, !plain), 0)) {
                    FailAtNote fail_at(written, consumer.failure());
                    NoteFilter filter(choice, &table);
                    SilentObserver quiet;
                    run = decode_chosen(input, file_length, input_path, fail_at, quiet, options,
                                        filter);
                    stopped = true;
                    break;
                }
            }
            if (stopped) break;
            second_half.set_progress_value(
                1 + static_cast<float>(file_length) *
                        (static_cast<float>(written) / static_cast<float>(read.notes_written)));
        }
        if (!stopped && written < read.notes_written) {
            // The spill lost notes: the rest are read again, as the second reading would.
            NotesFrom<Consumer> rest(consumer, written);
            NoteFilter filter(choice, &table);
            return decode_chosen(input, file_length, input_path, rest, second_half, options,
                                 filter);
        }
        if (!stopped) {
            run = read;
            run.commented_records = commented;
            if (run.ok() && !consumer.succeeded()) {
                run.fail(Status::cannot_write_file, consumer.failure());
                run.warning.clear();
            }
        }
    }
    if (!consumer.finish() && run.ok()) {
        run.fail(Status::cannot_write_file, consumer.failure());
        run.warning.clear();
    }
    return run;
}

// Runs `consumer` over the notes that `choice` takes. A broken file fails top voice's
// first reading as it fails the run, which then writes what it can, as without a
// choice.
template <typename Consumer>
RunResult decode_with_choice(ByteSource& input, std::int64_t file_length,
                             const std::string& input_path, Consumer& consumer,
                             RunObserver& observer, DecodeOptions options,
                             const NoteChoice& choice) {
    if (!choice.chooses())
        return decode(input, file_length, input_path, consumer, observer, options);
    if (!choice.top_voice) {
        NoteFilter filter(choice);
        return decode_chosen(input, file_length, input_path, consumer, observer, options, filter);
    }
    TopVoiceTable top_voice;
    if (!top_voice.ready()) {
        RunResult refused;
        refused.file_length = file_length;
        refused.fail(Status::cannot_read_input, cannot_read_message(input_path, "out of memory"));
        return refused;
    }
    if constexpr (!Consumer::kWantsNoteDetails && !Consumer::kWantsEvents) {
        if (options.spill != nullptr) {
            KeptNotes kept(*options.spill);
            if (kept.ready())
                return decode_top_voice_once(input, file_length, input_path, consumer, observer,
                                             options, choice, top_voice, kept);
        }
    }
    NoteFilter scan_filter(choice);
    TopVoiceScan scan(top_voice);
    PassObserver first_pass(observer, false);
    const RunResult scanned =
        decode_chosen(input, file_length, input_path, scan, first_pass, options, scan_filter);
    PassObserver second_pass(observer, true, scanned.status == Status::cancelled);
    NoteFilter filter(choice, &top_voice);
    return decode_chosen(input, file_length, input_path, consumer, second_pass, options, filter);
}

}  // namespace veltrano
