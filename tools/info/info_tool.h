// kesta-info FILE: what a BIOS binary file or a data file holds, on one screen.
#pragma once

#include <array>
#include <string_view>

namespace kesta {
class CauseSink;
class Platform;
}

namespace kesta::info {

extern const std::array<std::string_view, 13> InfoUsageLines;

// The exit statuses: 0 the file is described, 1 kesta would refuse it (the
// reason is shown), 2 trouble (it cannot be read at all, a bad option).
inline constexpr int kDescribed = 0;
inline constexpr int kRefused = 1;
inline constexpr int kTrouble = 2;

[[nodiscard]] int runInfoTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv);

}  // namespace kesta::info
