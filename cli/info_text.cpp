#include "info_text.h"

#include <cstdio>

#include "midi_names.h"

namespace veltrano::cli {
namespace {

std::string count(std::int64_t notes) {
    return std::to_string(notes) + (notes == 1 ? " note" : " notes");
}

std::string escaped(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

}  // namespace

std::string info_lines(const FileInfo& info) {
    std::string out;
    for (const TrackInfo& track : info.tracks) {
        out += "track " + std::to_string(track.index);
        if (!track.name.empty()) out += " \"" + escaped(track.name) + "\"";
        if (track.notes == 0) {
            out += ": no notes\n";
            continue;
        }
        out += ": " + count(track.notes) + ", keys " + std::to_string(track.lowest_key) + "-" +
               std::to_string(track.highest_key) + ";";
        const char* separator = " ";
        for (const ChannelUse& use : track.channels) {
            out += separator;
            separator = ", ";
            out += "ch " + std::to_string(use.channel) + " ";
            out += use.program < 0 ? "no program" : gm_program_name(use.program);
            out += " (" + count(use.notes) + ")";
        }
        out += track.drums ? " [drums]\n" : "\n";
    }
    return out;
}

}  // namespace veltrano::cli
