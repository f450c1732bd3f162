#include "output_file.h"

#include <cerrno>

namespace veltrano::platform {

bool OutputFile::fail(SystemError error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    return false;
}

bool OutputFile::open(const std::string& path, Mode mode, bool also_read) {
    discard();
    error_ = 0;
    path_ = path;
    mode_ = mode;
    if (mode != Mode::replace) {
        file_ = open_for_writing(path, also_read);
        if (!file_.valid()) return fail();
        FileInfo info;
        if (mode == Mode::in_place &&
            (!file_.info(info) || (info.kind == FileKind::regular && !file_.cut())))
            return fail();
        return true;
    }
    // A link is replaced by what it names, not by a file of its own.
    const std::string resolved = canonical_path(path);
    target_ = resolved.empty() ? path : resolved;
    FileInfo info;
    if (!path_info(target_, info)) return fail();
    if (info.kind == FileKind::folder) return fail(EISDIR);
    const bool had_file = info.kind != FileKind::missing;
    // Root may write anything; for everyone else a file without write permission stays.
    if (had_file && !may_write(target_)) return fail();
    unsigned bits = 0;
    const bool keep_bits = had_file && file_mode(target_, bits);
    file_ = create_beside(target_, "new", temp_);
    if (!file_.valid()) return fail();
    if (keep_bits && !set_mode(file_, bits)) return fail();
    return true;
}

bool OutputFile::write(const char* data, std::size_t size) {
    return file_.write_all(data, size) || fail();
}

bool OutputFile::commit(bool to_disk) {
    if (error_ == 0 && to_disk && mode_ == Mode::replace && !file_.sync()) fail();
    if (const SystemError closing = file_.close()) fail(closing);
    if (mode_ != Mode::replace || temp_.empty()) return error_ == 0;
    if (error_ == 0 && !rename_over(temp_, target_)) fail();
    if (error_ != 0) {
        discard();
        return false;
    }
    temp_.clear();
    if (to_disk) sync_folder(folder_of(target_));
    return true;
}

void OutputFile::discard() {
    file_.close();
    if (!temp_.empty()) remove_file(temp_);
    temp_.clear();
}

bool write_text_file(const std::string& path, const std::string& text, std::string& reason) {
    OutputFile out;
    if (out.open(path, OutputFile::Mode::in_place) && out.write(text.data(), text.size()) &&
        out.commit())
        return true;
    reason = out.reason();
    return false;
}

}  // namespace veltrano::platform
