// The lines --info prints: one per track, from the track information.
#pragma once

#include <string>

#include "track_info.h"

namespace veltrano::cli {

// `track 1 "Strings": 3 notes, keys 55-79; ch 1 Violin (2 notes), ch 2 ... [drums]`, each
// line ending in '\n'. Bytes of a name outside printable ASCII are shown as \xNN.
std::string info_lines(const FileInfo& info);

}  // namespace veltrano::cli
