// The FONT sections of a data file read without a BIOS image, for what shows
// a data file's fonts by themselves: the blocks of a section follow the
// catalogue's order, any of them left out, and a supplement font runs to its
// [00] line, as many records as it holds.
#include <vector>

#include "bios/catalogue.h"
#include "bios/image.h"
#include "datafile/grammar.h"
#include "datafile/reader.h"
#include "datafile/values.h"
#include "import/import.h"

namespace kesta {

namespace {

ErrorCode readCompleteBlock(DataFileReader& in, std::size_t font, FontSectionSink& out) {
    const FontInfo& info = FontInfoTable[font];
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(info.glyphBytes));
    for (int n = 0; n < info.glyphCount; ++n) {
        if (ErrorCode rc = readGlyphRows(in, rows); rc != err::ok) return rc;
        out.glyph(font, static_cast<std::uint8_t>(info.firstCode + n), rows);
    }
    return err::ok;
}

ErrorCode readSupplementBlock(DataFileReader& in, std::size_t font, FontSectionSink& out) {
    const FontInfo& info = FontInfoTable[font];
    // No BIOS says how many records there are; no more fit in the 64 KB window than this, so
    // a longer list cannot be a font's.
    const std::size_t maxRecords = kWindowSize / static_cast<std::size_t>(info.glyphBytes + 1);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(info.glyphBytes));
    for (std::size_t records = 0;; ++records) {
        if (ErrorCode rc = in.readCodeLine(); rc != err::ok) return rc;
        const std::string_view token = in.token(0);
        if (token == grammar::kSupplementEnd) return err::ok;
        std::uint16_t code = 0;
        if (ErrorCode rc = parseValue(token, ItemType::HEX_BYTE, code); rc != err::ok) return rc;
        // A code of 0 would end the font in the image: only "00" may say so.
        if (static_cast<std::uint8_t>(code) == 0 || records == maxRecords) return err::supplementEndExpected;
        if (ErrorCode rc = readGlyphRows(in, rows); rc != err::ok) return rc;
        out.glyph(font, static_cast<std::uint8_t>(code), rows);
    }
}

}  // namespace

ErrorCode readFontSectionAlone(DataFileReader& in, FontSectionSink& out, bool& headerPending) {
    if (headerPending) {
        headerPending = false;
        if (ErrorCode rc = in.readDataLine(); rc != err::ok) return rc;
        if (!in.token(0).starts_with(grammar::kFontTableLead)) return err::fontConfigExpected;
    }
    std::size_t next = 0;
    for (;;) {
        if (ErrorCode rc = in.readDataLine(); rc != err::ok) return rc;
        if (in.token(0) == grammar::kHeadingMarker) {
            in.hold();
            return err::ok;
        }
        std::size_t font = next;
        while (font < kFontCount && in.token(0) != FontInfoTable[font].fontKeyword) ++font;
        if (font == kFontCount) return err::fontName;
        out.fontBlock(font);
        const FontInfo& info = FontInfoTable[font];
        ErrorCode rc = info.complete()                          ? readCompleteBlock(in, font, out)
                       : info.fontKind == FontKind::supplement ? readSupplementBlock(in, font, out)
                                                               : err::ok;
        if (rc != err::ok) return rc;
        next = font + 1;
    }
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

}  // namespace kesta
