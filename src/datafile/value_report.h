// The report of values by name: the export tells, for every value it writes,
// and the import, for every value it stores, what it is and where it lives,
// so that companion programs and warnings read the data file through the
// export and import themselves and never through a reader of their own.
//
// Names, the same on both sides:
//   OEM items      section: the type keyword (HEX_BYTE ...), entry: "1", "2" ... (the k-th
//                  section of that type), name: USER_OPTION_1, OTHER_HEX_BYTE_01
//   strings        section: STRING, entry: "1", name: CUSTOMER_SIGN_ON_MSG, OTHER_STRING_01
//   register group section: the group's name upper-cased (PANEL ...), entry: "1" ..., name: a
//                  field's name, PANEL_OTHER_BYTE_01, or a register as labelled (SR0F, ER31)
//   parameters     section: PARM, entry: "standard mode 3", "extended 1", name: COLUMNS, CR0A
//   fonts          section: FONT, entry: the font's keyword (FONT_8X16N), name: "41h"
//
// What the export reports beyond the names:
//   text   an item's or a register's value as between "=[" and "]" (0a, xxxx-0010); a string's
//          stored text (a string block writes each CR LF of it as one line end); a glyph's
//          rows, eight bits each, joined by single blanks, top row first
//   bytes  the value's bytes in the image: one or two, a string's text up to its NUL, a
//          glyph's rows (after a supplement character's code byte)
//   line   the value's line; for a string block the first line after BEGIN, for a further
//          string its bracketed line, for a glyph its first row line
//   lineCount  a string block's text lines (0 for an empty text: END stands on `line`; END
//          shares the last one when the text does not end with a line end), a glyph's rows
// Register names are written as the export labels them (SR0F, XX01, xx3C for another port).
//
// What the import reports beyond the names:
//   label  the line's first word as typed; `byPosition` when the import takes the line by its
//          place (the parameter lines after PAGE_SIZE, registers, further items and strings),
//          so that a label other than the name is worth a warning
//   text   the value as typed (a binary word's two groups with the blank between them); a
//          string's text as stored, each line ended by CR LF; a glyph's rows as typed only
//          where one of them is not eight binary digits, else empty (the rows are the bytes)
//   bytes  what was stored: one or two bytes, a string's text and its NUL (none for an empty
//          block), a glyph's rows; offset 0 when a data file is read without a BIOS
//   note   why the stored bytes are not what was typed; `noteLine` the line it concerns where
//          that is not `line` (a glyph's first odd row, a supplement character's code line)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bios/catalogue.h"

namespace kesta {

// What a stored value says beyond its bytes: none when the import kept what
// was typed; otherwise why the stored bytes are not the typed text.
enum class ValueNote : std::uint8_t {
    none,
    notDecimal,      // a decimal field's text is not a number: read up to its first other character
    beyondField,     // a number the field cannot hold: its low bits are stored
    decimalSpecial,  // FF in a decimal word (255), FFFF in a decimal byte (ff)
    xWithoutMask,    // an x where no mask keeps the BIOS's bit: a clear bit is stored
    maskedBitTyped,  // a bit typed where the register's mask keeps the BIOS's bit
    yesNoLetter,     // a Y or N field's text other than Y, N, YES, NO: its first letter counts
    glyphRowChars,   // a glyph row with characters other than 0 and 1: each is a clear bit
    strayBinaryChars,  // a binary value with characters other than 0, 1, x, '-' and one blank
    emptyString,     // BEGIN directly followed by END: the old text is kept
    nonAsciiString,  // characters outside ASCII, which the VGA text screen shows in code page 437
    tabInString,     // a tab, which the VGA text screen shows as a glyph (code 09h), not as a tab
};

struct ReportedValue {
    std::string_view section;
    std::string_view entry;
    std::string_view name;   // the name that belongs at this position
    std::string_view label;  // the name as typed (import); the name itself (export)
    std::string_view text;   // the value as typed (import) or as written (export)
    std::span<const std::uint8_t> bytes;  // stored (import) or read from the image (export)
    std::uint16_t offset = 0;             // image offset of the first byte
    std::uint32_t line = 0;               // data file line of the value (1 = first)
    std::uint32_t lineCount = 1;          // lines it takes (a string block, a glyph's rows)
    ValueNote note = ValueNote::none;
    ItemType type {};             // the field's type; none ({}) for a glyph, whose bytes are rows
    std::uint8_t mask = 0;        // a register's mask: its bits keep the BIOS's value
    bool byPosition = false;      // the import does not check the label: the line's place counts
    std::uint32_t noteLine = 0;   // the line the note is about, where not `line`
};

// What the import expected at the line where it stopped: told once, only when it refuses a
// line, so that a refusal can say where the slip is and what to do.
struct RefusedLine {
    std::string_view section;   // as a ReportedValue names it (HEX_BYTE, STRING, PANEL, PARM, FONT)
    std::string_view entry;     // "1", "standard mode 3", FONT_8X16N
    std::string_view expected;  // the name that belongs at the refused line; empty where none
    std::size_t room = 0;       // a string's room: the characters its stored text may take
    std::size_t over = 0;       // characters of the string's text, to the refused line, beyond it
    bool lineEnds = false;      // a string block: each of its lines takes two of the room
};

// A parameter table entry once the import has stored all its values: its name as the values
// name it, its 64 bytes as stored, and for each byte the data file line of its value.
struct ReportedEntry {
    std::string_view entry;  // "standard mode 12", "extended 1"
    bool extended = false;
    std::span<const std::uint8_t, kParameterEntryBytes> bytes;
    std::span<const std::uint32_t, kParameterEntryBytes> lines;
};

// A parameter entry as the warnings and the companions name it: "standard mode 12" is
// "mode 12"; "extended 1" stays.
[[nodiscard]] constexpr std::string_view modeName(std::string_view entry) {
    constexpr std::string_view kStandard = "standard ";
    return entry.starts_with(kStandard) ? entry.substr(kStandard.size()) : entry;
}

// Told of each value as it is written or stored, in the data file's order.
// The views are valid only during the call.
class ValueObserver {
public:
    virtual ~ValueObserver() = default;
    virtual void value(const ReportedValue& v) = 0;
    // True for an observer that wants only the values that give a warning (a note, or a label
    // that is not its place's name): the import then makes a record of those alone.
    [[nodiscard]] virtual bool warnedOnly() const { return false; }
    // The import refuses the line it read last (not called for a failure to read or write).
    virtual void refused(const RefusedLine& line) { (void)line; }
    // Told of each parameter table entry the import has stored, where wantsEntries() is true.
    [[nodiscard]] virtual bool wantsEntries() const { return false; }
    virtual void parameterEntry(const ReportedEntry&) {}
};

}  // namespace kesta
