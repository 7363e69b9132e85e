/*
 * Prints an error at the given position; the data file line is requested only for codes that
 * concern one, and only on a terminal.
 */
#include "app/messages.h"

#include "platform/platform.h"

namespace kesta {

void reportError(Platform& platform, CursorPos at, ErrorCode code, LineReport line) {
    const ErrorReport report = errorReport(code, line, messageIndexOf(code).lineReport && platform.consoleIsTerminal());
    if (!report.message.empty()) {
        platform.moveCursor(at);
        platform.consoleWrite(report.message);
    }
    if (!report.line.empty()) platform.consoleWrite(report.line);
}

}  // namespace kesta
