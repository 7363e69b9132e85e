// The glyphs of the nine fonts, as a BIOS image holds them or as a data file
// writes them, gathered for drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bios/catalogue.h"
#include "core/error_code.h"

namespace kesta {
struct BiosImage;
class DataFileReader;
struct Directory;
}  // namespace kesta

namespace kesta::fonts {

struct Glyph {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> rows;  // one byte per scan line, bit 7 the leftmost pixel
    bool operator==(const Glyph&) const = default;
};

// A complete font holds its glyphs in code order from the catalogue's first
// code; a supplement font its records in the order they are stored.
struct FontGlyphs {
    bool present = false;
    std::vector<Glyph> glyphs;
};

using FontSet = std::array<FontGlyphs, kFontCount>;

// The catalogue index of a font named by its keyword (FONT_8X16N) or by the
// keyword without its FONT_ prefix (8X16N), in any case; -1 for no font.
[[nodiscard]] int findFont(std::string_view name);

// The fonts that the image's font table locates, read the way the export
// reads them.
[[nodiscard]] FontSet readImageFonts(const BiosImage& image, const Directory& dir);

// The fonts of the FONT sections of a data file, read without a BIOS image: the fonts of a section must follow the
// catalogue's order, and a supplement font runs to its [00] line. Lines
// outside FONT sections are passed over. The errors are the import's:
// 149, 150, 154, 156, 159, 160, and 161 for a file without its end line.
[[nodiscard]] ErrorCode readDataFonts(DataFileReader& in, FontSet& fonts);

// Patches the image with every FONT section of a data file, through the
// import's own font importer, so that the image
// afterwards holds the glyphs that an import would write. Lines outside
// FONT sections are passed over; 161 for a file without its end line.
[[nodiscard]] ErrorCode applyDataFonts(DataFileReader& in, const Directory& dir,
                                       BiosImage& image);

// Stores into the image, through the import's storing of glyphs, each glyph
// of `after` that differs from the same glyph of `before` (the font at
// catalogue index `font` as readImageFonts read it): a complete font's glyph
// by its position, a supplement record with its code. The import's errors.
[[nodiscard]] ErrorCode storeChangedGlyphs(const Directory& dir, std::size_t font, const FontGlyphs& before,
                                           const FontGlyphs& after, BiosImage& image);

}  // namespace kesta::fonts
