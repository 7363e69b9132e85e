// What every companion program does with its command line before its work.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error_code.h"
#include "core/messages.h"

namespace kesta {
class Platform;
}

namespace kesta::tools {

void printLines(Platform& platform, std::span<const std::string_view> lines);

// kesta's message of a code, and the data file line for the codes about the data file's
// contents, where the console stands (the tools draw no progress line).
void reportFailure(Platform& platform, ErrorCode code, LineReport line = {});

// The words that every program takes besides its own options, as GNU
// programs do: --help (or -h) prints the usage, --version the program's name
// and version; both end with status 0.
enum class StandardRequest { none, help, version };
[[nodiscard]] StandardRequest standardRequest(std::string_view arg);

// "kesta-diff (KESTA) 2.10 beta 1": the name and the version of the suite,
// its beta sign spelled out for terminals of any character set.
[[nodiscard]] std::string versionLine(std::string_view program);

// A command line that could not be read is reported with kesta's message and
// the usage text (status `trouble`); --help prints the usage, --version the
// version line (status 0). Nothing: the run goes on.
[[nodiscard]] std::optional<int> settleCommandLine(Platform& platform, ErrorCode parsed,
                                                   StandardRequest request, std::string_view program,
                                                   std::span<const std::string_view> usage, int trouble);

}  // namespace kesta::tools
