// The replacement on Linux: an unnamed file (O_TMPFILE) named through /proc/self/fd
// with linkat once whole; flock for the folder's turn.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/system_file.h"

namespace veltrano::platform {
namespace {

constexpr char kTag[] = "new";

std::string stem_of(const std::string& target) {
    return "." + name_of(target) + "." + kTag + ".";
}

bool lock_now(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool same_file(int fd, const std::string& path) {
    struct stat by_fd {};
    struct stat by_name {};
    return fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_name) == 0 &&
           by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

// The stem and sixteen hexadecimal digits: the name of a replacement being written.
bool is_replacement_name(const std::string& name, const std::string& stem) {
    return name.size() == stem.size() + kRandomSuffixLength &&
           name.compare(0, stem.size(), stem) == 0 &&
           name.find_first_not_of("0123456789abcdef", stem.size()) == std::string::npos;
}

}  // namespace

std::string replacement_target(const std::string& path) {
    struct stat st {};
    // Nothing there (the open says why), or a file that is its own target.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return {};
    return resolved;
}

File create_replacement(const std::string& target, bool unnamed, std::string& temp) {
    temp.clear();
    // The name is given through /proc/self/fd: without it an unnamed file could never
    // get one.
    if (unnamed && ::access("/proc/self/fd", X_OK) == 0) {
        File file(::open(folder_of(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        // Held from the start, so that once named it is never taken for abandoned.
        if (file.valid()) return lock_now(file.get()) ? std::move(file) : File();
        // File systems without unnamed files say so in several ways.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return File();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        File file = create_beside(target, kTag, temp);
        if (!file.valid()) return file;
        if (!lock_now(file.get())) {
            const int error = errno;
            ::unlink(temp.c_str());
            temp.clear();
            errno = error;
            return File();
        }
        // Another writer's clean-up may have removed the name before the lock was held.
        if (same_file(file.get(), temp)) return file;
    }
    temp.clear();
    errno = EEXIST;
    return File();
}

bool commit_replacement(File& file, std::string& temp, const std::string& target) {
    // An unnamed file gets a hidden name only now that it is whole: the rename needs one.
    for (int attempt = 0; temp.empty(); ++attempt) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.get());
        const std::string name = folder_of(target) + "/" + stem_of(target) + random_suffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp = name;
        } else if (errno != EEXIST || attempt == 100) {
            return false;
        }
    }
    if (const SystemError error = file.close()) {
        errno = error;
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) return false;
    temp.clear();
    return true;
}

void remove_abandoned_beside(const std::string& target) {
    const int saved = errno;
    const std::string folder = folder_of(target);
    const std::string stem = stem_of(target);
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (!is_replacement_name(entry->d_name, stem)) continue;
            const std::string path = folder + "/" + entry->d_name;
            const File file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            // A living writer holds its lock until its file has taken the target's place.
            if (file.valid() && flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
                same_file(file.get(), path)) {
                ::unlink(path.c_str());
            }
        }
        ::closedir(dir);
    }
    errno = saved;
}

File::Lock lock_folder(const std::string& folder, std::chrono::milliseconds wait, File& held) {
    held.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) return File::Lock::failed;
    return held.lock_exclusive(wait);
}

}  // namespace veltrano::platform
