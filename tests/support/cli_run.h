// One run of veltrano-convert (VELTRANO_CLI, defined by the suites that include this)
// with its exit code and what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/work_folder.h"

namespace veltrano::test {

struct CliResult {
    int exit_code;
    std::string out;
    std::string err;
};

inline CliResult run_cli(const WorkFolder& folder, const std::string& arguments) {
    const std::string command = std::string(VELTRANO_CLI) + " " + arguments + " >'" +
                                (folder / "cli.out") + "' 2>'" + (folder / "cli.err") + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(folder / "cli.out"),
            read_file(folder / "cli.err")};
}

}  // namespace veltrano::test
