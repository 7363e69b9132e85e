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

// Stores glyph n where the locator puts it: a complete glyph's rows, a supplement record's code
// byte and rows (`bytes`, of the locator's stride). Offsets wrap at 64 KB, as every offset into
// the image does.
ErrorCode storeGlyph(const FontGlyphs& glyphs, std::uint32_t n, std::span<const std::uint8_t> bytes,
                     BiosImage& image) {
    const std::uint16_t at = glyphs.recordAt(n);
    if (image.writeBytes(at, bytes)) return err::ok;
    // Byte by byte where the glyph wraps or leaves the loaded bytes: those before it are stored.
    for (std::size_t k = 0; k < bytes.size(); ++k)
        if (!image.writeByte(static_cast<std::uint16_t>(at + k), bytes[k])) return err::invalidDataFormat;
    return err::ok;
}

// Tells the observer of glyph n of font i (or supplement record n), whose rows end at the line
// just read: `rows` as stored, from `offset`.
void reportGlyph(ImportContext& im, std::size_t i, unsigned code, std::string_view typedCode,
                 ValueNote codeNote, std::uint32_t codeLine, std::span<const std::uint8_t> rows,
                 std::uint16_t offset) {
    const FontInfo& font = FontInfoTable[i];
    // The rows as typed, where any of them is not eight binary digits: the stored rows with
    // those in their place.
    const DataFileReader::OddRows& odd = im.in.oddRows();
    // Holds 32 rows: eight characters each with 31 separating spaces take 287 of the 288. A font
    // with taller glyphs needs a larger buffer.
    char typed[32 * 9];
    std::size_t typedSize = 0;
    if (odd.line != 0) {
        for (std::size_t r = 0; r < rows.size() && r < odd.text.size(); ++r) {
            if (r != 0) typed[typedSize++] = ' ';
            std::array<char, 8> bits {};
            // Bit r of the mask marks row r as typed oddly. With a mask of binary 100 only the
            // third row is copied as typed; the others are written out from their stored bytes.
            if ((odd.rows >> r & 1u) != 0)
                bits = odd.text[r];
            else
                formatBitRow(rows[r], bits);
            std::copy(bits.begin(), bits.end(), typed + typedSize);
            typedSize += bits.size();
        }
    }
    // Copied before the clearing, since `odd` refers to the reader's own record. The clearing
    // keeps importFont from taking this glyph's marks for those of the next.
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
    // A value carries a single note, so one about the code goes before one about the rows, and the
    // line number follows the same choice.
    v.noteLine = codeNote != ValueNote::none ? codeLine : oddLine;
    v.note = codeNote != ValueNote::none ? codeNote
             : oddLine != 0              ? ValueNote::glyphRowChars
                                         : ValueNote::none;
    // The observer is not tested here, so callers must do it. The text is a view of the local
    // buffer and ends with this call.
    im.observer->value(v);
}

// Font i's block: its keyword line, then its glyphs, a complete font's glyphCount of them, a
// supplement font's records (with a BIOS as many as the image holds now; alone up to its [00]
// line) and the [00] line. Made for each way of reading, so that the import's loop asks nothing
// of the other.
template <bool kAlone>
ErrorCode importFont(ImportContext& im, std::size_t i) {
    const FontInfo& font = FontInfoTable[i];
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (im.in.token(0) != font.fontKeyword) return err::fontName;
    constexpr bool store = !kAlone;
    FontSectionSink* const sink = im.glyphs;
    if (sink != nullptr) sink->fontBlock(i);
    const auto rows = static_cast<std::size_t>(font.glyphBytes);
    const FontGlyphs glyphs(im.image, i, im.dir.fontOffsets[i]);
    if (font.complete()) {
        std::vector<std::uint8_t> glyph(rows);
        for (int g = 0; g < font.glyphCount; ++g) {
            if (ErrorCode rc = readGlyphRows(im.in, glyph); rc != err::ok) return rc;
            const auto n = static_cast<std::uint32_t>(g);
            if constexpr (store)
                if (ErrorCode rc = storeGlyph(glyphs, n, glyph, im.image); rc != err::ok) return rc;
            if (sink != nullptr) sink->glyph(i, glyphs.code(n), glyph);
            if (im.observer != nullptr && (im.everyValue || im.in.oddRows().line != 0))
                reportGlyph(im, i, glyphs.code(n), {}, ValueNote::none, 0, glyph, kAlone ? std::uint16_t {0} : glyphs.rowsAt(n));
        }
        return err::ok;
    }
    if (!glyphs.supplement()) return err::ok;
    // The records that the image holds now decide how many must follow. Read alone, no more
    // than fit in the window can be a font's.
    const std::uint32_t records =
        kAlone ? kWindowSize / static_cast<std::uint32_t>(rows + 1) : glyphs.count();
    std::vector<std::uint8_t> record(1 + rows);
    for (std::uint32_t e = 0; kAlone || e < records; ++e) {
        if (ErrorCode rc = im.in.readCodeLine(); rc != err::ok) return rc;
        if (kAlone && im.in.token(0) == grammar::kSupplementEnd) return err::ok;
        std::uint16_t code = 0;
        if (ErrorCode rc = parseValue(im.in.token(0), ItemType::HEX_BYTE, code); rc != err::ok) return rc;
        // A code of 0 would end the font in the image: only "00" may say so.
        if (kAlone && (static_cast<std::uint8_t>(code) == 0 || e == records)) return err::supplementEndExpected;
        record[0] = static_cast<std::uint8_t>(code);
        // The code as typed, kept for the report: the rows' lines replace it.
        ShortName typedCode;
        if (im.observer != nullptr && (im.everyValue || code > 0xFF)) typedCode.add(im.in.typedToken(0));
        const std::uint32_t codeLine = im.in.importLineNumber();
        if (ErrorCode rc = readGlyphRows(im.in, std::span(record).subspan(1)); rc != err::ok)
            return rc;
        if constexpr (store)
            if (ErrorCode rc = storeGlyph(glyphs, e, record, im.image); rc != err::ok) return rc;
        if (sink != nullptr) sink->glyph(i, record[0], std::span(record).subspan(1));
        if (im.observer != nullptr && (im.everyValue || im.in.oddRows().line != 0 || code > 0xFF))
            reportGlyph(im, i, record[0], typedCode.view(), code > 0xFF ? ValueNote::beyondField : ValueNote::none,
                        codeLine, std::span(record).subspan(1), kAlone ? std::uint16_t {0} : glyphs.rowsAt(e));
    }
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    return im.in.token(0) == grammar::kSupplementEnd ? err::ok : err::supplementEndExpected;
}

// Read alone, the font blocks of a section come in catalogue order, any of them left out, up to
// the next heading, which is left for the caller.
ErrorCode readFontBlocksAlone(ImportContext& im) {
    for (std::size_t next = 0;;) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        im.in.hold();
        if (im.in.token(0) == grammar::kHeadingMarker) return err::ok;
        std::size_t font = next;
        while (font < kFontCount && im.in.token(0) != FontInfoTable[font].fontKeyword) ++font;
        if (font == kFontCount) return refuseLine(im, err::fontName, {grammar::kFontSection, {}, {}});
        if (ErrorCode rc = importFont<true>(im, font); rc != err::ok) {
            if (rc == err::invalidDataFormat) return rc;
            return refuseLine(im, rc, {grammar::kFontSection, FontInfoTable[font].fontKeyword, {}});
        }
        next = font + 1;
    }
}

}  // namespace

ErrorCode storeFontGlyph(const Directory& dir, std::size_t font, std::uint32_t n,
                         std::span<const std::uint8_t> bytes, BiosImage& image) {
    if (font >= kFontCount || dir.fontOffsets[font] == kNoOffset) return err::invalidDataFormat;
    const FontGlyphs glyphs(image, font, dir.fontOffsets[font]);
    const FontInfo& info = glyphs.info();
    if (bytes.size() != glyphs.stride() || !glyphs.holdsGlyphs() ||
        (info.complete() && n >= static_cast<std::uint32_t>(info.glyphCount)))
        return err::invalidDataFormat;
    return storeGlyph(glyphs, n, bytes, image);
}

// Skips ahead to the next FONT heading and leaves it as the current line, so the next read gives
// the section's first line. Reaching the end line is no error: it returns ok with `found` false.
ErrorCode findFontSection(DataFileReader& in, bool& found) {
    for (;;) {
        ErrorCode rc = in.readDataLine();
        // Other read errors are passed over, since they lie in lines that this search skips
        // anyway. This one must end the loop, as no end line will come.
        if (rc == err::noEndOfData) return rc;
        if (rc != err::ok || in.token(0) != grammar::kHeadingMarker) continue;
        found = in.token(1) == grammar::kFontSection;
        if (found || in.token(1) == grammar::kEndOfData) return err::ok;
    }
}

ErrorCode readFontSectionAlone(DataFileReader& in, FontSectionSink& out, bool& headerPending) {
    // Nothing is read from these nor stored into them: read alone, the file gives the fonts.
    const Directory dir;
    BiosImage image;
    NoProgress quiet;
    ImportContext im {in, dir, image, quiet};
    im.alone = true;
    im.glyphs = &out;
    im.state.fontHeaderPending = headerPending;
    const ErrorCode rc = importFonts(im);
    headerPending = im.state.fontHeaderPending;
    return rc;
}

ErrorCode readFontSectionsAlone(DataFileReader& in, FontSectionSink& out) {
    bool headerPending = true;
    for (;;) {
        bool found = false;
        if (ErrorCode rc = findFontSection(in, found); rc != err::ok) return rc;
        if (!found) return err::ok;
        if (ErrorCode rc = readFontSectionAlone(in, out, headerPending); rc != err::ok) return rc;
    }
}

ErrorCode importFontSections(DataFileReader& in, const Directory& dir, BiosImage& image) {
    NoProgress quiet;
    // One context serves all the sections, so its state remembers that the font table line has
    // been read and later sections are not asked for it.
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
    if (im.alone) return readFontBlocksAlone(im);
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (im.dir.fontOffsets[i] != kNoOffset)
            if (ErrorCode rc = importFont<false>(im, i); rc != err::ok) {
                // A glyph that cannot be stored is no slip of the data file's lines.
                if (rc == err::invalidDataFormat) return rc;
                return refuseLine(im, rc, {grammar::kFontSection, FontInfoTable[i].fontKeyword, {}});
            }
        im.progress.showProgress(-2, 4);
    }
    return err::ok;
}

}  // namespace kesta
