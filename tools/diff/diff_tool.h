// kesta-diff OLD NEW: what differs between two BIOS binary files or data
// files, by name; for a BIOS and a data file, what the import would change.
#pragma once

#include <array>
#include <string_view>

namespace kesta {
class Platform;
}

namespace kesta::diff {

extern const std::array<std::string_view, 16> DiffUsageLines;

// The exit statuses, as diff(1) has them.
inline constexpr int kSame = 0;
inline constexpr int kDiffers = 1;
inline constexpr int kTrouble = 2;

// One whole run. `terminal`: standard output is a terminal (for --color=auto).
[[nodiscard]] int runDiffTool(Platform& platform, int argc, const char* const* argv, bool terminal);

}  // namespace kesta::diff
