// The parts of the import, one per kind of section, over one running state.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "core/error_code.h"
#include "core/progress.h"
#include "datafile/reader.h"
#include "datafile/value_report.h"
#include "datafile/values.h"
#include "import/import.h"

namespace kesta {

// What the sections read so far tell the ones that follow.
struct ImportState {
    int stringItemIndex = 0;
    int otherStringIndex = 0;
    bool fontHeaderPending = true;
    std::array<int, kItemTypeCount> sectionsOfType {};
};

// The reading of a data file: into a BIOS image, or alone, without one. Read alone, the shape
// of each section (how many values, registers, entries and supplement records it holds, the
// room of a string) is taken from the file itself where the directory would give it, nothing
// is stored, and `dir` and `image` (empty) are not looked at.
struct ImportContext {
    DataFileReader& in;
    const Directory& dir;
    BiosImage& image;
    Progress& progress;
    ImportState state {};
    ValueObserver* observer = nullptr;  // told of each value stored, when there is one
    bool everyValue = false;            // the observer wants every value, not only the warned
    bool alone = false;
    FontSectionSink* glyphs = nullptr;  // told of each font block and glyph read, when there is one
    // Read alone: a section whose heading no BIOS could hold is refused at its heading, which
    // this is told of, for the reader has moved past it.
    DataFileLine* refusedHeading = nullptr;
};

// Every BIOS refuses a text that does not fit 200 bytes with its NUL: the room of a string
// read alone.
inline constexpr std::uint16_t kLargestStringRoom = grammar::kMaxStringBytes - 1;

// The bytes a field value takes in the image, little-endian, for the report.
struct StoredBytes {
    std::array<std::uint8_t, 2> bytes {};
    std::size_t size = 0;
    [[nodiscard]] std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};
[[nodiscard]] StoredBytes storedBytes(ItemType type, std::uint16_t value);

// Tells `observer` of a value of `type` stored at `at` from the line `in` read last: `v` names
// it (section, entry, name, note), this adds the label as typed, `text`, the stored bytes and
// the line.
void reportStored(const DataFileReader& in, ValueObserver& observer, ReportedValue& v, ItemType type,
                  std::string_view text, std::uint16_t at, std::uint16_t value);

// Returns `rc`, the refusal of the line read last, having told the observer (when there is one)
// what belonged there.
[[nodiscard]] inline ErrorCode refuseLine(const ImportContext& im, ErrorCode rc, const RefusedLine& what) {
    if (im.observer != nullptr) im.observer->refused(what);
    return rc;
}

// The n-th further item or string of a section, counted from 1.
struct OtherNumber {
    int n;
};
[[nodiscard]] inline OtherNumber otherNumber(int n) { return {n}; }

// A short name made in place: a number after a keyword, an entry's number.
struct ShortName {
    std::array<char, 48> chars {};
    std::size_t size = 0;
    ShortName& add(std::string_view text);
    // A decimal number of at least `digits` digits.
    ShortName& addNumber(unsigned number, std::size_t digits = 1);
    // The number of a further item or string as the export writes it (formatItemNumber).
    ShortName& addNumber(OtherNumber n);
    [[nodiscard]] std::string_view view() const { return {chars.data(), size}; }
};

[[nodiscard]] ErrorCode importOemItems(ImportContext& im, int row);
// Further strings (a sub-heading and a bracketed text each) up to the next other line, which
// is held for the caller. The export writes the strings of ItemType::STRING entries that follow entries
// of other types without a heading of their own, so they may also come between sections:
// continuesStrings tells whether the line just read at the top level is such a string.
[[nodiscard]] ErrorCode importFurtherStrings(ImportContext& im);
[[nodiscard]] bool continuesStrings(const ImportContext& im);
// A string block's text, from the line after BEGIN to the line that begins with END: each line
// ended with CR LF; 153 for a tenth line, 155 once the text and its NUL exceed `limit` (the
// text then holds the refused line too).
[[nodiscard]] ErrorCode readStringBlock(DataFileReader& in, std::size_t limit, std::string& text, int& lines);
// A further string's text: between "=[" and the last "]" of the next line that is not a comment
// or empty, read as it stands into `line`; 154 for a line without one.
[[nodiscard]] ErrorCode readBracketedText(DataFileReader& in, std::string& line, std::string_view& text);
[[nodiscard]] ErrorCode importRegisterGroup(ImportContext& im, int slot);
// A register group section read alone, its heading's keyword naming the group: its entries run
// while the next line opens one, its further header bytes and registers while they come.
[[nodiscard]] ErrorCode readRegisterGroupAlone(ImportContext& im, std::string_view keyword);
// The sections of a data file up to its END_OEM_DATA line, into the image or alone.
[[nodiscard]] ErrorCode importSections(ImportContext& im);
[[nodiscard]] ErrorCode importParameterTables(ImportContext& im);
[[nodiscard]] ErrorCode importFonts(ImportContext& im);

// Token 1 of the current line, parsed as `type`; 154 when the line has none.
[[nodiscard]] inline ErrorCode parseLineValue(const DataFileReader& in, ItemType type, std::uint16_t& value) {
    if (!in.hasToken(1)) return err::invalidInput;
    return parseValue(in.token(1), type, value);
}

}  // namespace kesta
