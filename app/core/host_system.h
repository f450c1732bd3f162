// The brain's files, folders and threads on this system, through platform/.
#pragma once

#include "app/core/window_host.h"

namespace veltrano {

class HostSystem : public WindowSystem {
  public:
    // Large blocks go back to the system when freed (platform::map_large_blocks_apart).
    HostSystem();
    std::vector<std::string> volumes() override;
    std::string working_folder() override;
    bool read_folder(const std::string& folder, platform::FolderListing& listing) override;
    std::string input_problem(const std::string& path) override;
    platform::FileStatus read_whole_file(const std::string& path, std::string& text) override;
    bool is_folder(const std::string& path) override;
    bool is_regular_file(const std::string& path) override;
    std::int64_t file_size(const std::string& path) override;
    double clock_seconds() override;
    void run_aside(std::function<void()> work) override;
};

}  // namespace veltrano
