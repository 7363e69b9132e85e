#pragma once

#include <cstdint>
#include <optional>

#include "driver/errors.h"

namespace kesta {

struct Context;

// Refuses an export when the current directory's file system has too little
// room for what it is to write.
[[nodiscard]] ErrorCode checkDiskSpace(Context& ctx);
[[nodiscard]] ErrorCode diskSpaceVerdict(std::optional<std::uint64_t> freeBytes, int runMode,
                                         std::uint16_t exportSelection);

}  // namespace kesta
