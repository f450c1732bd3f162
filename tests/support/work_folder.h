// Helpers for tests that run the converter on real files: a scratch folder, whole-file
// reads and writes, PATH changes that undo themselves, the open descriptors of the
// process, and the order the sort step gives. The scratch folder, the files and the
// wait for the sort's lock work on Windows too; PATH and the descriptors are POSIX's.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "table_order/memory_sort.h"

#ifdef _WIN32
#include <chrono>

#include "platform/system_file.h"
#endif

namespace veltrano::test {

#ifdef _WIN32
using mode_t = unsigned;
// Windows keeps one bit of a mode: whether the owner may write.
inline void chmod(const std::filesystem::path& path, mode_t mode) {
    std::error_code error;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 (mode & 0200) != 0 ? std::filesystem::perm_options::add
                                                    : std::filesystem::perm_options::remove,
                                 error);
}
inline void chmod(const char* utf8_path, mode_t mode) {
    chmod(std::filesystem::u8path(utf8_path), mode);
}
inline void chmod(const wchar_t* path, mode_t mode) {
    chmod(std::filesystem::path(path), mode);
}
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// A fresh folder under /tmp that anyone may enter, removed with all it holds.
class WorkFolder {
  public:
    WorkFolder() {
#ifdef _WIN32
        std::random_device random;
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path name = temp / ("veltrano-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(name, error)) path_ = name.u8string();
        }
        // Without a folder every path would name a file under the root: stop the tests.
        if (path_.empty()) {
            std::perror("WorkFolder: no folder in the temporary folder");
            std::abort();
        }
#else
        char name[] = "/tmp/veltrano-test-XXXXXX";
        // Without a folder every path would name a file under "/": stop the tests.
        if (mkdtemp(name) == nullptr) {
            std::perror("WorkFolder: mkdtemp");
            std::abort();
        }
        path_ = name;
#endif
        chmod(path_.c_str(), 0755);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder() {
        // A test may leave parts read-only; give them back before removing.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_symlink()) chmod(it->path().c_str(), 0755);
        }
        chmod(path_.c_str(), 0755);
        std::filesystem::remove_all(path_, error);
    }
    const std::string& path() const {
        return path_;
    }
    // `name`'s '/' become the system's separator.
    std::string operator/(std::string name) const {
        for (char& c : name) {
            if (c == '/') c = kSeparator;
        }
        return path_ + kSeparator + name;
    }

  private:
    std::string path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    chmod(path.c_str(), mode);
}

inline void make_folder(const std::string& path) {
#ifdef _WIN32
    std::error_code error;
    std::filesystem::create_directory(std::filesystem::u8path(path), error);
#else
    mkdir(path.c_str(), 0755);
#endif
}

// The sort of a run holds the lock on RES_FILE.TXT until it ends.
inline void wait_for_sort_lock(const std::string& record_file_path) {
#ifdef _WIN32
    const platform::File file = platform::open_for_writing(record_file_path, true);
    if (!file.valid()) return;
    platform::FileLock lock;
    lock.take(file, record_file_path, std::chrono::minutes(1));
#else
    const int fd = ::open(record_file_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    flock(fd, LOCK_EX);
    ::close(fd);
#endif
}

#ifndef _WIN32

// Full path of the first executable `name` on PATH, or "" when there is none.
inline std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        std::size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate =
            (end > begin ? dirs.substr(begin, end - begin) : std::string(".")) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        begin = end + 1;
    }
    return {};
}

// Sets PATH for the lifetime of the guard.
class PathGuard {
  public:
    explicit PathGuard(const std::string& path) {
        if (const char* old = std::getenv("PATH")) {
            had_ = true;
            old_ = old;
        }
        setenv("PATH", path.c_str(), 1);
    }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;
    ~PathGuard() {
        if (had_) {
            setenv("PATH", old_.c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }

  private:
    bool had_ = false;
    std::string old_;
};

// Open descriptors of this process (the one that lists them not counted).
inline int open_descriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count - 1;
}
#endif

// The text the sort step makes of a record file, by the table order's own sort (held
// against GNU sort by the sorter's suite).
inline std::string sorted_records(const std::string& records) {
    std::string table;
    if (!table_order::sort_table_text(records, table)) return "(no memory to sort)";
    return table;
}

}  // namespace veltrano::test
