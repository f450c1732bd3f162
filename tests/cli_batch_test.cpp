// veltrano-convert with many inputs, as a user calls it: what lands in each folder,
// what the report and standard error say, the exit code, and a disk that fills up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "converter/conversion.h"
#include "tests/support/child_process.h"
#include "tests/support/cli_run.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// The search goes on behind the inserted text, so `to` may contain `from`. shell_quoted needs
// this: in "it's" the quote at 2 becomes four characters and the search resumes at 6, on the "s";
// resuming at 2 would find the new quote again without end. `from` must not be empty.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Between single quotes a shell takes every character as it is, line breaks included, except the
// single quote itself. Each one therefore closes the quoting, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    return "'" + replaced(text, "'", "'\\''") + "'";
}

// Every file under `folder` by its path inside it, with its bytes.
std::map<std::string, std::string> tree(const std::string& folder) {
    // Folders themselves are not listed, so an empty one leaves no trace in the result. `folder`
    // must come without a slash at its end, since one character more than its length is cut off
    // each path.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[entry.path().string().substr(folder.size() + 1)] = read_file(entry.path());
    }
    return files;
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file.first);
    return names;
}

// With several jobs the order of the messages is not fixed, so they are compared sorted. A last
// line without a line break is kept: for "a\nb" the second find gives npos, and substr then runs
// to the end of the text. A break at the very end adds no empty line.
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        lines.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

const char kHeader[] =
    "file,folder,status,message,notes written,commented,left out,length in ms,warnings\r\n";

// The three work files of each named folder, in the order a tree lists them.
std::vector<std::string> work_files(std::vector<std::string> folders) {
    // The whole paths are sorted, not just the folders as given, because the result is compared
    // with the keys of a map. That order goes by bytes, so "B" comes before "a".
    std::vector<std::string> paths;
    for (const std::string& folder : folders) {
        for (const char* file : {"/RES_FILE.TXT", "/mdl.bat", "/mdl1.tra"})
            paths.push_back(folder + file);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The counts of a report row, as the run in memory finds them, and no warning.
std::string counts(const Bytes& midi, const NoteChoice& choice = {}) {
    // The text ends in a comma, which makes the ninth column, the warnings, an empty field. It
    // stands for the last five of the nine columns in kHeader and follows the empty message of a
    // file that succeeded.
    const RunResult result = convert_in_memory(midi, nullptr, {}, choice).result;
    return std::to_string(result.notes_written) + "," + std::to_string(result.commented_records) +
           "," + std::to_string(result.notes_left_out) + "," +
           std::to_string(static_cast<long long>(result.last_start_ms)) + ",";
}

NoteChoice without_drums() {
    NoteChoice choice;
    choice.skip_drums = true;
    return choice;
}

// Texts may hold placeholders, which the test fills in for each case. The error lines may be given
// in any order, as both sides are sorted, but out_files must be in byte order, the order of the
// tree it is compared with.
struct CliCase {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> inputs;  // under {in}
    std::vector<std::string> arguments;                 // {in}, {out}, {report} filled in
    int exit_code;
    std::vector<std::string> err_lines;
    std::vector<std::string> out_files;  // under {out}
    std::string report;                  // "" when none is written
    // When set, a run of each file alone with these options gives its folder's bytes.
    const char* single_runs = nullptr;
    std::vector<std::string> blockers = {};  // files made under {out} before the run
};

// The tunes differ in length, so a row or folder that got another file's result does not match.
const Bytes kTuneA = rising_tune(40, 30);
const Bytes kTuneB = rising_tune(70, 50);
const Bytes kTuneC = rising_tune(25, 90);
const Bytes kNotMidi = "not a MIDI file";
// A melody with a drum (channel 10, status nibble 9) under each note.
const Bytes kDrums = [] {
    // Each round starts 10 ticks after the last melody note ended. The drum starts and ends on
    // that tick, and the melody note begins there too and lasts 20 ticks, so twelve rounds give
    // twelve drum notes and twelve melody notes with keys 60 to 71.
    Bytes body;
    for (int n = 0; n < 12; ++n) {
        body += note_on(10, 36, 90, 9) + note_off(0, 36, 9);
        body += note_on(0, 60 + n) + note_off(20, 60 + n);
    }
    return smf(0, 96, {track(body + end_of_track())});
}();

// In the expected texts {A}, {B} and {C} stand for the counts of the three tunes and {D} for those
// of kDrums without its drums. Cases refused before anything runs expect no report even where
// --report is given. A row for a failed file ends in five commas after its message: counts, length
// and warnings are all empty.
std::vector<CliCase> cases() {
    return {
        {"three fixtures as three single runs",
         {{"a.mid", kTuneA}, {"b.mid", kTuneB}, {"c.mid", kTuneC}},
         {"--output-dir", "{out}", "{in}/a.mid", "{in}/b.mid", "{in}/c.mid"},
         0,
         {},
         work_files({"a", "b", "c"}),
         "",
         ""},
        {"a failing file among good ones",
         {{"good.mid", kTuneA}, {"text.mid", kNotMidi}, {"fine.mid", kTuneB}},
         {"--output-dir", "{out}", "--report", "{report}", "{in}/good.mid", "{in}/absent.mid",
          "{in}/text.mid", "{in}/fine.mid"},
         66,
         {"{in}/absent.mid: Input file does not exist",
          "{in}/text.mid: Midifile corrupt: header MThd not in file."},
         [] {
             // A file that is no MIDI file still leaves its RES_FILE.TXT, but neither batch nor
             // table. The absent input leaves no file at all. The two failures have status 66 and
             // 5, and the program exits with 66.
             std::vector<std::string> files = work_files({"fine", "good"});
             files.push_back("text/RES_FILE.TXT");
             std::sort(files.begin(), files.end());
             return files;
         }(),
         std::string(kHeader) + "{in}/good.mid,{out}/good/,0,,{A}\r\n" +
             "{in}/absent.mid,{out}/absent/,66,Input file does not exist,,,,,\r\n" +
             "{in}/text.mid,{out}/text/,5,Midifile corrupt: header MThd not in file.,,,,,\r\n" +
             "{in}/fine.mid,{out}/fine/,0,,{B}\r\n"},
        {"a folder that cannot be made fails its file alone",
         {{"blocked.mid", kTuneA}, {"open.mid", kTuneB}},
         {"--output-dir", "{out}", "{in}/open.mid", "{in}/blocked.mid"},
         11,
         {"{in}/blocked.mid: Cannot write file: {out}/blocked/ (Not a directory)"},
         [] {
             // The file that stands in the way is listed as well, since the run must leave it
             // there. It is added at the end but belongs before "open/", so the list has to be
             // sorted again.
             std::vector<std::string> files = work_files({"open"});
             files.push_back("blocked");
             std::sort(files.begin(), files.end());
             return files;
         }(),
         "",
         nullptr,
         {"blocked"}},
        {"same names are refused before anything runs",
         {{"x.mid", kTuneA}, {"sub/y.mid", kTuneB}, {"sub/X.kar", kTuneC}},
         {"--output-dir", "{out}", "--report", "{report}", "{in}/x.mid", "{in}/sub/y.mid",
          "{in}/sub/X.kar"},
         64,
         {"veltrano-convert: {in}/x.mid and {in}/sub/X.kar would both be written to {out}/x/"},
         {},
         ""},
        {"more than one input needs an output folder",
         {{"a.mid", kTuneA}, {"b.mid", kTuneB}},
         {"{in}/a.mid", "{in}/b.mid"},
         64,
         {"veltrano-convert: more than one input, or --recursive, needs --output-dir DIR"},
         {},
         ""},
        {"a missing output folder is made with its parents",
         {{"a.mid", kTuneA}, {"b.mid", kTuneB}},
         {"--output-dir", "{out}/new/deeper", "--report", "{report}", "{in}/a.mid", "{in}/b.mid"},
         0,
         {},
         work_files({"new/deeper/a", "new/deeper/b"}),
         std::string(kHeader) + "{in}/a.mid,{out}/new/deeper/a/,0,,{A}\r\n" +
             "{in}/b.mid,{out}/new/deeper/b/,0,,{B}\r\n"},
        {"an output folder that a file stands in the way of is refused before anything runs",
         {{"a.mid", kTuneA}, {"b.mid", kTuneB}},
         {"--output-dir", "{out}/blocker/x", "--report", "{report}", "{in}/a.mid", "{in}/b.mid"},
         11,
         {"veltrano-convert: Cannot write file: {out}/blocker/x (Not a directory)"},
         {"blocker"},
         "",
         nullptr,
         {"blocker"}},
        {"a folder without MIDI files is refused",
         {{"tunes/notes.txt", "words"}},
         {"--recursive", "--output-dir", "{out}", "{in}/tunes"},
         66,
         {"veltrano-convert: no *.mid, *.midi or *.kar file found"},
         {},
         ""},
        {"recursive takes nested files in any case and skips the others",
         {{"tunes/B.MID", kTuneB},
          {"tunes/a.Midi", kTuneA},
          {"tunes/readme.txt", "words"},
          {"tunes/c.mid.txt", kTuneC},
          {"tunes/.hidden.mid", kTuneC},
          {"tunes/deep/er/song.KaR", kTuneC}},
         {"--recursive", "--output-dir={out}", "--report={report}", "{in}/tunes"},
         0,
         {"veltrano-convert: skipped {in}/tunes/.hidden.mid: a hidden name"},
         work_files({"B", "a", "song"}),
         std::string(kHeader) + "{in}/tunes/a.Midi,{out}/a/,0,,{A}\r\n" +
             "{in}/tunes/B.MID,{out}/B/,0,,{B}\r\n" +
             "{in}/tunes/deep/er/song.KaR,{out}/song/,0,,{C}\r\n"},
        {"names with blanks, commas, quotes, line breaks and other letters",
         {{"my \"best\"/my tune, 1.mid", kTuneA},
          {"Åse's dans.kar", kTuneB},
          {"two\nlines/c.mid", kTuneC}},
         {"--output-dir", "{out}", "--report", "{report}", "{in}/my \"best\"/my tune, 1.mid",
          "{in}/Åse's dans.kar", "{in}/two\nlines/c.mid"},
         0,
         {},
         work_files({"my tune, 1", "Åse's dans", "c"}),
         std::string(kHeader) +
             "\"{in}/my \"\"best\"\"/my tune, 1.mid\",\"{out}/my tune, 1/\",0,,{A}\r\n" +
             "{in}/Åse's dans.kar,{out}/Åse's dans/,0,,{B}\r\n" +
             "\"{in}/two\nlines/c.mid\",{out}/c/,0,,{C}\r\n"},
        {"a name that gives no safe folder is refused before anything runs",
         {{"a.mid", kTuneA}, {"x\" & echo INJECTED & \".mid", kTuneB}},
         {"--output-dir", "{out}", "--report", "{report}", "{in}/a.mid",
          "{in}/x\" & echo INJECTED & \".mid"},
         64,
         {"veltrano-convert: {in}/x\" & echo INJECTED & \".mid: its name holds \", CR or LF, which "
          "mdl.bat cannot name safely"},
         {},
         ""},
        {"a batch of listings",
         {{"a.mid", kTuneA}, {"b.mid", kTuneB}},
         {"--list", "--output-dir", "{out}", "{in}/a.mid", "{in}/b.mid"},
         0,
         {},
         {"a/##mdl.lst", "b/##mdl.lst"},
         "",
         "--list"},
        {"the choice of notes applies to every file",
         {{"drums.mid", kDrums}, {"a.mid", kTuneA}},
         {"--no-drums", "--output-dir", "{out}", "--report", "{report}", "{in}/drums.mid",
          "{in}/a.mid"},
         0,
         {},
         work_files({"a", "drums"}),
         std::string(kHeader) + "{in}/drums.mid,{out}/drums/,0,,{D}\r\n" +
             "{in}/a.mid,{out}/a/,0,,{A}\r\n",
         "--no-drums"},
    };
}

// Each case runs with one job and with eight, starting both times from an output folder that holds
// nothing but the blockers. Both runs must meet the case's expectations and agree byte for byte,
// so the number of jobs may change the speed and the order of messages but no result.
TEST(CommandLineBatch, CasesGiveTheirFoldersReportStandardErrorAndExitCodeWithAnyJobs) {
    for (const CliCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const WorkFolder in;
        const WorkFolder out;
        const WorkFolder aside;
        // The report lies outside the output folder, so it does not turn up in the tree of files
        // there.
        const std::string report = aside / "report.csv";
        auto filled = [&](std::string text) {
            text = replaced(replaced(text, "{in}", in.path()), "{out}", out.path());
            text = replaced(replaced(text, "{A}", counts(kTuneA)), "{B}", counts(kTuneB));
            text = replaced(replaced(text, "{C}", counts(kTuneC)), "{report}", report);
            return replaced(text, "{D}", counts(kDrums, without_drums()));
        };
        for (const auto& input : c.inputs) {
            // Inputs such as tunes/deep/er/song.KaR need their folders made first.
            std::filesystem::create_directories(
                std::filesystem::path(in / input.first).parent_path());
            write_file(in / input.first, input.second);
        }
        // Placeholders are filled in before quoting, so blanks, quotes and line breaks in a path
        // reach the program as one argument.
        std::string arguments;
        for (const std::string& argument : c.arguments)
            arguments += " " + shell_quoted(filled(argument));
        std::vector<std::string> err_lines;
        for (const std::string& line : c.err_lines)
            err_lines.push_back(filled(line));
        std::sort(err_lines.begin(), err_lines.end());

        std::map<std::string, std::string> first_tree;
        std::string first_report;
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs);
            std::filesystem::remove_all(out.path() + "/");
            std::filesystem::create_directory(out.path());
            // An old report must go: a run that writes none has to read back as "", which is what
            // such a case expects.
            std::filesystem::remove(report);
            for (const std::string& blocker : c.blockers)
                write_file(out / blocker, "in the way");

            const CliResult result = run_cli(aside, std::string("--jobs ") + jobs + arguments);
            EXPECT_EQ(result.exit_code, c.exit_code);
            EXPECT_EQ(sorted_lines(result.err), err_lines);
            const std::map<std::string, std::string> files = tree(out.path());
            EXPECT_EQ(names_of(files), c.out_files);
            EXPECT_EQ(read_file(report), filled(c.report));
            // The pass with one job finds both empty and stores its result for the next one to
            // match. A case that writes nothing stores twice, and the checks above have then
            // already held both passes to an empty tree and report.
            if (first_tree.empty() && first_report.empty()) {
                first_tree = files;
                first_report = read_file(report);
            } else {
                EXPECT_TRUE(files == first_tree) << "the folders differ from those of --jobs 1";
                EXPECT_EQ(read_file(report), first_report);
            }
        }
        // A null pointer skips this step, while "" asks for single runs without further options.
        if (c.single_runs == nullptr) continue;
        // A run of each file alone into its folder writes the bytes the batch wrote there.
        const std::map<std::string, std::string> batch = tree(out.path());
        for (const auto& input : c.inputs) {
            // A single input is written straight into the folder given, where a batch adds a
            // folder named after the file. The file's name without its ending is therefore added
            // here: a.mid goes to {out}/a, over what the batch wrote there, and the tree must come
            // out unchanged.
            const std::string folder = out / input.first.substr(0, input.first.rfind('.'));
            const CliResult alone =
                run_cli(aside, std::string(c.single_runs) + " --output-dir " +
                                   shell_quoted(folder) + " " + shell_quoted(in / input.first));
            EXPECT_EQ(alone.exit_code, 0) << alone.err;
        }
        EXPECT_TRUE(tree(out.path()) == batch) << "a single run wrote other bytes";
    }
}

// On a terminal one line follows the work and is redrawn in place; failures print
// lines of their own above it.
TEST(CommandLineBatch, ATerminalShowsOneProgressLine) {
    if (find_on_path("script").empty()) GTEST_SKIP() << "script (util-linux) is not installed";
    const WorkFolder in;
    const WorkFolder out;
    // With --jobs 1 the files are taken one after the other, so the lines looked for below are the
    // same on every run.
    write_file(in / "a.mid", kTuneA);
    write_file(in / "bad.mid", kNotMidi);
    write_file(in / "c.mid", kTuneC);
    // script gives the program a terminal and copies what it wrote there to stdout.
    const std::string command = std::string(VELTRANO_CLI) + " --jobs 1 --output-dir " + out.path() +
                                " " + in / "a.mid" + " " + in / "bad.mid" + " " + in / "c.mid";
    const WorkFolder aside;
    // The option -e makes script end with the exit code of the program it ran, -q drops its own
    // messages, and the recording goes to /dev/null. The command is quoted as a whole because it
    // is one argument to -c.
    const int status = std::system(
        ("script -qec " + shell_quoted(command) + " /dev/null >" + shell_quoted(aside / "screen"))
            .c_str());
    // 5 is the status of bad.mid, the only file that fails; -1 stands for a shell that did not
    // exit normally.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 5);
    const std::string seen = read_file(aside / "screen");
    // A redraw returns to the start of the line and clears it with the escape sequence, so no rest
    // of a longer line stays behind. A failure clears the progress line the same way before its
    // own text. Line ends appear as \r\n because the terminal turns each \n into both.
    EXPECT_NE(seen.find("\r\x1b[K0 of 3 done, 0 failed, now " + in / "a.mid"), std::string::npos)
        << seen;
    EXPECT_NE(
        seen.find("\r\x1b[K" + in / "bad.mid" + ": Midifile corrupt: header MThd not in file.\r\n"),
        std::string::npos)
        << seen;
    // The last state stays on the screen, and the line ends there.
    EXPECT_NE(seen.find("\r\x1b[K3 of 3 done, 1 failed\r\n"), std::string::npos) << seen;
}

// Ctrl+C in the middle of a batch: the files done stay whole, no further file starts,
// the report names every input, and the program ends as an interrupt ends it.
TEST(CommandLineBatch, AnInterruptStopsTheBatchAndItsReportSaysWhere) {
    const WorkFolder in;
    const WorkFolder out;
    const WorkFolder aside;
    const int kFiles = 300;
    std::vector<std::string> arguments = {
        VELTRANO_CLI, "--jobs", "2", "--output-dir", out.path(), "--report", aside / "report.csv"};
    // The tunes are kept so that the right table of any finished file can be worked out after the
    // run.
    std::vector<Bytes> tunes;
    for (int i = 0; i < kFiles; ++i) {
        tunes.push_back(rising_tune(300, i % 100));
        arguments.push_back(in / ("t" + std::to_string(i) + ".mid"));
        write_file(arguments.back(), tunes.back());
    }
    pid_t pid = 0;
    ASSERT_EQ(spawn_child(arguments, aside / "err", pid), 0);
    // Interrupted once a few tables are there.
    const std::string fifth = out / "t4/mdl1.tra";
    for (int wait = 0; wait < 20000 && read_file(fifth).empty(); ++wait)
        usleep(1000);
    kill(pid, SIGINT);
    int status = 0;
    for (int wait = 0; wait < 20000 && waitpid(pid, &status, WNOHANG) == 0; ++wait)
        usleep(1000);
    // If the loop above has collected the child, this call finds none left and returns -1, so the
    // block is passed over and `status` keeps its value. A result of 0 means it still runs: it is
    // killed and waited for, so that it does not outlive the test.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the batch did not end within 20 s of the interrupt";
    }
    // The program has to exit by itself with 130, which is 128 plus 2, the number of SIGINT. Being
    // ended by the signal would fail the first check.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);

    const std::vector<std::string> rows = [&] {
        std::vector<std::string> lines;
        std::string text = read_file(aside / "report.csv");
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n")) {
            lines.push_back(text.substr(0, at));
            text.erase(0, at + 2);
        }
        return lines;
    }();
    // One row for each input and one for the header, which is why file i is found in row i + 1.
    // The rows keep the order of the command line, whichever file finished first.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kFiles + 1));
    int done = 0;
    int cancelled = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "t" + std::to_string(i);
        const std::string folder = out / name + "/";
        const std::string start = in / (name + ".mid") + "," + folder + ",";
        SCOPED_TRACE(rows[i + 1]);
        ASSERT_EQ(rows[i + 1].rfind(start, 0), 0u);
        const std::string rest = rows[i + 1].substr(start.size());
        // The comma keeps the match to status 0 alone. Such a file must have its whole table, the
        // same as its records sorted in memory; any other row must be that of a cancelled file,
        // with its five last fields empty.
        if (rest.rfind("0,", 0) == 0) {
            ++done;
            const std::string records = convert_in_memory(tunes[i]).records;
            EXPECT_EQ(read_file(folder + "mdl1.tra"), sorted_records(records));
        } else {
            ++cancelled;
            EXPECT_EQ(rest, "13,Conversion cancelled,,,,,");
        }
        // A sort that was stopped leaves no unfinished table behind.
        if (std::filesystem::exists(folder)) {
            // A cancelled file may have got its folder already, so this looks at every folder
            // there is for names that begin with a dot.
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        }
    }
    // With two jobs the fifth file starts only once three have finished.
    EXPECT_GE(done, 3);
    EXPECT_GT(cancelled, 0) << "the batch had ended before the interrupt";
    // The number in the message must agree with the rows that report success, and nothing else may
    // be on standard error.
    EXPECT_EQ(read_file(aside / "err"), "veltrano-convert: Conversion cancelled after " +
                                            std::to_string(done) + " of " + std::to_string(kFiles) +
                                            " files\n");
}

// The disk fills up part way through: the files before are whole, every file after says
// so in its row and on standard error, and the batch ends.
TEST(CommandLineBatch, AFullDiskFailsTheFilesThatNoLongerFit) {
    const WorkFolder in;
    const WorkFolder out;
    const WorkFolder aside;
    const int kFiles = 8;
    std::string arguments =
        "--jobs 1 --output-dir '" + out.path() + "' --report '" + (aside / "report.csv") + "'";
    std::vector<Bytes> tunes;
    for (int i = 0; i < kFiles; ++i) {
        tunes.push_back(rising_tune(200, 20 + i));
        write_file(in / ("t" + std::to_string(i) + ".mid"), tunes.back());
        arguments += " '" + (in / ("t" + std::to_string(i) + ".mid")) + "'";
    }
    // The checks return text instead of using EXPECT, because they run in a child process, where a
    // recorded failure would stay. The small disk is mounted over the output folder there; the
    // report lies in `aside` and can still be written when that disk is full.
    report(in_child([&]() -> std::string {
        const std::string skip = private_tmpfs(out.path(), "64k");
        if (!skip.empty()) return skip;
        const CliResult result = run_cli(aside, arguments);
        if (result.exit_code != 11) return "exit code " + std::to_string(result.exit_code);
        const std::string rows = read_file(aside / "report.csv");
        std::string problems;
        int whole = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "t" + std::to_string(i);
            const std::string input = in / (name + ".mid");
            const std::string folder = out / name + "/";
            const std::string records = convert_in_memory(tunes[i]).records;
            // The row is fixed up to the length: 200 notes written, none commented, none left out.
            // The length in ms is left open.
            const std::string good_row = input + "," + folder + ",0,,200,0,0,";
            if (rows.find(good_row) != std::string::npos) {
                ++whole;
                if (read_file(folder + "RES_FILE.TXT") != records ||
                    read_file(folder + "mdl1.tra") != sorted_records(records))
                    problems += name + " succeeded but its files are not whole; ";
                continue;
            }
            if (rows.find(input + "," + folder + ",11,Cannot write file: ") == std::string::npos)
                problems += name + " has no row with status 11; ";
            if (result.err.find(input + ": Cannot write file: ") == std::string::npos)
                problems += name + " has no line on standard error; ";
        }
        // The test says something only if some files fit and some do not. Whoever changes the 64k,
        // the number of files or the length of the tunes has to keep it that way.
        if (whole == 0 || whole == kFiles)
            problems += std::to_string(whole) + " files fitted, so the disk did not fill part way";
        // An empty text means that all checks held; otherwise the report and standard error are
        // added to show what the run did.
        return problems.empty() ? "" : problems + "\nreport:\n" + rows + "\nstderr:\n" + result.err;
    }));
}

}  // namespace
}  // namespace veltrano
