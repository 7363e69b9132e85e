#pragma once

#include <array>
#include <string_view>

#include "driver/errors.h"

namespace kesta {

struct RunState;

inline constexpr std::uint16_t kRomSegmentC = 0xC000;
inline constexpr std::uint16_t kRomSegmentE = 0xE000;

// Fills the run state from the process arguments (argument 0 is the program).
[[nodiscard]] ErrorCode parseCommandLine(int argc, const char* const* argv, RunState& run);

extern const std::array<std::string_view, 19> UsageLines;

}  // namespace kesta
