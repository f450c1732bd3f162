// The bundled example MIDI files of examples/, by name.
#pragma once

#include <string>

namespace veltrano::test {

inline std::string example(const char* name) {
    return std::string(VELTRANO_SOURCE_DIR) + "/examples/" + name;
}

}  // namespace veltrano::test
