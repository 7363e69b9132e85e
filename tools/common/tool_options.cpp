/*
 * Handles what comes before a tool's own work: standardRequest recognises the shared words, and
 * settleCommandLine turns the parse result and that request into an exit status or, with nullopt,
 * lets the run go on. Messages, usage text and version line all go to the platform's console.
 */
#include "tool_options.h"

#include "datafile/texts.h"
#include "platform/platform.h"

namespace kesta::tools {

void printLines(Platform& platform, std::span<const std::string_view> lines) {
    for (std::string_view line : lines) platform.consoleWrite(line);
}

void reportFailure(Platform& platform, ErrorCode code, LineReport line) {
    // The terminal is asked about only for a code whose message entry has lineReport set; an empty
    // part of the report is not written.
    const ErrorReport report = errorReport(code, line, messageIndexOf(code).lineReport && platform.consoleIsTerminal());
    if (!report.message.empty()) platform.consoleWrite(report.message);
    if (!report.line.empty()) platform.consoleWrite(report.line);
}

StandardRequest standardRequest(std::string_view arg) {
    if (arg == "--help" || arg == "-h") return StandardRequest::help;
    if (arg == "--version") return StandardRequest::version;
    return StandardRequest::none;
}

std::string versionLine(std::string_view program) {
    // The program's version holds the beta sign of code page 437 (E1h), which
    // a UTF-8 terminal would show as a stray byte.
    std::string line(program);
    line += " (KESTA) ";
    for (const char c : kProgramVersion) {
        // The space parts the word from what follows: the sign and a 1 give "beta 1".
        if (c == '\xE1')
            line += "beta ";
        else
            line += c;
    }
    line += "\n";
    return line;
}

std::optional<int> settleCommandLine(Platform& platform, ErrorCode parsed, StandardRequest request,
                                     std::string_view program, std::span<const std::string_view> usage,
                                     int trouble) {
    // A parse error wins over --help and --version, so a bad command line ends with `trouble` even
    // when it holds either.
    if (parsed != err::ok) {
        // The tools draw no progress line: messages go where the console stands.
        reportFailure(platform, parsed);
        printLines(platform, usage);
        return trouble;
    }
    switch (request) {
    case StandardRequest::help: printLines(platform, usage); return 0;
    case StandardRequest::version: platform.consoleWrite(versionLine(program)); return 0;
    case StandardRequest::none: break;
    }
    return std::nullopt;
}

}  // namespace kesta::tools
