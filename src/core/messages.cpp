#include "core/messages.h"

#include <string>

namespace kesta {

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

namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes at the start of `s`, or 0.
std::size_t utf8SequenceLength(std::string_view s) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (at(k) < 0x80 || at(k) > 0xBF) return 0;
    return length;
}

// One byte as cat -v shows it: ^@ to ^_ and ^? for the control bytes, M- before a byte from
// 80h up.
void appendCatV(std::string& out, unsigned char c) {
    if (c >= 0x80) {
        out += "M-";
        c = static_cast<unsigned char>(c - 0x80);
    }
    if (c < 0x20 || c == 0x7F) {
        out += '^';
        out += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
    } else {
        out += static_cast<char>(c);
    }
}

}  // namespace

std::string visibleLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7F)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            appendCatV(out, c);
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(line.substr(i));
        if (length == 2 && c == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0) {
            // A C1 control in UTF-8.
            appendCatV(out, c);
            appendCatV(out, static_cast<unsigned char>(line[i + 1]));
        } else if (length != 0) {
            out.append(line.substr(i, length));
        } else if (c >= 0xA0) {
            out += static_cast<char>(c);  // a letter of an 8-bit code page
        } else {
            appendCatV(out, c);
        }
        i += length != 0 ? length : 1;
    }
    return out;
}

MessageIndex messageIndexOf(ErrorCode code) {
    auto c = static_cast<std::int16_t>(codeNumber(code));
    if (c >= 259) return {0, false};
    if (c >= 163) return {c - 208, true};
    if (c >= 29) return {c - 115, true};
    // Codes below 1 have no message; their index would leave the table.
    return {c > 0 ? static_cast<int>(c) : 0, false};
}

ErrorReport errorReport(ErrorCode code, LineReport line, bool terminal) {
    MessageIndex m = messageIndexOf(code);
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
        report.line += "\n";
    }
    return report;
}

std::string messageText(ErrorCode code) {
    const MessageIndex m = messageIndexOf(code);
    if (m.index <= 0 || static_cast<std::size_t>(m.index) >= MessageTable.size()) return {};
    return std::string(MessageTable[static_cast<std::size_t>(m.index)]);
}

}  // namespace kesta
