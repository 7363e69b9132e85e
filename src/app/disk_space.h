#pragma once

#include <cstdint>
#include <optional>

#include "app/command_line.h"
#include "core/error_code.h"
#include "export/export.h"

namespace kesta {

class CauseSink;
class Platform;

// Refuses an export when the file system that receives the data file has too
// little room for what it is to write.
[[nodiscard]] ErrorCode checkDiskSpace(Platform& platform, const RunState& run, CauseSink& causes);
[[nodiscard]] ErrorCode diskSpaceVerdict(std::optional<std::uint64_t> freeBytes, RunMode runMode,
                                         ExportBits exportSelection);

}  // namespace kesta
