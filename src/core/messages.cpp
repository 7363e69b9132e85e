/*
 * Turns an error code into what the console shows: a code's number is mapped to a row of one
 * message table and to a flag for quoting the data file line. The report and the bare message text
 * both go through that mapping, and each checks the row against the table before reading it, since
 * the mapping itself does not. Nothing here keeps state between calls.
 */
#include "core/messages.h"

#include <string>

#include "core/visible_text.h"

namespace kesta {

// The position of a text is its index, which the offsets in messageIndexOf rely on: a text
// inserted or removed midway shifts the message of every later code. Entry 0 is empty and stands
// for no message.
const std::array<std::string_view, 51> MessageTable = {
    "",
    "Not a valid BIOS binary.",
    "Not a valid Movara BIOS.",
    "File created error: out of disk space.",
    "Out of system memory.",
    "BIOS binary file not found.",
    "Input data file not found.",
    "There is no BIOS binary file specified in command line.",
    "There is no input data file specified in command line.",
    "Neither BIOS binary or input data file specified.",
    "Invalid command line option.",
    "Input data file open failure.",
    "BIOS binary file open failure.",
    "Unrecognized error.",
    "BIOS binary file read error.",
    "Input data file read error.",
    "Size error while reading BIOS binary file.",
    "BIOS is not supported: maximum length of STRING type.",
    "File write failed.",
    "File write error.",
    "Invalid BIOS data format: configuration table.",
    "Disk space is not enough to create any data file.",
    "Disk space is not enough to create 'ALL' the data.",
    "Disk space is not enough to create parameter table data file.",
    "Disk space is not enough to create font pattern data file.",
    "DOS Getdfree() service function failed.",
    "Invalid BIOS data format: OEM data.",
    "Extended mode number error.",
    "Need one data file only.",
    "Unrecognized token",
    "Unrecognized data heading",
    "Invalid data format",
    "Unrecognized parameter heading",
    "Unrecognized parameter data",
    "Invalid font bits pattern",
    "Unrecognized font name",
    "Unrecognized string name",
    "'BEGIN' expected here",
    "'END' expected here or too many lines between BEGIN and END",
    "Invalid input data.",
    "Too many STRING characters",
    "Invalid hexadecimal data value",
    "'Y' or 'N' expected",
    "Invalid binary data found",
    "'FONT_CONFIG_TABLE' expected here",
    "'[00]' expected here to indicate the end of a supplement font",
    "No 'END_OEM_DATA' detected at the end of data file",
    "Invalid input data: 8 or 16 bits.",
    "Invalid input data: table subheading.",
    "Missing register.",
    "'ERXX' expected to end the register data.",
};

MessageIndex messageIndexOf(ErrorCode code) {
    auto c = static_cast<std::int16_t>(codeNumber(code));
    // The tests run from the highest range down, so each needs only its lower bound.
    if (c >= 259) return {0, false};
    // Code 258 gives 258 - 208 = 50, the last entry; codes 163 to 207 give a negative index, which
    // callers must reject.
    if (c >= 163) return {c - 208, true};
    // Code 144 gives 144 - 115 = 29, "Unrecognized token"; codes 29 to 114 come out negative.
    if (c >= 29) return {c - 115, true};
    // Codes below 1 have no message; their index would leave the table.
    return {c > 0 ? static_cast<int>(c) : 0, false};
}

ErrorReport errorReport(ErrorCode code, LineReport line, bool terminal) {
    MessageIndex m = messageIndexOf(code);
    // Resetting the whole result also clears lineReport, so code 100, with index -15, yields
    // neither message nor line.
    if (m.index < 0 || static_cast<std::size_t>(m.index) >= MessageTable.size()) m = {0, false};
    ErrorReport report;
    if (m.index != 0) {
        report.message = "Error: ";
        report.message += MessageTable[static_cast<std::size_t>(m.index)];
        report.message += "\a\n";
    }
    if (m.lineReport) {
        report.line = "Line #" + std::to_string(line.number) + ": ";
        // A terminal acts on the control bytes of a line from someone else's data file; a
        // file or a pipe gets the line exactly as it stands.
        if (terminal)
            report.line += visibleLine(line.text);
        else
            report.line += line.text;
        // Text that still has its own line end is therefore followed by an empty line.
        report.line += "\n";
    }
    return report;
}

std::string messageText(ErrorCode code) {
    const MessageIndex m = messageIndexOf(code);
    // Negative indexes are refused before the cast, which would make them huge.
    if (m.index <= 0 || static_cast<std::size_t>(m.index) >= MessageTable.size()) return {};
    return std::string(MessageTable[static_cast<std::size_t>(m.index)]);
}

}  // namespace kesta
