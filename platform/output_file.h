// The one way every output of the programs reaches the disk: RES_FILE.TXT, mdl.bat,
// the table mdl1.tra, ##mdl.lst and a viewer's save. Its open never waits for a pipe's
// reader or a device and refuses what would hang a run; a replacing output is written
// beside its target and takes its place whole when committed.
#pragma once

#include <cstddef>
#include <string>

#include "platform/system_file.h"

namespace veltrano::platform {

class OutputFile {
  public:
    enum class Mode {
        in_place,  // the file itself, cut to zero length at the open
        kept,      // the file itself, not cut: the record file is cut once it is locked
        replace,   // a new file beside the target, renamed over it by commit()
    };

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&&) noexcept = default;
    OutputFile& operator=(OutputFile&&) noexcept = default;
    // An uncommitted replacement is removed; the target stays as it was.
    ~OutputFile() { discard(); }

    // `also_read`: the file may be read through the same open file (the sort does).
    // A replacement follows links to the file they name and keeps its permission bits;
    // it refuses a target this user may not write, and a link that leads nowhere. A
    // device or pipe has no replacement: it is written as it is (or refused) as in place.
    // Files that earlier writers were killed with are removed first.
    bool open(const std::string& path, Mode mode, bool also_read = false);
    // A replacement has a hidden name from the start, as where unnamed files are missing.
    void name_from_start() { unnamed_ = false; }
    bool write(const char* data, std::size_t size);
    // Closes the output; a replacement then takes the target's place, first put on the
    // disk when `to_disk` (the rename too). False with the error when any step fails.
    bool commit(bool to_disk = false);
    void discard();
    // Closes a whole replacement without putting it in place: it stays under its hidden
    // name, given in `temp`, for another process to rename over the target or remove.
    // False with the error when the close fails; the file is then removed.
    bool close_unplaced(std::string& temp);

    const File& file() const { return file_; }
    File& file() { return file_; }
    const std::string& path() const { return path_; }
    // The replacement while it is written under a name of its own; "" when none.
    const std::string& temp_path() const { return temp_; }
    SystemError error() const { return error_; }
    std::string reason() const { return error_text(error_); }
    // Records a failure found by the caller, for reason().
    bool fail(SystemError error);

  private:
    bool fail() { return fail(last_error()); }

    File file_;
    Mode mode_ = Mode::in_place;
    std::string path_;    // as given
    std::string target_;  // the file a replacement takes the place of
    std::string temp_;    // the replacement's name while it is written, "" while unnamed
    bool replacing_ = false;
    bool unnamed_ = true;
    SystemError error_ = 0;
};

// Replaces `path` by a file that holds `text`; false with `reason` set.
bool write_text_file(const std::string& path, const std::string& text, std::string& reason);

}  // namespace veltrano::platform
