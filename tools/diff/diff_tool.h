// kesta-diff OLD NEW: what differs between two BIOS binary files or data
// files, by name; for a BIOS and a data file, what the import would change.
#pragma once

#include <array>
#include <string_view>

#include "color.h"

namespace kesta {
class CauseSink;
class Platform;
}

namespace kesta::diff {

extern const std::array<std::string_view, 18> DiffUsageLines;

// The exit statuses, as diff(1) has them.
inline constexpr int kSame = 0;
inline constexpr int kDiffers = 1;
inline constexpr int kTrouble = 2;

// One whole run. `console`: where standard output goes and what the
// environment asks of colour (for --color=auto).
[[nodiscard]] int runDiffTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv,
                              const tools::ColorSetting& console);

}  // namespace kesta::diff
