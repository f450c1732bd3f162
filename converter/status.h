// Status codes of a conversion run and the texts that go with them.
#pragma once

#include <cstdint>
#include <string>

namespace veltrano {

enum class Status : std::int16_t {
    ok = 0,
    unexpected_eof = 1,
    delta_time_invalid = 2,
    running_status_error = 3,
    no_header = 5,
    no_track_header = 6,
    tempo_map_full = 7,
    key_out_of_range = 8,
    division_invalid = 9,
    cannot_read_input = 10,
    cannot_write_file = 11,
    cannot_start_sort = 12,
    cancelled = 13,
};

inline constexpr const char* kMsgUnexpectedEof = "*** Midifile corrupt, unexpected EOF.";
inline constexpr const char* kMsgDeltaTime = "Midifile corrupt, deltatime invalid format.";
inline constexpr const char* kMsgRunningStatus = "Midifile corrupt, running status error. ";
inline constexpr const char* kMsgNoHeader = "Midifile corrupt: header MThd not in file.";
inline constexpr const char* kMsgNoTrackHeader = "Midifile corrupt, header MTrk not in file.";
inline constexpr const char* kMsgTempoMapFull =
    "More than 999 tempochanges. cannot continue processinf.";
inline constexpr const char* kMsgKeyOutOfRange = "Midifile corrupt, note key out of range.";
inline constexpr const char* kMsgDivisionInvalid =
    "Midifile corrupt: time division invalid in header MThd.";
inline constexpr const char* kMsgCannotRead = "Cannot read input file: ";
inline constexpr const char* kMsgCannotWrite = "Cannot write file: ";
inline constexpr const char* kMsgCannotStartSort = "Cannot start sort: ";
inline constexpr const char* kMsgCancelled = "Conversion cancelled";
inline constexpr const char* kWarnTimeWrap =
    "Midifile longer than 999.99 seconds: note times past that wrap around in the time field.";

// The line break and "Events processed until loc hex: " with the event location.
std::string location_tail(std::int64_t event_location);

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The event location as the messages write it: upper-case hex, no leading zeros.
std::string hex_location(std::int64_t event_location);

// "Cannot write file: PATH (REASON)", and its kin for the input and the sort.
std::string cannot_write_message(const std::string& path, const std::string& reason);
std::string cannot_read_message(const std::string& path, const std::string& reason);
std::string cannot_start_sort_message(const std::string& program, const std::string& reason);

}  // namespace veltrano
