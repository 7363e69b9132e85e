// The FONT section: every font the BIOS holds, in table order.
#include <vector>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "datafile/grammar.h"
#include "datafile/value_notes.h"
#include "datafile/values.h"
#include "import/import.h"
#include "import/sections.h"

namespace kesta {

namespace {

// Tells the observer of glyph n of font i (or supplement record n), whose rows end at the line
// just read: `rows` as stored, from `offset`.
void reportGlyph(ImportContext& im, std::size_t i, unsigned code, std::string_view typedCode,
                 ValueNote codeNote, std::uint32_t codeLine, std::span<const std::uint8_t> rows,
                 std::uint16_t offset) {
    const FontInfo& font = FontInfoTable[i];
    // The rows as typed, where any of them is not eight binary digits: the stored rows with
    // those in their place.
    const DataFileReader::OddRows& odd = im.in.oddRows();
    char typed[32 * 9];
    std::size_t typedSize = 0;
    if (odd.line != 0) {
        for (std::size_t r = 0; r < rows.size() && r < odd.text.size(); ++r) {
            if (r != 0) typed[typedSize++] = ' ';
            std::array<char, 8> bits {};
            if ((odd.rows >> r & 1u) != 0)
                bits = odd.text[r];
            else
                formatBitRow(rows[r], bits);
            std::copy(bits.begin(), bits.end(), typed + typedSize);
            typedSize += bits.size();
        }
    }
    const std::uint32_t oddLine = odd.line;
    im.in.clearOddRows();
    const std::string_view name = grammar::glyphName(static_cast<std::uint8_t>(code));
    ReportedValue v;
    v.section = grammar::kFontSection;
    v.entry = font.fontKeyword;
    v.name = name;
    v.label = typedCode.empty() ? name : typedCode;
    v.text = {typed, typedSize};
    v.bytes = rows;
    v.offset = offset;
    const auto count = static_cast<std::uint32_t>(rows.size());
    v.line = im.in.importLineNumber() + 1u - count;
    v.lineCount = count;
    v.noteLine = codeNote != ValueNote::none ? codeLine : oddLine;
    v.note = codeNote != ValueNote::none ? codeNote
             : oddLine != 0              ? ValueNote::glyphRowChars
                                         : ValueNote::none;
    im.observer->value(v);
}

ErrorCode importFont(ImportContext& im, std::size_t i) {
    const FontInfo& font = FontInfoTable[i];
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (im.in.token(0) != font.fontKeyword) return err::fontName;
    const auto rows = static_cast<std::size_t>(font.glyphBytes);
    const FontGlyphs glyphs(im.image, i, im.dir.fontOffsets[i]);
    if (font.complete()) {
        std::vector<std::uint8_t> glyph(rows);
        for (int g = 0; g < font.glyphCount; ++g) {
            if (ErrorCode rc = readGlyphRows(im.in, glyph); rc != err::ok) return rc;
            const auto n = static_cast<std::uint32_t>(g);
            if (ErrorCode rc = storeFontGlyph(im.dir, i, n, glyph, im.image); rc != err::ok) return rc;
            if (im.observer != nullptr && (im.everyValue || im.in.oddRows().line != 0))
                reportGlyph(im, i, glyphs.code(n), {}, ValueNote::none, 0, glyph, glyphs.rowsAt(n));
        }
        return err::ok;
    }
    if (!glyphs.supplement()) return err::ok;
    // The records that the image holds now decide how many must follow.
    const std::uint32_t records = glyphs.count();
    std::vector<std::uint8_t> record(1 + rows);
    for (std::uint32_t e = 0; e < records; ++e) {
        if (ErrorCode rc = im.in.readCodeLine(); rc != err::ok) return rc;
        std::uint16_t code = 0;
        if (ErrorCode rc = parseValue(im.in.token(0), ItemType::HEX_BYTE, code); rc != err::ok) return rc;
        record[0] = static_cast<std::uint8_t>(code);
        // The code as typed, kept for the report: the rows' lines replace it.
        ShortName typedCode;
        if (im.observer != nullptr && (im.everyValue || code > 0xFF)) typedCode.add(im.in.typedToken(0));
        const std::uint32_t codeLine = im.in.importLineNumber();
        if (ErrorCode rc = readGlyphRows(im.in, std::span(record).subspan(1)); rc != err::ok)
            return rc;
        if (ErrorCode rc = storeFontGlyph(im.dir, i, e, record, im.image); rc != err::ok) return rc;
        if (im.observer != nullptr && (im.everyValue || im.in.oddRows().line != 0 || code > 0xFF))
            reportGlyph(im, i, record[0], typedCode.view(), code > 0xFF ? ValueNote::beyondField : ValueNote::none,
                        codeLine, std::span(record).subspan(1), glyphs.rowsAt(e));
    }
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    return im.in.token(0) == grammar::kSupplementEnd ? err::ok : err::supplementEndExpected;
}

}  // namespace

ErrorCode storeFontGlyph(const Directory& dir, std::size_t font, std::uint32_t n,
                         std::span<const std::uint8_t> bytes, BiosImage& image) {
    if (font >= kFontCount || dir.fontOffsets[font] == kNoOffset) return err::invalidDataFormat;
    const FontGlyphs glyphs(image, font, dir.fontOffsets[font]);
    const FontInfo& info = glyphs.info();
    const std::uint32_t size = glyphs.stride();
    if (bytes.size() != size || !glyphs.holdsGlyphs() ||
        (info.complete() && n >= static_cast<std::uint32_t>(info.glyphCount)))
        return err::invalidDataFormat;
    // Offsets wrap at 64 KB, as every offset into the image does.
    const std::uint16_t at = glyphs.recordAt(n);
    if (image.writeBytes(at, bytes)) return err::ok;
    // Byte by byte where the glyph wraps or leaves the loaded bytes: those before it are stored.
    for (std::uint32_t k = 0; k < size; ++k)
        if (!image.writeByte(static_cast<std::uint16_t>(at + k), bytes[k])) return err::invalidDataFormat;
    return err::ok;
}

ErrorCode findFontSection(DataFileReader& in, bool& found) {
    for (;;) {
        ErrorCode rc = in.readDataLine();
        if (rc == err::noEndOfData) return rc;
        if (rc != err::ok || in.token(0) != grammar::kHeadingMarker) continue;
        found = in.token(1) == grammar::kFontSection;
        if (found || in.token(1) == grammar::kEndOfData) return err::ok;
    }
}

ErrorCode importFontSections(DataFileReader& in, const Directory& dir, BiosImage& image) {
    NoProgress quiet;
    ImportContext im {in, dir, image, quiet};
    for (;;) {
        bool found = false;
        if (ErrorCode rc = findFontSection(in, found); rc != err::ok) return rc;
        if (!found) return err::ok;
        if (ErrorCode rc = importFonts(im); rc != err::ok) return rc;
    }
}

ErrorCode importFonts(ImportContext& im) {
    im.progress.showProgress(-1, 60);
    // The FONT_CONFIG_TABLE line opens the first FONT section of a run,
    // whether or not the BIOS holds any font.
    if (im.state.fontHeaderPending) {
        im.state.fontHeaderPending = false;
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        if (!im.in.token(0).starts_with(grammar::kFontTableLead)) return err::fontConfigExpected;
    }
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (im.dir.fontOffsets[i] != kNoOffset)
            if (ErrorCode rc = importFont(im, i); rc != err::ok) {
                // A glyph that cannot be stored is no slip of the data file's lines.
                if (rc == err::invalidDataFormat) return rc;
                return refuseLine(im, rc, {grammar::kFontSection, FontInfoTable[i].fontKeyword, {}});
            }
        im.progress.showProgress(-2, 4);
    }
    return err::ok;
}

}  // namespace kesta
