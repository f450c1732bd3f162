/*
 * Finds text either in one go over a UTF-16 text held whole, or in bounded turns over a file read
 * in place. A search starts beside the match shown, runs to the end in its direction, then goes
 * round once from the other end. For a file the caller calls step until it returns true, then
 * reads the result.
 */
#include "app/core/viewer_find.h"

#include <algorithm>
#include <utility>

namespace veltrano {

std::string find_not_found_text(const std::string& needle) {
    return "Cannot find \"" + needle + "\"";
}

std::string find_wrapped_text(bool down) {
    return down ? "Search went on from the top" : "Search went on from the bottom";
}

namespace {

// Swaps letters one for one and never changes the length, so a position in the folded copy is also
// the position in the original.
std::u16string folded(std::u16string_view text, bool match_case) {
    std::u16string out(text);
    if (!match_case) {
        for (char16_t& c : out)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

}  // namespace

FindResult find_in_text(std::u16string_view text, std::u16string_view needle, std::size_t from,
                        std::size_t to, bool match_case, bool down) {
    FindResult result;
    if (needle.empty()) return result;
    const std::u16string haystack = folded(text, match_case);
    const std::u16string wanted = folded(needle, match_case);
    std::size_t at = std::u16string::npos;
    if (down) {
        at = haystack.find(wanted, std::min(to, haystack.size()));
        if (at == std::u16string::npos) {
            at = haystack.find(wanted);
            result.wrapped = true;
        }
    } else {
        // A match going up must start before the selection: with from 5 the last start tried is 4,
        // and from 0 goes straight to the wrap.
        if (from > 0) at = haystack.rfind(wanted, from - 1);
        if (at == std::u16string::npos) {
            at = haystack.rfind(wanted);
            result.wrapped = true;
        }
    }
    // A fresh result, because the wrapped flag may already have been set above.
    if (at == std::u16string::npos) return FindResult{};
    result.found = true;
    result.at = at;
    return result;
}

FileFind::FileFind(const TextFile& file, FindRequest request, std::int64_t shown,
                   std::uint64_t start)
    : file_(file), request_(std::move(request)), end_(file.indexed_bytes()) {
    if (shown >= 0) {
        // One past the shown match going down, so that it is not found again at once while an
        // overlapping one still is.
        begin_ = static_cast<std::uint64_t>(shown) + (request_.down ? 1 : 0);
    } else {
        begin_ = start;
    }
    begin_ = std::min(begin_, end_);
    next_ = begin_;
    over_ = request_.needle.empty();
}

bool FileFind::step(std::uint64_t max_bytes) {
    if (over_) return true;
    // The index may have grown since the last turn.
    end_ = std::max(end_, file_.indexed_bytes());
    // An empty needle would take this below zero, but the constructor sets over_ for it and step
    // has already returned.
    const std::uint64_t reach = request_.needle.size() - 1;
    std::int64_t hit = -1;
    if (request_.down) {
        // Round from the top, as far as a match that starts just before where it began.
        const std::uint64_t to = wrapped_ ? std::min(begin_ + reach, end_) : end_;
        // With begin_ 100 and a needle of 5 bytes the second pass reads up to byte 104, so a match
        // at 99, filling 99 to 103, is still seen whole.
        hit = file_.find(request_.needle, next_, to, max_bytes, &next_, request_.match_case);
        if (hit < 0 && next_ >= to) {
            if (wrapped_) return over_ = true;
            wrapped_ = true;
            next_ = 0;
        }
    } else {
        // Round from the bottom, as far as the match where it began.
        const std::uint64_t from = wrapped_ ? begin_ : 0;
        hit = file_.find_back(request_.needle, from, next_, max_bytes, &next_, request_.match_case);
        if (hit < 0 && next_ <= from) {
            if (wrapped_) return over_ = true;
            wrapped_ = true;
            next_ = end_;
        }
    }
    if (hit < 0) return false;
    result_.found = true;
    result_.wrapped = wrapped_;
    result_.at = static_cast<std::uint64_t>(hit);
    return over_ = true;
}

double FileFind::done() const {
    if (end_ == 0 || over_) return 1;
    const std::uint64_t looked = request_.down
                                     ? (wrapped_ ? end_ - begin_ + next_ : next_ - begin_)
                                     : (wrapped_ ? begin_ + (end_ - next_) : begin_ - next_);
    // The second pass down may run a little past begin_, hence the cap.
    return std::min(1.0, static_cast<double>(looked) / static_cast<double>(end_));
}

}  // namespace veltrano
