// The data file's grammar, in one place: the keywords and headings, the separators at which
// a line splits into words, the comment rule, the limits of a string block and the lines of
// a parameter entry. The export writes, the import reads and the companion programs look at
// a data file only through these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bios/catalogue.h"

namespace kesta::grammar {

// A heading line: the marker, a tab, the keyword, a blank. The end line is a heading whose
// keyword is END_OEM_DATA.
inline constexpr std::string_view kHeadingMarker = "%%%";
inline constexpr std::string_view kHeadingStart = "%%%\t";
inline constexpr std::string_view kHeadingEnd = " ";
inline constexpr std::string_view kEndOfData = "END_OEM_DATA";
inline constexpr std::string_view kEndLine = "%%%\tEND_OEM_DATA \n";
// A sub-heading (a string's name, a table's config line, a font's keyword) ends with this.
inline constexpr std::string_view kSubheadingEnd = ":";
inline constexpr std::string_view kParameterSection = "PARM";
inline constexpr std::string_view kFontSection = "FONT";

// A comment line's first word; a line of no word at all is empty. Both are skipped outside
// a string block.
inline constexpr std::string_view kComment = "REM";
// What the export puts before a comment's text.
inline constexpr std::string_view kCommentStart = "REM\t";

// The characters at which a line splits into words. None of them is ever part of a word.
inline constexpr std::string_view kSeparators = " \t=:[]\n";
inline constexpr std::array<bool, 256> kIsSeparator = [] {
    std::array<bool, 256> table {};
    for (char c : kSeparators) table[static_cast<unsigned char>(c)] = true;
    return table;
}();
[[nodiscard]] constexpr bool isSeparator(char c) { return kIsSeparator[static_cast<unsigned char>(c)]; }
// A line's first word, as typed: from its first character that is no separator up to the next
// separator; empty for a line of separators only.
[[nodiscard]] constexpr std::string_view firstWord(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isSeparator(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !isSeparator(line[end])) ++end;
    return line.substr(start, end - start);
}

// Where a value's text stands on its line: between these two. Register and parameter lines
// are indented by a tab.
inline constexpr std::string_view kIndent = "\t";
inline constexpr std::string_view kValueOpen = "=[";
inline constexpr std::string_view kValueClose = "]";

// A string block: the string's name line, BEGIN, at most nine lines of text, and a line
// that begins with END (in the first column, upper case; what follows it on that line is
// not read). The text is stored with CR LF after each line and a NUL, in at most 200 bytes.
inline constexpr std::string_view kStringBegin = "BEGIN";
inline constexpr std::string_view kStringEnd = "END";
inline constexpr int kMaxStringLines = 9;
inline constexpr std::size_t kMaxStringBytes = 200;
inline constexpr std::string_view kStoredLineEnd = "\r\n";

// A register group entry: its fields, its further header bytes (the group's name, this
// and a decimal number from 01), the config table line (the group's name and this), the
// registers, and the closing line.
inline constexpr std::string_view kOtherByte = "_OTHER_BYTE_";
inline constexpr std::string_view kConfigTable = "_CONFIG_TABLE";
inline constexpr std::string_view kRegistersEnd = "ERXX";
inline constexpr std::string_view kRegistersEndValue = "---------";

// The PARM section: two tables, each opened by a line whose first word begins with its
// sub-heading; the export writes the sub-heading followed by _CONFIG_TABLE.
inline constexpr std::string_view kStandardTable = "STANDARD_PARM";
inline constexpr std::string_view kExtendedTable = "EXTENDED_PARM";
// Lines of a parameter entry: the first four are known by name, the rest by position.
inline constexpr int kParameterLines = 63;
inline constexpr int kNamedParameterLines = 4;

// The FONT section: the line opened by FONT_CONFIG_TABLE once per run (only its first four
// characters count), then each font's keyword line and rows; a supplement font ends with 00.
inline constexpr std::string_view kFontTable = "FONT_CONFIG_TABLE";
// A glyph row's line: these, eight binary digits and the close of the value.
inline constexpr std::string_view kGlyphRowOpen = "\t\t\t[";
inline constexpr std::string_view kSupplementEndLine = "\t\t\t[00]";
// The comment before each glyph, followed by its code (41h): the import passes over it, and
// only the explanation of a refused font reads it.
inline constexpr std::string_view kGlyphLabel = "REM\tASCII Code ";
inline constexpr std::string_view kFontTableLead = "FONT";
// What every font keyword (FONT_8X16N ...) begins with.
inline constexpr std::string_view kFontKeywordLead = "FONT_";
inline constexpr std::string_view kSupplementEnd = "00";
inline constexpr std::size_t kGlyphRowChars = 8;

// The name of line v of a parameter entry as the export writes it: COLUMNS ... PAGE_SIZE,
// SR01 ... SR04, MISC, CR00 ... CR18, AR00 ... AR13, GR00 ... GR08.
struct LineName {
    std::array<char, 12> chars {};
    std::size_t size = 0;
    [[nodiscard]] constexpr std::string_view view() const { return {chars.data(), size}; }
};

inline constexpr std::array<LineName, kParameterLines> kParameterLineNames = [] {
    std::array<LineName, kParameterLines> names {};
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::size_t at = 0;
    for (const ParameterField& field : ParameterFieldList) {
        for (int k = 0; k < field.valueCount; ++k) {
            LineName& n = names[at++];
            for (char c : field.parmName) n.chars[n.size++] = c;
            if (field.valueCount == 1) continue;
            const int index = field.firstIndex + k;
            n.chars[n.size++] = digits[static_cast<std::size_t>(index / 16)];
            n.chars[n.size++] = digits[static_cast<std::size_t>(index % 16)];
        }
    }
    return names;
}();

// How the export begins the line of a value of `name`: a tab, the name, "=[" (the value, "]"
// and the line end follow), as 16 bytes and a mask that keeps those of them, for a reader to
// compare a block of text with at once. Usable only for names that the import reads as one
// word in upper case, and short enough for the block.
struct ValueLineOpening {
    static constexpr std::size_t kBlock = 16;
    std::array<char, kBlock> text {};
    std::array<char, kBlock> keep {};
    std::size_t size = 0;
    std::size_t nameSize = 0;
    bool usable = false;
    constexpr ValueLineOpening() = default;
    constexpr explicit ValueLineOpening(std::string_view name) {
        if (name.empty() || name.size() + 3 > kBlock || name == kComment) return;
        for (char c : name)
            if (isSeparator(c) || c == '\r' || c == '\x1A' || (c >= 'a' && c <= 'z')) return;
        text[size++] = '\t';
        for (char c : name) text[size++] = c;
        text[size++] = '=';
        text[size++] = '[';
        for (std::size_t i = 0; i < size; ++i) keep[i] = '\xFF';
        nameSize = name.size();
        usable = true;
    }
};

inline constexpr std::array<ValueLineOpening, kParameterLines> kParameterLineOpenings = [] {
    std::array<ValueLineOpening, kParameterLines> openings {};
    for (std::size_t v = 0; v < kParameterLines; ++v) openings[v] = ValueLineOpening(kParameterLineNames[v].view());
    return openings;
}();

// The name of a character in the FONT section's report: two lower-case hexadecimal digits and
// "h", as the export's comment line names it (41h).
inline constexpr std::array<std::array<char, 3>, 256> kGlyphNames = [] {
    std::array<std::array<char, 3>, 256> names {};
    constexpr std::string_view digits = "0123456789abcdef";
    for (std::size_t c = 0; c < names.size(); ++c) names[c] = {digits[c >> 4], digits[c & 0x0F], 'h'};
    return names;
}();
[[nodiscard]] constexpr std::string_view glyphName(std::uint8_t code) {
    return {kGlyphNames[code].data(), kGlyphNames[code].size()};
}

// The ItemType of parameter line v: PAGE_SIZE is a word, every other line a byte.
[[nodiscard]] constexpr ItemType parameterLineType(int v) {
    return v == 3 ? ParameterFieldList[3].parmType : ParameterFieldList[0].parmType;
}

// The row of the STRING type in the item type table.
inline constexpr std::size_t kStringRow = itemTypeRow(ItemType::STRING);

}  // namespace kesta::grammar
