/*
 * Collects the fonts of a BIOS image or a data file into a FontSet, indexed like FontInfoTable,
 * and writes changed glyphs back into an image. Complete fonts are plain runs of glyph rows,
 * whereas supplement fonts are records of a code byte and its rows; reading and storing both
 * branch on this. An edit reads the glyphs, changes a copy and gives both to storeChangedGlyphs,
 * which relies on the two having the same order.
 */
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

// The glyphs of a data file's FONT sections, each font's from its last block.
class FontSetSink final : public FontSectionSink {
public:
    // Holds a reference, so the FontSet must outlive the sink.
    explicit FontSetSink(FontSet& fonts) : fonts_(fonts) {}
    void fontBlock(std::size_t font) override {
        fonts_[font].present = true;
        // A later block replaces the glyphs of an earlier one instead of adding to them.
        fonts_[font].glyphs.clear();
    }
    void glyph(std::size_t font, std::uint8_t code, std::span<const std::uint8_t> rows) override {
        fonts_[font].glyphs.push_back(Glyph {code, {rows.begin(), rows.end()}});
    }

private:
    FontSet& fonts_;
};

}  // namespace

int findFont(std::string_view name) {
    std::string upper = upperCase(name);
    std::string_view bare = upper;
    // The lead is optional and case does not matter, since the name was put in upper case first.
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
        // A font the image lacks keeps its empty entry, with its place in the set unchanged.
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
                // Steps over the code byte and the rows: 15 bytes a record for a font of 14 rows.
                at = static_cast<std::uint16_t>(at + font.glyphBytes + 1);
            }
        }
    }
    return fonts;
}

ErrorCode readDataFonts(DataFileReader& in, FontSet& fonts) {
    FontSetSink sink(fonts);
    return readFontSectionsAlone(in, sink);
}

ErrorCode storeChangedGlyphs(const Directory& dir, std::size_t font, const FontGlyphs& before,
                             const FontGlyphs& after, BiosImage& image) {
    const bool complete = FontInfoTable[font].complete();
    std::vector<std::uint8_t> stored;
    // Glyphs are paired by position, and extra ones in the longer list are ignored.
    for (std::size_t n = 0; n < after.glyphs.size() && n < before.glyphs.size(); ++n) {
        const Glyph& g = after.glyphs[n];
        if (g == before.glyphs[n]) continue;
        stored.clear();
        // A supplement record is stored with its code in front, as readImageFonts reads it.
        if (!complete) stored.push_back(g.code);
        stored.insert(stored.end(), g.rows.begin(), g.rows.end());
        // Stops at the first error; glyphs before it have already been passed on for storing.
        if (ErrorCode rc = storeFontGlyph(dir, font, static_cast<std::uint32_t>(n), stored, image); rc != err::ok)
            return rc;
    }
    return err::ok;
}

ErrorCode applyDataFonts(DataFileReader& in, const Directory& dir, BiosImage& image) {
    return importFontSections(in, dir, image);
}

}  // namespace kesta::fonts
