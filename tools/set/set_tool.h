// kesta-set [--write] [--from FILE] [--json] BIOS... [SETTING=VALUE ...]: settings
// by name, checked against every BIOS and, with --write, written into each
// BIOS to which all of them apply.
#pragma once

#include <array>
#include <string_view>

namespace kesta {
class CauseSink;
class Platform;
}

namespace kesta::set {

extern const std::array<std::string_view, 26> SetUsageLines;

// The exit statuses, as kesta-diff's: 0 nothing would change (with --write: every file is
// written or needs nothing), 1 changes (a dry run), 2 trouble: a refused setting, a BIOS
// that cannot be read or written. Over many files, the worst.
inline constexpr int kSame = 0;
inline constexpr int kChanges = 1;
inline constexpr int kTrouble = 2;

[[nodiscard]] int runSetTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv);

}  // namespace kesta::set
