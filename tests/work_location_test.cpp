// The window's work folder: beside the program while the user may write there, else a
// per-user folder made on demand. Each case runs as an unprivileged user (root ignores
// permission bits), in a child process that hands its answer back through a pipe.
#include "platform/work_location.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/work_folder.h"

namespace veltrano::test {
namespace {

bool is_folder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

enum class Want { program, per_user };

struct Case {
    const char* name;
    mode_t program_mode;     // 0555: nobody but root may write; 0777: anyone may
    const char* per_user;    // below the scratch home, "" for none
    bool program_installed;  // the program folder is where a package puts programs
    Want want;
};

const Case kCases[] = {
    {"writable program folder stays", 0777, ".local/share/Veltrano", false, Want::program},
    {"read-only program folder falls back to a new per-user folder", 0555, ".local/share/Veltrano",
     false, Want::per_user},
    {"installed program folder is left even when writable", 0777, ".local/share/Veltrano", true,
     Want::per_user},
    {"per-user folder that cannot be made keeps the program folder", 0555, "a-file/Veltrano", false,
     Want::program},
    {"no per-user folder keeps the program folder", 0555, "", false, Want::program},
};

TEST(WorkLocation, ChoosesTheProgramFolderOnlyWhereTheUserMayWrite) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WorkFolder scratch;
        const std::string program = scratch / "bin";
        const std::string home = scratch / "home";
        make_folder(program);
        make_folder(home);
        chmod(home.c_str(), 0777);
        write_file(home + "/a-file", "not a folder");
        chmod(program.c_str(), c.program_mode);
        // Another spelling of the same folder, as /bin is of /usr/bin.
        const std::string installed = scratch / "installed-bin";
        ASSERT_EQ(symlink(program.c_str(), installed.c_str()), 0);
        const std::string per_user = *c.per_user ? home + "/" + c.per_user : "";

        const std::string chosen = in_child([&] {
            const std::string skip = become_unprivileged();
            if (!skip.empty()) return skip;
            return platform::choose_work_folder(program, per_user,
                                                c.program_installed ? installed : "");
        });
        if (chosen.rfind(kSkip, 0) == 0) GTEST_SKIP() << chosen.substr(sizeof kSkip - 1);

        EXPECT_EQ(chosen, (c.want == Want::program ? program : per_user) + "/");
        if (!per_user.empty()) {
            EXPECT_EQ(is_folder(per_user), c.want == Want::per_user);
        }
    }
}

// Root may write to any folder, so without the installed folder an installed window
// run by root would litter the system's program folder.
TEST(WorkLocation, InstalledProgramFolderIsLeftByRootToo) {
    WorkFolder scratch;
    const std::string program = scratch / "bin";
    make_folder(program);
    EXPECT_EQ(platform::choose_work_folder(program, scratch / "Veltrano", program + "/"),
              scratch / "Veltrano/");
    EXPECT_EQ(platform::choose_work_folder(program, scratch / "Veltrano"), program + "/");
}

}  // namespace
}  // namespace veltrano::test
