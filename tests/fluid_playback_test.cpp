// Playback through the same FluidSynth set-up the player control uses, rendered in the
// test's own time: a bundled example sounds, a file without notes stays silent, and
// pause and stop keep or drop the position.
#include "app/playback/fluid_playback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/core/table_tune.h"
#include "tests/support/examples.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// A file with notes peaks near 0.03, one without near 3e-8.
constexpr float kSilence = 1e-4f;
constexpr int kRate = 44100;
constexpr int kBlock = 512;

// Renders up to `seconds` (or until the player stops) and gives the peak.
float render_peak(FluidPlayback& playback, double seconds) {
    std::vector<float> left(kBlock), right(kBlock);
    float peak = 0;
    for (int done = 0; done < seconds * kRate && playback.playing(); done += kBlock) {
        EXPECT_TRUE(playback.render(left.data(), right.data(), kBlock));
        for (int i = 0; i < kBlock; ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    return peak;
}

// Renders `seconds` whether the player plays or not; gives the peak of the last block.
float render_tail(FluidPlayback& playback, double seconds) {
    std::vector<float> left(kBlock), right(kBlock);
    float tail = 0;
    for (int done = 0; done < seconds * kRate; done += kBlock) {
        EXPECT_TRUE(playback.render(left.data(), right.data(), kBlock));
        tail = 0;
        for (int i = 0; i < kBlock; ++i)
            tail = std::max({tail, std::fabs(left[i]), std::fabs(right[i])});
    }
    return tail;
}

TEST(FluidPlayback, FindsTheGeneralMidiSoundfont) {
    const std::string soundfont = find_soundfont();
    ASSERT_NE(soundfont, "") << "install timgm6mb-soundfont";
    EXPECT_EQ(soundfont.substr(soundfont.size() - 4), ".sf2");
}

TEST(FluidPlayback, ExampleSoundsAndAFileWithoutNotesStaysSilent) {
    FluidPlayback playback(FluidPlayback::Output::caller_renders);
    ASSERT_EQ(playback.unavailable_reason(), "");

    ASSERT_TRUE(playback.load(example("tune_format1.mid")));
    playback.play();
    ASSERT_TRUE(playback.playing());
    EXPECT_GT(render_peak(playback, 30), kSilence);
    EXPECT_FALSE(playback.playing()) << "the example should end within 30 s";

    WorkFolder folder;
    write_file(folder / "quiet.mid",
               smf(0, 96, {track(tempo(0, 500000) + event(0, {0xC0, 5}) + end_of_track(960))}));
    ASSERT_TRUE(playback.load(folder / "quiet.mid"));
    playback.play();
    EXPECT_LT(render_peak(playback, 30), kSilence);
}

TEST(FluidPlayback, PauseKeepsThePlaceAndStopRewindsAndSilences) {
    FluidPlayback playback(FluidPlayback::Output::caller_renders);
    ASSERT_TRUE(playback.load(example("tune_format1.mid")));
    playback.play();
    EXPECT_GT(render_peak(playback, 1.0), kSilence);

    playback.pause();
    EXPECT_FALSE(playback.playing());
    const int paused_at = playback.position_ticks();
    EXPECT_GT(paused_at, 0);
    render_tail(playback, 0.5);
    EXPECT_EQ(playback.position_ticks(), paused_at);
    playback.play();
    render_peak(playback, 0.1);
    EXPECT_GE(playback.position_ticks(), paused_at);

    playback.stop();
    EXPECT_FALSE(playback.playing());
    // Notes are cut at once: after a short fade the output is silent.
    EXPECT_LT(render_tail(playback, 1.0), kSilence);

    playback.play();
    render_peak(playback, 0.1);
    EXPECT_LT(playback.position_ticks(), paused_at);

    // Played to its end, a new play starts the piece again.
    EXPECT_GT(render_peak(playback, 30), kSilence);
    EXPECT_FALSE(playback.playing());
    playback.play();
    EXPECT_TRUE(playback.playing());
    EXPECT_GT(render_peak(playback, 1.0), kSilence);
}

TEST(FluidPlayback, RefusesWhatIsNotMidiAndReportsAMissingSoundfont) {
    FluidPlayback playback(FluidPlayback::Output::caller_renders);
    WorkFolder folder;
    write_file(folder / "notes.txt", "not a MIDI file");
    EXPECT_FALSE(playback.load(folder / "notes.txt"));
    EXPECT_FALSE(playback.load(folder / "missing.mid"));
    playback.play();
    EXPECT_FALSE(playback.playing());

    FluidPlayback without(FluidPlayback::Output::caller_renders, "");
    EXPECT_NE(without.unavailable_reason(), "");
    EXPECT_FALSE(without.load(example("tune_format1.mid")));

    FluidPlayback broken(FluidPlayback::Output::caller_renders, folder / "notes.txt");
    EXPECT_NE(broken.unavailable_reason(), "");
    EXPECT_FALSE(broken.load(example("tune_format1.mid")));
}

// Onsets in the rendered sound: where 5 ms windows jump well above the ones before.
std::vector<double> onset_seconds(FluidPlayback& playback, double seconds) {
    constexpr int kWindow = kRate / 200;
    std::vector<float> left(kWindow), right(kWindow);
    std::vector<float> peaks;
    std::vector<double> onsets;
    for (int window = 0; window < seconds * 200 && playback.playing(); ++window) {
        EXPECT_TRUE(playback.render(left.data(), right.data(), kWindow));
        float peak = 0;
        for (int i = 0; i < kWindow; ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        float before = 0;
        for (std::size_t back = 1; back <= 4 && back <= peaks.size(); ++back)
            before = std::max(before, peaks[peaks.size() - back]);
        const double at = window / 200.0;
        if (peak > 1e-3f && peak > 3 * before && (onsets.empty() || at - onsets.back() > 0.1))
            onsets.push_back(at);
        peaks.push_back(peak);
    }
    return onsets;
}

// The table's tune, played from memory, sounds each record at its time.
TEST(FluidPlayback, TableTuneHasItsOnsetsAtTheTablesTimes) {
    FluidPlayback playback(FluidPlayback::Output::caller_renders);
    const std::vector<TableRecord> table = {{50, 60}, {200, 64}, {320, 67}, {500, 72}};
    ASSERT_TRUE(playback.load_bytes(table_midi(table_sounds(table))));
    playback.play();
    const std::vector<double> onsets = onset_seconds(playback, 10);
    ASSERT_EQ(onsets.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(onsets[i], table[i].time_field / 100.0, 0.015);
    }
    EXPECT_FALSE(playback.playing());
    EXPECT_FALSE(playback.load_bytes("not MIDI"));
}

// With no sound card SDL's dummy device still opens, after the real drivers failed.
TEST(FluidPlayback, OpensAnAudioDriverInItsOrder) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    FluidPlayback playback;
    EXPECT_EQ(playback.unavailable_reason(), "");
    EXPECT_NE(playback.driver_name(), "");
    EXPECT_NE(playback.driver_name(), "file");
    EXPECT_TRUE(playback.load(example("tune_format1.mid")));
    EXPECT_FALSE(playback.playing());

    // The audio libraries leave the program's termination signals alone.
    for (int signal : {SIGTERM, SIGINT}) {
        struct sigaction action {};
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << "signal " << signal;
    }
}

// The audio libraries are quieted through their own hooks: what another thread writes
// to standard error while the player opens its device all arrives.
TEST(FluidPlayback, OpeningTheDeviceLeavesStandardErrorAlone) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int err_pipe[2];
    ASSERT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
    const int saved = dup(STDERR_FILENO);
    ASSERT_GE(dup2(err_pipe[1], STDERR_FILENO), 0);
    close(err_pipe[1]);
    std::string heard;
    std::thread listener([&] {
        char buffer[4096];
        ssize_t got;
        while ((got = read(err_pipe[0], buffer, sizeof buffer)) > 0)
            heard.append(buffer, static_cast<std::size_t>(got));
    });
    std::atomic<bool> opened{false};
    int said = 0;
    std::thread talker([&] {
        for (; !opened || said == 0; ++said) {
            const std::string line = "line " + std::to_string(said) + "\n";
            if (write(STDERR_FILENO, line.data(), line.size()) < 0) break;
        }
    });
    {
        FluidPlayback playback;
        opened = true;
        talker.join();
    }
    dup2(saved, STDERR_FILENO);
    close(saved);
    listener.join();
    close(err_pipe[0]);
    std::string all;
    for (int line = 0; line < said; ++line)
        all += "line " + std::to_string(line) + "\n";
    EXPECT_TRUE(heard == all) << said << " lines written, " << heard.size() << " of " << all.size()
                              << " bytes arrived";
}

}  // namespace
}  // namespace veltrano
