// The command line: one option and one or two file names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error_code.h"
#include "export/export.h"

namespace kesta {

// What a run does: export from a BIOS binary file, import into one, or export
// from the video ROM; none before an option is found.
enum class RunMode : std::uint8_t { none = 0, exportFromFile = 1, importToFile = 2, exportFromRom = 3 };

inline constexpr std::uint16_t kRomSegmentC = 0xC000;
inline constexpr std::uint16_t kRomSegmentE = 0xE000;

// What the command line asks for.
struct RunState {
    RunMode runMode = RunMode::none;
    ExportBits exportSelection = ExportBits::none;
    std::string dataFileName;
    std::string biosFileName;
    std::uint16_t romSegment = 0;
    std::string option;  // as typed, for the words that repeat it
};

// Fills the run state from the process arguments (argument 0 is the program).
[[nodiscard]] ErrorCode parseCommandLine(int argc, const char* const* argv, RunState& run);

extern const std::array<std::string_view, 19> UsageLines;

// --help and --version, as GNU programs take them: the first argument that is
// not a bare prefix, spelled out in full. Every other command line is
// parseCommandLine's.
enum class InfoRequest { none, help, version };
[[nodiscard]] InfoRequest infoRequestOf(int argc, const char* const* argv);

}  // namespace kesta
