// The control ids and window classes of the Win32 window, shared with the test
// program that drives it over SendMessage.
#pragma once

namespace veltrano::win32 {

inline constexpr const wchar_t* kMainClass = L"Veltrano.mdlmenu";
inline constexpr const wchar_t* kRollClass = L"Veltrano.picRoll";
inline constexpr const wchar_t* kNotesClass = L"Veltrano.NotesDialog";
inline constexpr const wchar_t* kViewerClass = L"Veltrano.Mdldisp";

enum ControlId : int {
    kIdDrive1 = 101,
    kIdDir1,
    kIdPattern,
    kIdFile1,
    kIdText1,
    kIdPlay,
    kIdPause,
    kIdStop,
    kIdPlayerState,
    kIdShape2,
    kIdProgress,
    kIdConvert,
    kIdExit,
    kIdRoll,
    kIdSummary,
    kIdNotes,
    kIdFolder,
    kIdPlayTable,
    kIdShowTable,
    kIdList,
    kIdCopy,
};

// The notes dialog's.
enum NotesId : int {
    kIdTracks = 201,
    kIdChannels,
    kIdSkipDrums,
    kIdTopVoice,
    kIdTranspose,
    kIdTransposeSpin,
    kIdRange,
    kIdRangeLow,
    kIdRangeLowSpin,
    kIdRangeHigh,
    kIdRangeHighSpin,
    kIdReset,
    kIdTracksLabel,
    kIdChannelsLabel,
    kIdTransposeLabel,
    kIdSemitones,
    kIdRangeTo,
    kIdAll,
    kIdNone,
    kIdOnly,
    kIdRefusal,
};

// Sent to the roll: where the time `wparam` (ms) in the row of the key `lparam` is drawn,
// as x | y << 16 in its client pixels; -1 where that is out of sight. For the tests,
// which find notes by it; the roll's text is what hovering there shows.
inline constexpr unsigned kMsgRollPointOf = 0x8000 + 40;
// Sent to the roll: its view, in microseconds: `wparam` 0 the time at its left edge, 1
// the time a pixel spans.
inline constexpr unsigned kMsgRollView = 0x8000 + 41;

// The viewer's text box.
inline constexpr int kIdViewerText = 301;

}  // namespace veltrano::win32
