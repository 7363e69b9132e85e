// kesta-get BIOS [SETTING ...]: the settings of a BIOS binary file, one per
// line as SETTING=VALUE, or as JSON.
#pragma once

#include <array>
#include <string_view>

namespace kesta {
class CauseSink;
class Platform;
}

namespace kesta::get {

extern const std::array<std::string_view, 15> GetUsageLines;

// The exit statuses: 0 every setting asked for is printed, 1 a SETTING that the BIOS does
// not hold (the others are printed), 2 trouble (the BIOS cannot be read, a bad option).
inline constexpr int kPrinted = 0;
inline constexpr int kUnknown = 1;
inline constexpr int kTrouble = 2;

[[nodiscard]] int runGetTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv);

}  // namespace kesta::get
