/*
 * Builds the listing in track order; a file without tracks gives an empty string.
 */
#include "cli/info_text.h"

namespace veltrano::cli {

std::string info_lines(const FileInfo& info) {
    std::string out;
    for (const TrackInfo& track : info.tracks)
        out += track_line(track) + "\n";
    return out;
}

}  // namespace veltrano::cli
