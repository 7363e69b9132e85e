/*
 * Ends a run: finishes the console output and lets a failure there replace the run's own status
 * with `trouble`.
 */
#include "tool_output.h"

#include "platform/file_system.h"
#include "platform/platform.h"

namespace kesta::tools {

int finishOutput(Platform& platform, CauseSink& causes, int status, int trouble) {
    const std::optional<std::string> failure = platform.finishConsole();
    if (!failure) return status;
    causes.cause("standard output", *failure);
    return trouble;
}

}  // namespace kesta::tools
