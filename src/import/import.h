// The import: a data file read front to back, every value patched into the
// image in memory. Writing the image back is the caller's next step, so a
// failed import changes no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bios/catalogue.h"
#include "core/error_code.h"
#include "datafile/value_report.h"

namespace kesta {

struct BiosImage;
struct Directory;
class DataFileReader;
class Progress;
class ValueObserver;

// What a section heading's keyword names: an OEM item type (`index` its row), a register group
// (`index` its slot), the parameter tables or the fonts; 144 for a keyword that names none.
enum class SectionKind { itemType = 1, registerGroup = 2, parameters = 3, fonts = 4 };
[[nodiscard]] ErrorCode classifyHeading(const Directory& dir, std::string_view keyword,
                                        SectionKind& kind, int& index);

// Reads the data file up to its END_OEM_DATA line: 144..162 and 256..258 for
// what the data file holds wrongly, with the reader at the line concerned. An observer, when
// given, is told of each value as it is stored (the report of value_report.h).
[[nodiscard]] ErrorCode runImport(DataFileReader& in, const Directory& dir, BiosImage& image,
                                  Progress& progress, ValueObserver* observer = nullptr);

// Reads data lines up to the next FONT heading: `found` on it, not found on the END_OEM_DATA
// line; 161 when the file ends first. Lines of ten or more words are passed over too, for
// they may belong to a string's text.
[[nodiscard]] ErrorCode findFontSection(DataFileReader& in, bool& found);

// Only the FONT sections of a data file, each read as the import reads it into the image;
// the lines between them are passed over up to the END_OEM_DATA line (161 when the file ends
// first). The other errors are the font import's, with the reader at the line concerned.
[[nodiscard]] ErrorCode importFontSections(DataFileReader& in, const Directory& dir,
                                           BiosImage& image);

// The glyphs of a FONT section as a data file holds them, read without a BIOS image.
class FontSectionSink {
public:
    virtual ~FontSectionSink() = default;
    // A block of the font at catalogue index `font` begins.
    virtual void fontBlock(std::size_t font) = 0;
    // The block's next glyph: a complete font's in code order, a supplement font's records as
    // they stand; glyphBytes rows.
    virtual void glyph(std::size_t font, std::uint8_t code, std::span<const std::uint8_t> rows) = 0;
};

// Every FONT section of a data file, read without a BIOS image: the font blocks of a section
// come in catalogue order (any of them left out), and a supplement font runs to its [00] line.
// The errors are the import's: 149, 150, 154, 156, 159, 160, and 161 for a file without its
// end line.
[[nodiscard]] ErrorCode readFontSectionsAlone(DataFileReader& in, FontSectionSink& out);
// One FONT section so read, from the line after its heading: font blocks until the next
// heading, which is left for the caller to read again. The FONT_CONFIG_TABLE line is expected
// while `headerPending`, which it clears.
[[nodiscard]] ErrorCode readFontSectionAlone(DataFileReader& in, FontSectionSink& out, bool& headerPending);

// Where a check of a data file alone stopped: the line of a refusal (the reader's last line,
// or the heading of a section that no BIOS could hold).
struct DataFileLine {
    std::uint32_t number = 0;
    std::string text;
};

// The import's reading of a data file without a BIOS: every heading, BEGIN and END, name and
// value is read and parsed as the import reads it, and each value is told to the observer
// (without image offsets). The counts that only a BIOS gives (how many values a section
// holds, registers, entries, supplement records; the room of a string) are taken from the
// file. 0, or the import's code for what no BIOS would take, with `where` at the line.
[[nodiscard]] ErrorCode checkDataFileAlone(DataFileReader& in, ValueObserver* observer, DataFileLine& where);

// A glyph whose rows in a data file are not as many as its font's: found by the label that the
// export writes before each glyph (grammar::kGlyphLabel), which the import itself passes over.
// Read only to explain a refused font, so an import that succeeds never looks at the labels.
struct GlyphSlip {
    std::uint32_t line = 0;  // the glyph's label; 0 when every labelled glyph has its rows
    std::size_t font = 0;    // catalogue index
    std::uint8_t code = 0;   // as the label names it
    int rows = 0;            // the glyph rows between its label and the next
};
// The first such glyph in the FONT sections of the data file, read from its start to its
// END_OEM_DATA line or the first slip.
[[nodiscard]] GlyphSlip findGlyphSlip(DataFileReader& in);

// Stores glyph `n` of the font at catalogue index `font` into the image, the one way every
// glyph gets there: for a complete font the glyph of code firstCode + n (glyphBytes rows),
// for a supplement font its n-th record (the code byte, then the rows). 146, as for a
// glyph that the import cannot store, when the font is absent, `n` or the size of `bytes`
// does not fit it, or the bytes lie outside the loaded image.
[[nodiscard]] ErrorCode storeFontGlyph(const Directory& dir, std::size_t font, std::uint32_t n,
                                       std::span<const std::uint8_t> bytes, BiosImage& image);

}  // namespace kesta

namespace kesta {

// What the import stores for one value line of the export with `typed` in place of the
// value, as it reads that line in its section: the value and the import's note, or the
// import's code for the line (154, 157, 158 ...). The line is the one the export writes,
// "\tNAME=[typed]", read through the import's own reader.
struct TypedValue {
    std::uint16_t value = 0;
    ValueNote note = ValueNote::none;
};
// An OEM item, a register table's field or further byte, a parameter.
[[nodiscard]] ErrorCode importTypedValue(ItemType type, std::string_view typed, TypedValue& out);
// A register: `old` and `mask` the BIOS's byte and mask, the mask applied as the import applies
// it (where the register's record holds an index).
[[nodiscard]] ErrorCode importTypedRegister(std::string_view typed, std::uint8_t old, std::uint8_t mask,
                                            bool maskApplies, TypedValue& out);
// A glyph's rows, one typed row each, as the rows of a character: their bytes into `rows`.
[[nodiscard]] ErrorCode importTypedGlyph(std::span<const std::string_view> typed, std::span<std::uint8_t> rows);
// A string block's lines (the text between BEGIN and END, each line ended by LF), stored into
// an item of `room` bytes: the bytes the import stores, each line ended by CR LF, without the
// NUL. A text the import takes for empty leaves `stored` empty.
[[nodiscard]] ErrorCode importTypedTextBlock(std::string_view lines, std::uint16_t room, std::string& stored);
// A further string's text on its bracketed line, stored into an item of `room` bytes.
[[nodiscard]] ErrorCode importTypedBracketedText(std::string_view text, std::uint16_t room, std::string& stored);

}  // namespace kesta
