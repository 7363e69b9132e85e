#pragma once

#include <string_view>

#include "driver/errors.h"

namespace kesta {

class Platform;
struct Context;

inline constexpr std::string_view kProgramVersion = "2.10 \xE1" "1";

void printBanner(Context& ctx);
void printUsage(Context& ctx);
void finishRun(Context& ctx);

// One whole run of the program; returns the exit status (the error code).
[[nodiscard]] int runProgram(Platform& platform, int argc, const char* const* argv);

}  // namespace kesta
