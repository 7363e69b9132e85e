#pragma once

#include <cstdint>
#include <optional>

#include "core/error_code.h"

namespace kesta {

class Platform;
struct RunState;

// Refuses an export when the file system that receives the data file has too
// little room for what it is to write.
[[nodiscard]] ErrorCode checkDiskSpace(Platform& platform, const RunState& run);
[[nodiscard]] ErrorCode diskSpaceVerdict(std::optional<std::uint64_t> freeBytes, int runMode,
                                         std::uint16_t exportSelection);

}  // namespace kesta
