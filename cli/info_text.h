// The lines --info prints: one per track, from the track information.
#pragma once

#include <string>

#include "converter/track_info.h"

namespace veltrano::cli {

// One track_line per track, each ending in '\n'.
std::string info_lines(const FileInfo& info);

}  // namespace veltrano::cli
