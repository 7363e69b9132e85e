#include "tool_output.h"

#include "platform/file_system.h"
#include "platform/platform.h"

namespace kesta::tools {

int finishOutput(Platform& platform, int status, int trouble) {
    const std::optional<std::string> failure = platform.finishConsole();
    if (!failure) return status;
    reportCause("standard output", *failure);
    return trouble;
}

}  // namespace kesta::tools
