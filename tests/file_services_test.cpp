// The file chooser's services: the file-exists test, folder listings, patterns, path
// joining and the choice of volumes from the mounts table.
#include "platform/file_services.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/work_folder.h"

namespace veltrano::platform {
namespace {

using test::make_folder;
using test::WorkFolder;
using test::write_file;

TEST(FileExists, OnlyRegularFilesWithoutLeadingDot) {
    WorkFolder folder;
    write_file(folder / "song.mid", "x");
    write_file(folder / ".hidden.mid", "x");
    // A folder may carry a file's extension; the name alone must not make it count as a file.
    make_folder(folder / "sub.mid");
#ifndef _WIN32
    // A pipe has a name in the folder but is no regular file. A test that opened it for reading
    // would block until a writer came.
    mkfifo((folder / "pipe.mid").c_str(), 0644);
    symlink((folder / "song.mid").c_str(), (folder / "link.mid").c_str());
    // The target gone.mid is never created, so this link leads nowhere.
    symlink((folder / "gone.mid").c_str(), (folder / "dangling.mid").c_str());
    // Links are judged by what they point to: one to a regular file counts as a file, a dangling
    // one does not.
    EXPECT_TRUE(file_exists(folder / "link.mid"));
    EXPECT_FALSE(file_exists(folder / "pipe.mid"));
    EXPECT_FALSE(file_exists(folder / "dangling.mid"));
#endif

    EXPECT_TRUE(file_exists(folder / "song.mid"));
    EXPECT_FALSE(file_exists(folder / ".hidden.mid"));
    EXPECT_FALSE(file_exists(folder / "sub.mid"));
    EXPECT_FALSE(file_exists(folder / "missing.mid"));
    EXPECT_FALSE(file_exists(folder.path()));
    // An empty path must give a plain false, as no file has been named.
    EXPECT_FALSE(file_exists(""));
}

TEST(ReadFolder, ListsVisibleFoldersAndRegularFilesSortedIgnoringCase) {
    WorkFolder folder;
    // The names mix upper and lower case, so that sorting by byte value and sorting without regard
    // to case give different orders.
    for (const char* name : {"b.mid", "A.MID", "c.txt", ".dot.mid", "README"})
        write_file(folder / name, "x");
    for (const char* name : {"zeta", "Alpha", ".git"})
        make_folder(folder / name);
#ifndef _WIN32
    // The pipe has no leading dot, so only its kind can keep it out of both lists.
    mkfifo((folder / "pipe").c_str(), 0644);
#endif

    FolderListing listing;
    ASSERT_TRUE(read_folder(folder.path(), listing));
    EXPECT_EQ(listing.subfolders, (std::vector<std::string>{"Alpha", "zeta"}));
    // By byte value README would stand before b.mid; with case ignored it comes last. The .txt
    // file and README are listed too, since read_folder does not filter by pattern.
    EXPECT_EQ(listing.files, (std::vector<std::string>{"A.MID", "b.mid", "c.txt", "README"}));
}

TEST(ReadFolder, UnreadableFolderLeavesTheListingAsItWas) {
    // The listing starts out filled, so a read_folder that cleared it before finding the folder
    // unreadable would fail here. A caller can therefore keep showing the old contents after a
    // false result.
    FolderListing listing{{"kept"}, {"kept.mid"}};
    EXPECT_FALSE(read_folder("/no/such/folder", listing));
    EXPECT_EQ(listing.subfolders, std::vector<std::string>{"kept"});
    EXPECT_EQ(listing.files, std::vector<std::string>{"kept.mid"});
}

TEST(MatchesPattern, CaseInsensitiveAndStarDotStarMatchesEverything) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // A pattern has to cover the whole name, so *.mid takes neither song.midi nor song.mid.txt. A
    // question mark stands for exactly one character: tune?.mid takes tune1.mid but not
    // tune12.mid. *.* matches README although it has no dot, and a semicolon separates
    // alternatives of which one match is enough.
    const Case kCases[] = {
        {"song.mid", "*.mid", true},      {"SONG.MID", "*.mid", true},
        {"song.midi", "*.mid", false},    {"song.mid.txt", "*.mid", false},
        {"README", "*.*", true},          {"a.b", "*.*", true},
        {"x.kar", "*.mid;*.kar", true},   {"x.txt", "*.mid; *.kar", false},
        {"tune1.mid", "tune?.mid", true}, {"tune12.mid", "tune?.mid", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
        EXPECT_EQ(matches_pattern(c.name, c.pattern), c.matches);
    }
}

TEST(JoinPath, ExactlyOneSeparator) {
#ifdef _WIN32
    EXPECT_EQ(join_path("C:\\Users\\me", "a.mid"), "C:\\Users\\me\\a.mid");
    // A drive root already ends in its separator, so none is added; the same goes for the folder
    // with a trailing backslash below.
    EXPECT_EQ(join_path("C:\\", "a.mid"), "C:\\a.mid");
    EXPECT_EQ(join_path("Z:\\songs\\", "a.mid"), "Z:\\songs\\a.mid");
#else
    EXPECT_EQ(join_path("/home/user", "a.mid"), "/home/user/a.mid");
    // The root is itself a separator; adding another would give //a.mid.
    EXPECT_EQ(join_path("/", "a.mid"), "/a.mid");
    EXPECT_EQ(join_path("/media/usb/", "a.mid"), "/media/usb/a.mid");
#endif
}

TEST(Volumes, RealFileSystemsOnlyWithEscapedBlanksDecoded) {
    // Each line gives device, mount point, file system type and options. The mount point writes a
    // blank as \040, octal for 32, because blanks separate the fields.
    const std::string mounts =
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "devtmpfs /dev devtmpfs rw 0 0\n"
        "/dev/loop0 /snap/core/1 squashfs ro 0 0\n"
        "/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n"
        "overlay /data overlay rw 0 0\n"
        "/dev/sda1 / ext4 rw 0 0\n"
        "garbage\n";
    // The volumes keep the table's order. The root is mounted twice but listed once, the line with
    // a single field is skipped, and the type decides the rest: overlay stays, while proc, sysfs,
    // tmpfs, devtmpfs and squashfs drop out.
    EXPECT_EQ(real_volumes(mounts), (std::vector<std::string>{"/", "/media/My Disk", "/data"}));
}

TEST(Volumes, PathBelongsToTheDeepestMountAboveIt) {
    const std::vector<std::string> volumes = {"/", "/home", "/home/user/disk"};
    const PathStyle posix = PathStyle::posix;
    // All three mounts lie above this path, and the longest one wins.
    EXPECT_EQ(volume_of("/home/user/disk/songs", volumes, posix), "/home/user/disk");
    EXPECT_EQ(volume_of("/home/user", volumes, posix), "/home");
    // A mount matches only up to a separator or the path's end: /homework begins with the letters
    // of /home but is not inside it.
    EXPECT_EQ(volume_of("/homework", volumes, posix), "/");
    EXPECT_EQ(volume_of("/home", volumes, posix), "/home");
    // With no mount above the path the answer is empty, not the nearest guess.
    EXPECT_EQ(volume_of("/x", {"/home"}, posix), "");
}

TEST(Volumes, WindowsDrivesMatchIgnoringCase) {
    const std::vector<std::string> drives = {"C:\\", "Z:\\"};
    // The result is the drive as the list spells it, not as the path does, so it can be looked up
    // in the list again.
    EXPECT_EQ(volume_of("z:\\srv\\songs", drives, PathStyle::windows), "Z:\\");
    EXPECT_EQ(volume_of("C:\\", drives, PathStyle::windows), "C:\\");
    // A drive without its backslash still finds its volume.
    EXPECT_EQ(volume_of("C:", drives, PathStyle::windows), "C:\\");
    EXPECT_EQ(volume_of("D:\\x", drives, PathStyle::windows), "");
}

// Each path's root, parent, folder and name, and the folders a directory list shows.
TEST(FolderPath, RootsParentsNamesAndChainsOfBothStyles) {
    struct Case {
        const char* path;
        PathStyle style;
        const char* root;
        const char* parent;
        const char* folder;
        const char* name;
        std::vector<std::string> chain;  // the labels from the root down
    };
    const PathStyle posix = PathStyle::posix;
    const PathStyle windows = PathStyle::windows;
    const Case kCases[] = {
        {"/", posix, "/", "/", "/", "", {"/"}},
        {"/a.mid", posix, "/", "/", "/", "a.mid", {"/", "a.mid"}},
        {"/srv/songs/x.mid",
         posix,
         "/",
         "/srv/songs",
         "/srv/songs",
         "x.mid",
         {"/", "srv", "songs", "x.mid"}},
        {"/srv/songs/", posix, "/", "/srv", "/srv/songs", "", {"/", "srv", "songs"}},
        {"x.mid", posix, "", "", "", "x.mid", {}},
        {"C:\\", windows, "C:\\", "C:\\", "C:\\", "", {"C:\\"}},
        {"C:\\a.mid", windows, "C:\\", "C:\\", "C:\\", "a.mid", {"C:\\", "a.mid"}},
        {"Z:\\srv\\Ordner \xc3\x9f\\x.mid",
         windows,
         "Z:\\",
         "Z:\\srv\\Ordner \xc3\x9f",
         "Z:\\srv\\Ordner \xc3\x9f",
         "x.mid",
         {"Z:\\", "srv", "Ordner \xc3\x9f", "x.mid"}},
        {"z:/srv/x.mid", windows, "z:\\", "z:/srv", "z:/srv", "x.mid", {"z:\\", "srv", "x.mid"}},
        {"\\\\host\\share\\a\\b.mid",
         windows,
         "\\\\host\\share\\",
         "\\\\host\\share\\a",
         "\\\\host\\share\\a",
         "b.mid",
         {"\\\\host\\share\\", "a", "b.mid"}},
        {"\\\\host", windows, "", "", "\\", "host", {}},
        {"C:relative.mid", windows, "", "", "", "C:relative.mid", {}},
        {"/srv/x.mid", windows, "", "/srv", "/srv", "x.mid", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(root_of(c.path, c.style), c.root);
        // A path is absolute exactly when it has a root. The std::string makes this a comparison
        // of text instead of pointers.
        EXPECT_EQ(is_absolute_path(c.path, c.style), std::string(c.root) != "");
        EXPECT_EQ(parent_folder(c.path, c.style), c.parent);
        // split_path cuts at the last separator, whereas parent_folder ignores a trailing one:
        // /srv/songs/ splits into /srv/songs and an empty name, but its parent is /srv.
        const PathParts parts = split_path(c.path, c.style);
        EXPECT_EQ(parts.folder, c.folder);
        EXPECT_EQ(parts.name, c.name);
        std::vector<std::string> labels;
        for (const FolderStep& step : folder_chain(c.path, c.style))
            labels.push_back(step.label);
        EXPECT_EQ(labels, c.chain);
    }
    // Each step's path is the folder itself, written in the style's separator.
    const std::vector<FolderStep> chain = folder_chain("z:/srv/songs", windows);
    // Stops the test before chain[2] is read if the chain is shorter than root, srv and songs.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[2].path, "z:\\srv\\songs");
    EXPECT_EQ(folder_chain("/srv/songs", posix)[2].path, "/srv/songs");
}

TEST(Volumes, ThisMachineHasTheVolumeOfTheWorkingFolder) {
    const std::vector<std::string> volumes = mounted_volumes();
    ASSERT_FALSE(volumes.empty());
    // This runs on the real mounts, so it checks only what holds on any machine: the working
    // folder lies on some listed volume.
    EXPECT_NE(volume_of(working_folder(), volumes), "");
    for (const std::string& volume : volumes) {
        EXPECT_NE(volume, "/proc");
        EXPECT_NE(volume, "/sys");
    }
}

}  // namespace
}  // namespace veltrano::platform
