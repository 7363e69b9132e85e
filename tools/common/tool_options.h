// What every companion program does with its command line before its work.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/error_code.h"

namespace kesta {
class Platform;
}

namespace kesta::tools {

void printLines(Platform& platform, std::span<const std::string_view> lines);

// A command line that could not be read is reported with kesta's message and
// the usage text (status `trouble`); --help prints the usage (status 0).
// Nothing: the run goes on.
[[nodiscard]] std::optional<int> settleCommandLine(Platform& platform, ErrorCode parsed, bool help,
                                                   std::span<const std::string_view> usage, int trouble);

}  // namespace kesta::tools
