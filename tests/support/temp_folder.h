// A scratch folder under /tmp, removed with everything in it, and small file helpers.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace veltrano::test {

class TempFolder {
  public:
    TempFolder() {
        char name[] = "/tmp/veltrano-app-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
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

// What mdl1.tra must hold for a record file: its lines in byte order from column 6
// on, whole lines breaking ties.
inline std::string sorted_from_column_6(const std::string& records) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < records.size()) {
        std::size_t end = records.find('\n', begin);
        end = end == std::string::npos ? records.size() : end + 1;
        lines.push_back(records.substr(begin, end - begin));
        begin = end;
    }
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        const std::string ka = a.size() > 5 ? a.substr(5) : "";
        const std::string kb = b.size() > 5 ? b.substr(5) : "";
        return ka != kb ? ka < kb : a < b;
    });
    std::string out;
    for (const std::string& line : lines)
        out += line;
    return out;
}

}  // namespace veltrano::test
