// Single lines of the data file read as the import reads them in their
// sections, for a program that stores one value at its place: the same
// reader, the same parsing, the same merge under a register's mask.
#include <string>

#include "core/line_source.h"
#include "datafile/grammar.h"
#include "datafile/reader.h"
#include "datafile/value_notes.h"
#include "datafile/values.h"
#include "import/import.h"
#include "import/sections.h"

namespace kesta {

namespace {

// The export's line of a value: an indent, a name, "=[", the value, "]" and the line end.
std::string valueLine(std::string_view typed) {
    std::string line = "\tVALUE=[";
    line += typed;
    line += "]\n";
    return line;
}

}  // namespace

ErrorCode importTypedValue(ItemType type, std::string_view typed, TypedValue& out) {
    const std::string line = valueLine(typed);
    StringSource source(line, StringSource::EndOfTextMark::endsText);
    DataFileReader in(source);
    if (ErrorCode rc = in.readDataLine(); rc != err::ok) return rc;
    if (ErrorCode rc = parseLineValue(in, type, out.value); rc != err::ok) return rc;
    // A binary word is written as its low byte's digits, a blank and its high byte's digits.
    if (type == ItemType::BIN_WORD && in.hasToken(2)) {
        std::uint16_t high = 0;
        if (ErrorCode rc = parseBinaryText(in.token(2), high); rc != err::ok) return rc;
        out.value = static_cast<std::uint16_t>((out.value & 0xFF) | (high & 0xFF) << 8);
    }
    if (valueWidth(type) == 1) out.value &= 0xFF;
    out.note = noteOfValue(in.token(1), type, out.value);
    return err::ok;
}

ErrorCode importTypedRegister(std::string_view typed, std::uint8_t old, std::uint8_t mask, bool maskApplies,
                              TypedValue& out) {
    const std::string line = valueLine(typed);
    StringSource source(line, StringSource::EndOfTextMark::endsText);
    DataFileReader in(source);
    if (ErrorCode rc = in.readDataLine(); rc != err::ok) return rc;
    std::uint16_t value = 0;
    if (ErrorCode rc = parseLineValue(in, ItemType::BIN_BYTE, value); rc != err::ok) return rc;
    // Bits set in the mask keep the image's value.
    const auto merged = static_cast<std::uint8_t>(maskApplies ? (old & mask) | (value & ~mask) : value);
    out.value = merged;
    out.note = noteOfRegister(in.token(1), merged, maskApplies ? mask : 0);
    return err::ok;
}

ErrorCode importTypedGlyph(std::span<const std::string_view> typed, std::span<std::uint8_t> rows) {
    std::string lines;
    for (std::string_view row : typed) {
        lines += grammar::kGlyphRowOpen;
        lines += row;
        lines += "]\n";
    }
    if (typed.size() != rows.size()) return err::fontBits;
    StringSource source(lines, StringSource::EndOfTextMark::endsText);
    DataFileReader in(source);
    for (std::uint8_t& row : rows)
        if (ErrorCode rc = readGlyphRow(in, row); rc != err::ok) return rc;
    return err::ok;
}

ErrorCode importTypedTextBlock(std::string_view lines, std::uint16_t room, std::string& stored) {
    if (room >= grammar::kMaxStringBytes) return err::stringTooLongForBios;
    std::string block(lines);
    block += grammar::kStringEnd;
    block += '\n';
    StringSource source(block, StringSource::EndOfTextMark::endsText);
    DataFileReader in(source);
    int count = 0;
    stored.clear();
    return readStringBlock(in, room, stored, count);
}

ErrorCode importTypedBracketedText(std::string_view text, std::uint16_t room, std::string& stored) {
    std::string line = "\t=[";
    line += text;
    line += "]\n";
    StringSource source(line, StringSource::EndOfTextMark::endsText);
    DataFileReader in(source);
    std::string read;
    std::string_view found;
    if (ErrorCode rc = readBracketedText(in, read, found); rc != err::ok) return rc;
    if (found.size() >= room) return err::tooManyStringChars;
    stored.assign(found);
    return err::ok;
}

}  // namespace kesta
