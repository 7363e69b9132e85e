#include "tool_options.h"

#include "app/messages.h"
#include "platform/platform.h"

namespace kesta::tools {

void printLines(Platform& platform, std::span<const std::string_view> lines) {
    for (std::string_view line : lines) platform.consoleWrite(line);
}

std::optional<int> settleCommandLine(Platform& platform, ErrorCode parsed, bool help,
                                     std::span<const std::string_view> usage, int trouble) {
    if (parsed != err::ok) {
        // The tools draw no progress line: messages go where the console stands.
        reportError(platform, {}, parsed);
        printLines(platform, usage);
        return trouble;
    }
    if (help) {
        printLines(platform, usage);
        return 0;
    }
    return std::nullopt;
}

}  // namespace kesta::tools
