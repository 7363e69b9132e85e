#include "font_set.h"

#include "datafile/grammar.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "datafile/reader.h"
#include "datafile/values.h"
#include "import/import.h"

namespace kesta::fonts {

namespace {

constexpr std::string_view kKeywordPrefix = grammar::kFontKeywordLead;

bool isFullFont(const FontInfo& font) {
    return font.complete();
}

Glyph glyphAt(const BiosImage& image, std::uint8_t code, std::uint16_t at, int rows) {
    Glyph g{ code, {} };
    g.rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        g.rows.push_back(image.readByte(static_cast<std::uint16_t>(at + r)));
    return g;
}

ErrorCode readGlyphRows(DataFileReader& in, Glyph& g, int rows) {
    g.rows.assign(static_cast<std::size_t>(rows), 0);
    return readGlyphRows(in, g.rows);
}

ErrorCode readFullFontBlock(DataFileReader& in, const FontInfo& font, FontGlyphs& out) {
    out.glyphs.clear();
    for (int n = 0; n < font.glyphCount; ++n) {
        Glyph g{ static_cast<std::uint8_t>(font.firstCode + n), {} };
        if (ErrorCode rc = readGlyphRows(in, g, font.glyphBytes); rc != err::ok) return rc;
        out.glyphs.push_back(std::move(g));
    }
    return err::ok;
}

ErrorCode readSupplementBlock(DataFileReader& in, const FontInfo& font, FontGlyphs& out) {
    // No BIOS says how many records there are; no more fit in the 64 KB
    // window than this, so a longer list cannot be a font's.
    const std::size_t maxRecords = kWindowSize / static_cast<std::size_t>(font.glyphBytes + 1);
    out.glyphs.clear();
    for (;;) {
        if (ErrorCode rc = in.readDataLine(); rc != err::ok) return rc;
        std::string_view token = in.token(0);
        if (token == grammar::kSupplementEnd) return err::ok;
        std::uint16_t code = 0;
        if (ErrorCode rc = parseValue(token, ItemType::HEX_BYTE, code); rc != err::ok) return rc;
        // A code of 0 would end the font in the image: only "00" may say so.
        if (static_cast<std::uint8_t>(code) == 0 || out.glyphs.size() == maxRecords)
            return err::supplementEndExpected;
        Glyph g{ static_cast<std::uint8_t>(code), {} };
        if (ErrorCode rc = readGlyphRows(in, g, font.glyphBytes); rc != err::ok) return rc;
        out.glyphs.push_back(std::move(g));
    }
}

// One FONT section: font blocks until the next heading, which is left for
// the caller to read again.
ErrorCode readFontSection(DataFileReader& in, FontSet& fonts, bool& headerPending) {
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
        std::size_t i = next;
        while (i < kFontCount && in.token(0) != FontInfoTable[i].fontKeyword) ++i;
        if (i == kFontCount) return err::fontName;
        const FontInfo& font = FontInfoTable[i];
        FontGlyphs& out = fonts[i];
        ErrorCode rc = isFullFont(font)                  ? readFullFontBlock(in, font, out)
                       : font.fontKind == FontKind::supplement ? readSupplementBlock(in, font, out)
                                                         : err::ok;
        if (rc != err::ok) return rc;
        out.present = true;
        next = i + 1;
    }
}

}  // namespace

int findFont(std::string_view name) {
    std::string upper = upperCase(name);
    std::string_view bare = upper;
    if (bare.starts_with(kKeywordPrefix)) bare.remove_prefix(kKeywordPrefix.size());
    for (std::size_t i = 0; i < kFontCount; ++i) {
        std::string_view keyword = FontInfoTable[i].fontKeyword;
        if (keyword.substr(kKeywordPrefix.size()) == bare) return static_cast<int>(i);
    }
    return -1;
}

FontSet readImageFonts(const BiosImage& image, const Directory& dir) {
    FontSet fonts;
    for (std::size_t i = 0; i < kFontCount; ++i) {
        const FontInfo& font = FontInfoTable[i];
        const std::uint16_t offset = dir.fontOffsets[i];
        if (offset == kNoOffset) continue;
        FontGlyphs& out = fonts[i];
        out.present = true;
        if (isFullFont(font)) {
            for (int n = 0; n < font.glyphCount; ++n)
                out.glyphs.push_back(glyphAt(
                    image, static_cast<std::uint8_t>(font.firstCode + n),
                    static_cast<std::uint16_t>(offset + n * font.glyphBytes), font.glyphBytes));
        } else if (font.fontKind == FontKind::supplement) {
            const std::uint32_t records = countSupplementRecords(image, offset, font.glyphBytes);
            std::uint16_t at = offset;
            for (std::uint32_t n = 0; n < records; ++n) {
                out.glyphs.push_back(glyphAt(image, image.readByte(at),
                                             static_cast<std::uint16_t>(at + 1), font.glyphBytes));
                at = static_cast<std::uint16_t>(at + font.glyphBytes + 1);
            }
        }
    }
    return fonts;
}

ErrorCode readDataFonts(DataFileReader& in, FontSet& fonts) {
    bool headerPending = true;
    for (;;) {
        bool found = false;
        if (ErrorCode rc = findFontSection(in, found); rc != err::ok) return rc;
        if (!found) return err::ok;
        if (ErrorCode rc = readFontSection(in, fonts, headerPending); rc != err::ok) return rc;
    }
}

ErrorCode applyDataFonts(DataFileReader& in, const Directory& dir, BiosImage& image) {
    return importFontSections(in, dir, image);
}

}  // namespace kesta::fonts
