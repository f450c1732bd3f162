// Writes the bundled example MIDI files, so that they can be remade at any time:
//   veltrano-make-examples DIR
#include <cstdio>
#include <string>

#include "converter/midi_writer.h"

namespace {

using veltrano::MidiWriter;
using veltrano::StringOutput;

// Format 1, 480 ticks per quarter: a tempo track with three tempos, a melody and a
// track of three-note chords.
std::string tune_format1() {
    StringOutput out;
    MidiWriter file(out);
    file.header(1, 3, 480);
    file.begin_track();
    file.meta(0, 0x03, "Veltrano example");
    file.meta(0, 0x58, std::string("\x04\x02\x18\x08", 4));
    file.tempo(0, 500000);     // 120 bpm
    file.tempo(1920, 400000);  // 150 bpm from bar 2
    file.tempo(3840, 600000);  // 100 bpm from bar 3
    file.end_track(5760);

    file.begin_track();
    file.channel(0, 0xC0, 73);  // flute
    const int tune[] = {72, 74, 76, 77, 79, 77, 76, 74, 72, 71, 72, 74};
    for (int i = 0; i < 12; ++i)
        file.note(i * 480, 360, tune[i], 90);
    file.end_track(5760);

    file.begin_track();
    file.channel(0, 0xC1, 0);
    const int roots[] = {48, 53, 55};
    for (int bar = 0; bar < 3; ++bar) {
        for (int step : {0, 4, 7})
            file.note(bar * 1920, 1800, roots[bar] + step, 70, 1);
    }
    file.end_track(5760);
    return out.text;
}

// Format 0, 96 ticks per quarter, running status throughout and a tempo change.
std::string running_status_format0() {
    StringOutput out;
    MidiWriter file(out);
    file.header(0, 1, 96);
    file.begin_track(true);
    file.tempo(0, 600000);
    file.channel(0, 0xB0, 7, 100);
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i)
        file.note(i * 96, 80, scale[i], 80);
    file.tempo(768, 300000);
    for (int i = 0; i < 8; ++i)
        file.note(768 + i * 48, 40, scale[7 - i], 80);
    file.end_track(1152);
    return out.text;
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: veltrano-make-examples DIR\n", stderr);
        return 64;
    }
    const std::string dir = argv[1];
    if (!write_file(dir + "/tune_format1.mid", tune_format1()) ||
        !write_file(dir + "/running_status_format0.mid", running_status_format0())) {
        std::perror("veltrano-make-examples");
        return 1;
    }
    return 0;
}
