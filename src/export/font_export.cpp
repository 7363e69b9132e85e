// The FONT section: every font the BIOS holds, one block per character.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "bios/catalogue.h"
#include "datafile/grammar.h"
#include "datafile/values.h"
#include "export/sections.h"

namespace kesta {

namespace {

// A glyph row's line, "\t\t\t[", the eight bits, "]" and the line end, for every byte value
// and either line end: the rows are the bulk of an export.
using RowLines = std::array<std::array<char, 16>, 256>;
// Filled at compile time and indexed by the glyph byte. With a one-character line end a row uses
// 14 of its 16 characters, with two it uses 15, and the rest stay zero.
constexpr RowLines rowLines(std::string_view lineEnd) {
    RowLines table {};
    for (std::size_t value = 0; value < table.size(); ++value) {
        std::array<char, 16>& line = table[value];
        std::ranges::copy(grammar::kGlyphRowOpen, line.begin());
        // Bit 7 comes first, so the leftmost character is the high bit: 0x81 gives 10000001.
        for (std::size_t bit = 0; bit < 8; ++bit) line[4 + bit] = (value >> (7 - bit)) & 1 ? '1' : '0';
        line[12] = ']';
        std::copy(lineEnd.begin(), lineEnd.end(), line.begin() + 13);
    }
    return table;
}
constexpr RowLines kRowLinesCrLf = rowLines("\r\n");
constexpr RowLines kRowLinesLf = rowLines("\n");
constexpr std::size_t kRowChars = 13;  // without the line end

constexpr std::size_t kLongestCharacter = 20 + 9 + 19 * 16;
// writeCharacter fills the writer's room without checking bounds, so these two assertions are what
// keeps it inside. A font with taller glyphs needs the 19 raised here and in the sum above.
static_assert(std::all_of(FontInfoTable.begin(), FontInfoTable.end(),
                          [](const FontInfo& f) { return f.glyphBytes <= 19; }));
static_assert(kLongestCharacter <= DataFileWriter::kMaxRoom);

// Writes `end` (a line end) at `out`; the bytes after it.
char* putLineEnd(char* out, std::string_view end) {
    // Only the length of the line end is looked at: two characters mean CR LF, anything else LF.
    if (end.size() == 2) *out++ = '\r';
    *out++ = '\n';
    return out;
}

// A glyph as the report gives it: its rows joined by blanks, from the character's first
// line on.
void reportGlyph(const ExportContext& ex, const FontInfo& font, std::string_view hex,
                 std::uint16_t glyph, bool withCodeLine) {
    // Each row takes nine characters, eight bits and a blank, and the last blank is left out of
    // the text: 16 rows give 143 characters. A font needs at least one row, since the length is
    // worked out as rows * 9 - 1.
    constexpr std::size_t kMostRows = 32;
    const auto rows = std::min(static_cast<std::size_t>(font.glyphBytes), kMostRows);
    char text[kMostRows * 9];
    for (std::size_t r = 0; r < rows; ++r) {
        formatBitRow(ex.image.readByte(static_cast<std::uint16_t>(glyph + r)), std::span<char, 8>(text + r * 9, 8));
        text[r * 9 + 8] = ' ';
    }
    const char name[3] = {hex[0], hex[1], 'h'};
    // The rows begin after the comment line, and for a supplement font after the code line too,
    // hence 1 or 2 lines ahead.
    ex.reporter->report(ex.image, grammar::kFontSection, font.fontKeyword, std::string_view(name, 3),
                        std::string_view(text, rows * 9 - 1), glyph, rows, withCodeLine ? 2 : 1,
                        static_cast<std::uint32_t>(rows));
}

// One character, laid out in place: its comment line, for a supplement font its code line,
// and one row line per scan line.
void writeCharacter(const ExportContext& ex, const FontInfo& font, std::uint8_t code,
                    std::uint16_t glyph, bool withCodeLine) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char hex[2] = {kHex[code >> 4], kHex[code & 0x0F]};
    // Told before the character is handed over, so that the report knows its line.
    if (ex.reporter != nullptr) reportGlyph(ex, font, std::string_view(hex, 2), glyph, withCodeLine);
    const BiosImage& image = ex.image;
    DataFileWriter& out = ex.out;
    const int rows = font.glyphBytes;
    const std::string_view lineEnd = out.lineEnd();
    char* const start = out.room().data();
    char* at = start;
    at = std::copy(grammar::kGlyphLabel.begin(), grammar::kGlyphLabel.end(), at);
    *at++ = hex[0];
    *at++ = hex[1];
    *at++ = 'h';
    at = putLineEnd(at, lineEnd);
    if (withCodeLine) {
        at = std::copy_n("\t\t\t[", 4, at);
        *at++ = hex[0];
        *at++ = hex[1];
        *at++ = ']';
        at = putLineEnd(at, lineEnd);
    }
    const RowLines& lines = lineEnd.size() == 2 ? kRowLinesCrLf : kRowLinesLf;
    const std::size_t rowBytes = kRowChars + lineEnd.size();
    const std::span<const std::uint8_t> loaded = image.loadedBytes();
    if (glyph + static_cast<std::size_t>(rows) <= loaded.size()) {
        // The usual glyph, whole within the loaded bytes.
        for (std::uint8_t row : loaded.subspan(glyph, static_cast<std::size_t>(rows))) {
            std::memcpy(at, lines[row].data(), 16);
            at += rowBytes;
        }
    } else {
        for (int r = 0; r < rows; ++r, at += rowBytes)
            std::memcpy(at, lines[image.readByte(static_cast<std::uint16_t>(glyph + r))].data(), 16);
    }
    out.used(static_cast<std::size_t>(at - start));
}

void writeFontHeading(DataFileWriter& out, const FontInfo& font, std::string_view count) {
    out.writeLine({grammar::kCommentStart, "\n", grammar::kCommentStart, font.fontDescription, "\n", grammar::kCommentStart, "- ", count,
                           "\n", grammar::kCommentStart, "\n", font.fontKeyword, grammar::kSubheadingEnd, "\n", "\n"});
}

void exportFont(const ExportContext& ex, std::size_t i) {
    const FontInfo& font = FontInfoTable[i];
    const FontGlyphs glyphs(ex.image, i, ex.dir.fontOffsets[i]);
    DataFileWriter& out = ex.out;
    if (font.complete()) {
        writeFontHeading(out, font, std::to_string(font.glyphCount) + " characters");
        for (std::uint32_t n = 0, count = glyphs.count(); n < count && !out.failed(); ++n)
            writeCharacter(ex, font, glyphs.code(n), glyphs.rowsAt(n), false);
        return;
    }
    if (!glyphs.supplement()) return;
    const std::uint32_t records = glyphs.count();
    if (records == 0) {
        out.writeLine({grammar::kCommentStart, "\n", grammar::kCommentStart, font.fontDescription, "\n", grammar::kCommentStart,
                               "- not defined", "\n", grammar::kCommentStart, "\n", font.fontKeyword, grammar::kSubheadingEnd, "\n",
                               grammar::kSupplementEndLine, "\n", "\n", "\n"});
        return;
    }
    writeFontHeading(out, font, std::to_string(records) + " characters");
    for (std::uint32_t n = 0; n < records && !out.failed(); ++n)
        writeCharacter(ex, font, glyphs.code(n), glyphs.rowsAt(n), true);
    out.writeLine({grammar::kCommentStart, "End of ", font.fontDescription, "\n", grammar::kSupplementEndLine, "\n", "\n",
                           "\n"});
}

}  // namespace

ErrorCode exportFonts(const ExportContext& ex) {
    ex.out.writeLine({grammar::kHeadingStart, grammar::kFontSection, grammar::kHeadingEnd, "\n"});
    ex.out.writeLine({grammar::kCommentStart, "\n", grammar::kCommentStart, "Font bits pattern", "\n", grammar::kCommentStart, "\n"});
    ex.out.writeLine({grammar::kFontTable, grammar::kSubheadingEnd, "\n", "\n"});
    // The same index picks the font's description and its offset in the directory, so the two
    // tables must keep the same order.
    for (std::size_t i = 0; i < kFontCount; ++i) {
        // A font without an offset is left out of the file, yet it still counts as a progress
        // step.
        if (ex.dir.fontOffsets[i] != kNoOffset) exportFont(ex, i);
        if (ErrorCode rc = stepProgress(ex, 9, static_cast<std::int16_t>(i + 1)); rc != err::ok)
            return rc;
    }
    // Returned even when a write has failed, as exportFont gives no status; runExport's check of
    // the writer after the section reports that failure.
    return err::ok;
}

}  // namespace kesta
