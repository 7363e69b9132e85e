// The FONT section: every font the BIOS holds, in table order.
#include <vector>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "datafile/grammar.h"
#include "datafile/value_notes.h"
#include "datafile/values.h"
#include "import/sections.h"

namespace kesta {

namespace {

ErrorCode copyIntoImage(BiosImage& image, std::uint16_t offset, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!image.writeByte(static_cast<std::uint16_t>(offset + i), bytes[i]))
            return err::invalidDataFormat;
    return err::ok;
}

// Tells the observer of a glyph (or a supplement record, its code first) stored at `offset`;
// its rows end at the line just read.
void reportGlyph(ImportContext& im, const FontInfo& font, unsigned code, std::string_view typedCode,
                 ValueNote codeNote, std::span<const std::uint8_t> bytes, std::uint16_t offset) {
    ShortName name;
    std::array<char, 4> hex {};
    static constexpr char kDigits[] = "0123456789abcdef";
    hex[0] = kDigits[(code >> 4) & 0x0F];
    hex[1] = kDigits[code & 0x0F];
    name.add({hex.data(), 2}).add("h");
    ReportedValue v;
    v.section = grammar::kFontSection;
    v.entry = font.fontKeyword;
    v.name = name.view();
    v.label = typedCode.empty() ? name.view() : typedCode;
    v.text = typedCode;
    v.bytes = bytes;
    v.offset = offset;
    const auto rows = static_cast<std::uint32_t>(font.glyphBytes);
    v.line = im.in.importLineNumber() + 1u - rows - (typedCode.empty() ? 0u : 1u);
    v.lineCount = rows + (typedCode.empty() ? 0u : 1u);
    v.noteLine = im.in.takeOddRowLine();
    v.note = codeNote != ValueNote::none ? codeNote
             : v.noteLine != 0           ? ValueNote::glyphRowChars
                                         : ValueNote::none;
    im.observer->value(v);
}

ErrorCode importFont(ImportContext& im, std::size_t i) {
    const FontInfo& font = FontInfoTable[i];
    BiosImage& image = im.image;
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (im.in.token(0) != font.fontKeyword) return err::fontName;
    const auto rows = static_cast<std::size_t>(font.glyphBytes);
    std::uint16_t offset = im.dir.fontOffsets[i];
    if (font.fontKind == normalFont || font.fontKind == boldFont) {
        std::vector<std::uint8_t> glyph(rows);
        for (int g = 0; g < font.glyphCount; ++g) {
            if (ErrorCode rc = readGlyphRows(im.in, glyph); rc != err::ok) return rc;
            if (ErrorCode rc = copyIntoImage(image, offset, glyph); rc != err::ok) return rc;
            if (im.observer != nullptr)
                reportGlyph(im, font, static_cast<unsigned>(font.firstCode + g), {}, ValueNote::none, glyph, offset);
            offset = static_cast<std::uint16_t>(offset + rows);
        }
        return err::ok;
    }
    if (font.fontKind != supplementFont) return err::ok;
    // The records that the image holds now decide how many must follow.
    const std::uint32_t records = countSupplementRecords(image, offset, font.glyphBytes);
    std::vector<std::uint8_t> record(1 + rows);
    for (std::uint32_t e = 0; e < records; ++e) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        std::uint16_t code = 0;
        if (ErrorCode rc = parseValue(im.in.token(0), HEX_BYTE, code); rc != err::ok) return rc;
        record[0] = static_cast<std::uint8_t>(code);
        // The code as typed, kept for the report: the rows' lines replace it.
        ShortName typedCode;
        if (im.observer != nullptr) typedCode.add(im.in.typedToken(0));
        if (ErrorCode rc = readGlyphRows(im.in, std::span(record).subspan(1)); rc != err::ok)
            return rc;
        if (ErrorCode rc = copyIntoImage(image, offset, record); rc != err::ok) return rc;
        if (im.observer != nullptr)
            reportGlyph(im, font, record[0], typedCode.view(),
                        code > 0xFF ? ValueNote::beyondField : ValueNote::none, record, offset);
        offset = static_cast<std::uint16_t>(offset + 1 + rows);
    }
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    return im.in.token(0) == grammar::kSupplementEnd ? err::ok : err::supplementEndExpected;
}

}  // namespace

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
            if (ErrorCode rc = importFont(im, i); rc != err::ok) return rc;
        im.progress.showProgress(-2, 4);
    }
    return err::ok;
}

}  // namespace kesta
