/*
 * Writes an output either straight into its file or into a new one that later takes the target's
 * place. open() settles which, and replacing_ carries the choice to commit(), close_unplaced() and
 * discard(). The first error stays in error_ until the next open(), so a failed write() makes a
 * later commit() drop the replacement and leave the target alone.
 */
#include "platform/output_file.h"

#include <cerrno>

namespace veltrano::platform {

bool OutputFile::fail(SystemError error) {
    // The first error is kept, and one without a code becomes EIO, so that error_ is not 0 after a
    // failure.
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    return false;
}

bool OutputFile::open(const std::string& path, Mode mode, bool also_read) {
    discard();
    error_ = 0;
    path_ = path;
    mode_ = mode;
    FileInfo info;
    if (mode == Mode::replace) {
        // A link is replaced by what it names, not by a file of its own.
        target_ = replacement_target(path);
        if (target_.empty() || !path_info(target_, info)) return fail();
        if (info.kind == FileKind::folder) return fail(EISDIR);
        // /dev/null or a pipe: nothing to put in its place.
        if (info.kind == FileKind::device || info.kind == FileKind::pipe) mode_ = Mode::in_place;
    }
    if (mode_ != Mode::replace) {
        // `mode` is what the caller asked for, mode_ what is done: they differ for a device or
        // pipe given as a replacement, where the resolved target_ is opened.
        file_ = open_for_writing(mode == Mode::replace ? target_ : path, also_read);
        if (!file_.valid()) return fail();
        if (mode_ == Mode::in_place &&
            (!file_.info(info) || (info.kind == FileKind::regular && !file_.cut())))
            return fail();
        return true;
    }
    const bool had_file = info.kind != FileKind::missing;
    // Root may write anything; for everyone else a file without write permission stays.
    if (had_file && !may_write(target_)) return fail();
    unsigned bits = 0;
    const bool keep_bits = had_file && file_mode(target_, bits);
    remove_abandoned_beside(target_);
    file_ = create_replacement(target_, unnamed_, temp_);
    if (!file_.valid()) return fail();
    replacing_ = true;
    if (keep_bits && !set_mode(file_, bits)) return fail();
    return true;
}

bool OutputFile::write(const char* data, std::size_t size) {
    return file_.write_all(data, size) || fail();
}

bool OutputFile::commit(bool to_disk) {
    if (!replacing_) {
        // The close may be the first to report a failed write, so its error counts too.
        if (const SystemError closing = file_.close()) fail(closing);
        return error_ == 0;
    }
    if (error_ == 0 && to_disk && !file_.sync()) fail();
    if (error_ == 0 && !commit_replacement(file_, temp_, target_)) fail();
    if (error_ != 0) {
        discard();
        return false;
    }
    replacing_ = false;
    if (to_disk) sync_folder(folder_of(target_));
    return true;
}

bool OutputFile::close_unplaced(std::string& temp) {
    temp.clear();
    // An unnamed replacement has no name to give away: name_from_start() must come before open().
    if (!replacing_ || temp_.empty()) return fail(EINVAL);
    if (const SystemError closing = file_.close()) fail(closing);
    if (error_ != 0) {
        discard();
        return false;
    }
    temp = std::move(temp_);
    // With temp_ empty, discard() in the destructor leaves the file to the caller.
    temp_.clear();
    replacing_ = false;
    return true;
}

void OutputFile::discard() {
    file_.close();
    if (!temp_.empty()) remove_file(temp_);
    temp_.clear();
    replacing_ = false;
}

bool write_text_file(const std::string& path, const std::string& text, std::string& reason) {
    OutputFile out;
    if (out.open(path, OutputFile::Mode::replace) && out.write(text.data(), text.size()) &&
        out.commit())
        return true;
    reason = out.reason();
    return false;
}

}  // namespace veltrano::platform
