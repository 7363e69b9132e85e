/*
 * Gathers the glyphs of the BIOS fonts into a FontSet, from an image through its directory's font
 * offsets or from the FONT sections of a data file through a sink, and stores changed glyphs back
 * into an image. Both ways of reading fill the same structure, so a caller can draw or compare
 * glyphs without knowing their source. Changes go into the image in memory; putting it on disk is
 * the caller's task.
 */
#include "font_set.h"

#include "datafile/grammar.h"
#include "bios/directory.h"
#include "bios/font_glyphs.h"
#include "bios/image.h"
#include "datafile/reader.h"
#include "datafile/values.h"
#include "import/import.h"

namespace kesta::fonts {

namespace {

constexpr std::string_view kKeywordPrefix = grammar::kFontKeywordLead;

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
    explicit FontSetSink(FontSet& fonts) : fonts_(fonts) {}
    void fontBlock(std::size_t font) override {
        // This call has to come before the font's glyphs: clearing here makes a later block
        // replace an earlier one instead of adding to it. The font counts as present even if no
        // glyph follows.
        fonts_[font].present = true;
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
    // bare is a view into upper, which must therefore live as long as the search. font_8x16n and
    // 8x16n both come down to 8X16N, which is compared with the keywords past their prefix.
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
        const std::uint16_t offset = dir.fontOffsets[i];
        if (offset == kNoOffset) continue;
        FontGlyphs& out = fonts[i];
        out.present = true;
        // The library's locator of the font's glyphs, or of a supplement font's records.
        const kesta::FontGlyphs located(image, i, offset);
        for (std::uint32_t n = 0, count = located.count(); n < count; ++n)
            out.glyphs.push_back(glyphAt(image, located.code(n), located.rowsAt(n), located.rows()));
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
    // Glyphs are paired by position, so after must keep the order of before. A refusal returns at
    // once and leaves the glyphs stored so far in the image.
    for (std::size_t n = 0; n < after.glyphs.size() && n < before.glyphs.size(); ++n) {
        const Glyph& g = after.glyphs[n];
        if (g == before.glyphs[n]) continue;
        stored.clear();
        // A supplement record leads with its code: code 41h with 14 rows is stored as 15 bytes,
        // where a complete font's glyph is the 14 rows alone.
        if (!complete) stored.push_back(g.code);
        stored.insert(stored.end(), g.rows.begin(), g.rows.end());
        if (ErrorCode rc = storeFontGlyph(dir, font, static_cast<std::uint32_t>(n), stored, image); rc != err::ok)
            return rc;
    }
    return err::ok;
}

ErrorCode applyDataFonts(DataFileReader& in, const Directory& dir, BiosImage& image) {
    return importFontSections(in, dir, image);
}

}  // namespace kesta::fonts
