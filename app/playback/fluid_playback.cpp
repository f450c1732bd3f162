/*
 * Plays a MIDI file, or one held in memory, through a FluidSynth synth that sounds on an audio
 * driver or is rendered by the caller. The constructor makes settings, synth, soundfont and driver
 * in that order and stops at the first failure with reason_ set; from then on both load methods
 * refuse. A load stores its source in path_ or bytes_, and make_player() builds a new player from
 * it. play(), pause() and stop() act on that player, with paused_ telling a pause from a stop.
 */
#include "app/playback/fluid_playback.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/file_services.h"
#include "platform/system_process.h"

namespace veltrano {
namespace {

constexpr const char* kSoundfontFolder = "/usr/share/sounds/sf2";

// FluidSynth's own messages would go to stderr; keep the last error as a reason instead.
std::mutex log_mutex;
// Shared by the whole process and guarded by log_mutex, as FluidSynth may log from its own
// threads.
std::string last_fluid_error;

void keep_fluid_error(int level, const char* message, void*) {
    // Lower levels are more severe, so panics and errors are kept and warnings, information and
    // debug text are dropped.
    if (level > FLUID_ERR || message == nullptr) return;
    std::lock_guard<std::mutex> lock(log_mutex);
    last_fluid_error = message;
}

// Reads and clears in one step, so that a later failure does not report an older message.
std::string take_fluid_error() {
    std::lock_guard<std::mutex> lock(log_mutex);
    std::string error;
    error.swap(last_fluid_error);
    return error;
}

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// The handlers belong to the process, not to one synth, so a second FluidPlayback does not set
// them again.
void quiet_audio_libraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, keep_fluid_error, nullptr);
        snd_lib_error_set_handler(ignore_alsa_error);
        // A failed JACK connection would otherwise try to start a JACK server.
        platform::set_environment_default("JACK_NO_START_SERVER", "1");
    });
}

// FluidSynth calls this once for each driver name; `data` is the vector that open_audio_driver()
// passes in.
void collect_driver(void* data, const char*, const char* option) {
    static_cast<std::vector<std::string>*>(data)->push_back(option);
}

}  // namespace

std::string find_soundfont() {
    const std::string standard = std::string(kSoundfontFolder) + "/TimGM6mb.sf2";
    if (platform::file_exists(standard)) return standard;
    platform::FolderListing listing;
    if (!platform::read_folder(kSoundfontFolder, listing)) return {};
    for (const std::string& name : listing.files) {
        if (platform::matches_pattern(name, "*.sf2"))
            return platform::join_path(kSoundfontFolder, name);
    }
    return {};
}

FluidPlayback::FluidPlayback(Output output, const std::string& soundfont) {
    quiet_audio_libraries();
    // Leaves settings_ and synth_ null. The other methods cope because no player is made while
    // reason_ is set, and render() tests synth_ itself.
    if (soundfont.empty()) {
        reason_ = std::string("No General MIDI soundfont (.sf2) in ") + kSoundfontFolder;
        return;
    }
    settings_ = new_fluid_settings();
    if (settings_ == nullptr) {
        reason_ = "FluidSynth could not start";
        return;
    }
    if (output == Output::caller_renders)
        fluid_settings_setstr(settings_, "player.timing-source", "sample");
    synth_ = new_fluid_synth(settings_);
    if (synth_ == nullptr) {
        reason_ = "FluidSynth could not start: " + take_fluid_error();
        return;
    }
    // The 1 resets the channels' presets, so that they take their sounds from this soundfont.
    if (fluid_synth_sfload(synth_, soundfont.c_str(), 1) == FLUID_FAILED) {
        reason_ = "Cannot load soundfont " + soundfont;
        return;
    }
    if (output == Output::audio_device) open_audio_driver();
}

bool FluidPlayback::open_audio_driver() {
    std::vector<std::string> offered;
    fluid_settings_foreach_option(settings_, "audio.driver", &offered, collect_driver);
    // Preferred drivers come first, the rest in the order offered. With alsa, file and jack on
    // offer the order is pulseaudio, alsa, jack, and pulseaudio is then skipped as not offered.
    std::vector<std::string> order = {"pulseaudio", "alsa"};
    for (const std::string& name : offered) {
        // The file driver writes a WAV file instead of sounding.
        if (name != "file" && std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
    }
    std::string tried;
    for (const std::string& name : order) {
        if (std::find(offered.begin(), offered.end(), name) == offered.end()) continue;
        fluid_settings_setstr(settings_, "audio.driver", name.c_str());
        {
            // FluidSynth's SDL2 driver leaves SDL's audio start to its caller. Without
            // the hint SDL takes SIGINT and SIGTERM, and the program no longer ends on them.
            if (name == "sdl2" && !sdl_audio_) {
                SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
                // Remembered so that the destructor undoes the start exactly once, even when the
                // sdl2 driver itself then fails to open.
                sdl_audio_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
            }
            if (name != "sdl2" || sdl_audio_) driver_ = new_fluid_audio_driver(settings_, synth_);
        }
        // Drops what this attempt logged; the reason given below names the drivers tried instead.
        take_fluid_error();
        if (driver_ != nullptr) {
            driver_name_ = name;
            return true;
        }
        tried += (tried.empty() ? "" : ", ") + name;
    }
    // The synth stays allocated, but with a reason set no file loads.
    reason_ = "No audio device could be opened (tried " + tried + ")";
    return false;
}

FluidPlayback::~FluidPlayback() {
    // The driver's thread calls into the player and the synth: it goes first.
    if (driver_ != nullptr) delete_fluid_audio_driver(driver_);
    // Only after the driver is deleted, since that driver may be the one using SDL's audio.
    if (sdl_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (player_ != nullptr) delete_fluid_player(player_);
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
}

// Needs synth_, which the callers ensure by checking reason_ first. On failure player_ is null
// again, and the caller clears the source it had stored.
bool FluidPlayback::make_player() {
    if (player_ != nullptr) {
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        player_ = nullptr;
    }
    fluid_synth_all_sounds_off(synth_, -1);
    paused_ = false;
    player_ = new_fluid_player(synth_);
    if (player_ == nullptr) return false;
    // Empty bytes_ means play from path_. Both load methods call unload() first, so the two are
    // not set together.
    const int added = bytes_.empty() ? fluid_player_add(player_, path_.c_str())
                                     : fluid_player_add_mem(player_, bytes_.data(), bytes_.size());
    if (added != FLUID_OK) {
        delete_fluid_player(player_);
        player_ = nullptr;
        return false;
    }
    return true;
}

bool FluidPlayback::load(const std::string& path) {
    unload();
    if (!reason_.empty() || !fluid_is_midifile(path.c_str())) return false;
    path_ = path;
    if (make_player()) return true;
    path_.clear();
    return false;
}

// Input shorter than four bytes, empty included, compares unequal to the header and is refused.
// bytes_ is therefore not empty when make_player() chooses its source.
bool FluidPlayback::load_bytes(const std::string& midi_bytes) {
    unload();
    // The player only reads the bytes once it plays: check the header now.
    if (!reason_.empty() || midi_bytes.compare(0, 4, "MThd") != 0) return false;
    bytes_ = midi_bytes;
    if (make_player()) return true;
    bytes_.clear();
    return false;
}

void FluidPlayback::unload() {
    // A player exists only where a synth does, so the synth is touched only inside this test;
    // unloading twice is harmless.
    if (player_ != nullptr) {
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        player_ = nullptr;
        fluid_synth_all_sounds_off(synth_, -1);
    }
    path_.clear();
    bytes_.clear();
}

void FluidPlayback::play() {
    if (player_ == nullptr || playing()) return;
    // A stopped player reads "done" like one that reached the end: only a pause resumes.
    if (!paused_) fluid_player_seek(player_, 0);
    paused_ = false;
    fluid_player_play(player_);
}

void FluidPlayback::pause() {
    if (!playing()) return;
    fluid_player_stop(player_);
    paused_ = true;
    // Lets the sounding notes fade through their release, where stop() cuts them at once. The -1
    // means all channels.
    fluid_synth_all_notes_off(synth_, -1);
}

void FluidPlayback::stop() {
    if (player_ == nullptr) return;
    fluid_player_stop(player_);
    paused_ = false;
    fluid_synth_all_sounds_off(synth_, -1);
}

bool FluidPlayback::playing() const {
    return player_ != nullptr && fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
}

int FluidPlayback::position_ticks() const {
    return player_ != nullptr ? fluid_player_get_current_tick(player_) : 0;
}

bool FluidPlayback::render(float* left, float* right, int frames) {
    // With a driver open, its thread already renders this synth, and a second reader would take
    // samples from it.
    if (synth_ == nullptr || driver_ != nullptr) return false;
    // Offset 0 and step 1 for each channel: `left` and `right` must each have room for `frames`
    // floats.
    return fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1) == FLUID_OK;
}

}  // namespace veltrano
