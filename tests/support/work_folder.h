// Helpers for tests that run the converter on real files: a scratch folder, whole-file
// reads and writes, PATH changes that undo themselves, the open descriptors of the
// process, and the order the sort step gives.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "table_order/memory_sort.h"

namespace veltrano::test {

// A fresh folder under /tmp that anyone may enter, removed with all it holds.
class WorkFolder {
  public:
    WorkFolder() {
        char name[] = "/tmp/veltrano-test-XXXXXX";
        // Without a folder every path would name a file under "/": stop the tests.
        if (mkdtemp(name) == nullptr) {
            std::perror("WorkFolder: mkdtemp");
            std::abort();
        }
        path_ = name;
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
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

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
    mkdir(path.c_str(), 0755);
}

// The sort of a run holds the lock on RES_FILE.TXT until it ends.
inline void wait_for_sort_lock(const std::string& record_file_path) {
    const int fd = ::open(record_file_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    flock(fd, LOCK_EX);
    ::close(fd);
}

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

// The text the sort step makes of a record file, by the table order's own sort (held
// against GNU sort by the sorter's suite).
inline std::string sorted_records(const std::string& records) {
    std::string table;
    if (!table_order::sort_table_text(records, table)) return "(no memory to sort)";
    return table;
}

}  // namespace veltrano::test
