// How the listing viewer finds text, for both windows and both ways of holding the file
// (whole in an editor, or read in place): the next match after the one shown going down,
// the one before it going up; once past the end (the top) it goes on from the other end
// as far as where it began and says so; with "Match case" off, letters A-Z match in
// either case. The words it shows are these, worded once. No threads, no exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/text_file.h"

namespace veltrano {

struct FindRequest {
    std::string needle;  // UTF-8
    bool match_case = false;
    bool down = true;
};

// "Cannot find "x"": a find that matched nowhere.
std::string find_not_found_text(const std::string& needle);
// A find that went round the end: "Search went on from the top" (or "from the bottom").
std::string find_wrapped_text(bool down);

struct FindResult {
    bool found = false;
    bool wrapped = false;  // found only past the end (going up: the top)
    std::uint64_t at = 0;  // where the match starts
};

// A text held whole, in UTF-16 code units as the editors of both windows hold it; the
// selection [from, to) is the match shown or the caret.
FindResult find_in_text(std::u16string_view text, std::u16string_view needle, std::size_t from,
                        std::size_t to, bool match_case, bool down);

// A file read in place, in turns of at most `max_bytes` read, so that a window stays
// responsive and can cancel: where the index has reached, after the match at `shown`
// (or from `start` when none is shown) going down, before it going up.
class FileFind {
  public:
    FileFind(const TextFile& file, FindRequest request, std::int64_t shown, std::uint64_t start);
    // One turn; true once the find is over (found or not).
    bool step(std::uint64_t max_bytes);
    const FindResult& result() const { return result_; }
    std::size_t needle_size() const { return request_.needle.size(); }
    // How much of the file it has looked through, 0 to 1.
    double done() const;

  private:
    const TextFile& file_;
    FindRequest request_;
    std::uint64_t begin_ = 0;  // where it began
    std::uint64_t next_ = 0;   // where the next turn goes on
    std::uint64_t end_ = 0;    // where the index had reached at the last turn
    bool wrapped_ = false;
    bool over_ = false;
    FindResult result_;
};

}  // namespace veltrano
