// A fixture with a fresh folder under the system's temporary folder, for the suites
// that are also built for Windows: only the standard library and the system layer,
// and every name taken as UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "platform/system_file.h"

namespace veltrano::test {

class ScratchFolder : public ::testing::Test {
  protected:
    // `prefix` starts the folder's name, so that a folder left behind says whose it is.
    explicit ScratchFolder(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  std::filesystem::u8path(prefix_ + std::to_string(platform::random_number()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    std::string path(const std::string& name) const {
        return (folder_ / std::filesystem::u8path(name)).u8string();
    }
    static std::string read(const std::string& path) {
        std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
    }

    std::filesystem::path folder_;

  private:
    std::string prefix_;
};

}  // namespace veltrano::test
