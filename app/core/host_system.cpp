#include "app/core/host_system.h"

#include <chrono>
#include <thread>

#include "platform/system_process.h"

namespace veltrano {

HostSystem::HostSystem() {
    platform::map_large_blocks_apart();
}

std::vector<std::string> HostSystem::volumes() {
    return platform::mounted_volumes();
}

std::string HostSystem::working_folder() {
    return platform::working_folder();
}

bool HostSystem::read_folder(const std::string& folder, platform::FolderListing& listing) {
    return platform::read_folder(folder, listing);
}

std::string HostSystem::input_problem(const std::string& path) {
    // The file list shows only what passes the file-exists test: nothing else can be
    // walked to and clicked.
    return platform::input_problem(path, platform::InputChoice::listed);
}

platform::FileStatus HostSystem::read_whole_file(const std::string& path, std::string& text) {
    return platform::read_whole_file(path, text);
}

bool HostSystem::is_folder(const std::string& path) {
    return platform::is_folder(path);
}

bool HostSystem::is_regular_file(const std::string& path) {
    return platform::is_regular_file(path);
}

std::int64_t HostSystem::file_size(const std::string& path) {
    platform::FileInfo info;
    if (!platform::path_info(path, info)) return -1;
    return static_cast<std::int64_t>(info.size_bytes);
}

double HostSystem::clock_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void HostSystem::run_aside(std::function<void()> work) {
    // Freeing a gigabyte of notes holds the process's memory map for some 100 ms: the
    // window's thread would wait for it, and a little later it does not.
    std::thread([work = std::move(work)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        work();
        // What was freed, here and on the run's thread before, goes back to the system.
        platform::return_free_memory();
    }).detach();
}

}  // namespace veltrano
