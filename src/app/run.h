#pragma once

#include "core/error_code.h"

namespace kesta {

class Platform;

void printBanner(Platform& platform);
void printUsage(Platform& platform);

// One whole run of the program: banner, command line, image, disk space,
// export or import, and the final line. Returns the error code.
[[nodiscard]] ErrorCode runProgram(Platform& platform, int argc, const char* const* argv);

// The process exit status of a code.
[[nodiscard]] int exitStatus(ErrorCode code);

}  // namespace kesta
