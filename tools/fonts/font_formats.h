// Fonts in the formats that font tools speak: PSF (the Linux console's, 1 and
// 2), BDF 2.1 (X11's and the font editors') and raw glyph bytes (the DOS font
// editors' .F08, .F14, .F16 files). Plain functions over bytes, with no file
// of their own, so that any front end can use them.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "font_set.h"

namespace kesta::fonts {

enum class FontFormat { psf, bdf, raw };

// The format named on the command line ("psf", "bdf", "raw").
[[nodiscard]] std::optional<FontFormat> fontFormatNamed(std::string_view name);
// The file name ending of a font written in the format: .psf, .bdf, and for
// raw glyph bytes .f and the height in two digits (.f16).
[[nodiscard]] std::string fontFileSuffix(FontFormat format, std::size_t font);

// Why a font cannot be written as raw glyph bytes; empty when it can.
[[nodiscard]] std::string rawRefusal(std::size_t font);

// A font of the BIOS as a file: a PSF 2 file, a BDF 2.1 text or raw bytes.
// Each glyph is mapped to the Unicode character its code shows in code page
// 437 (a PSF Unicode table; BDF encodings under ISO10646-1). A supplement
// font writes its records by code; raw glyph bytes hold complete fonts only
// (rawRefusal). `family` names the font in BDF (the file's stem).
[[nodiscard]] std::string fontFileBytes(FontFormat format, std::size_t font, const FontGlyphs& glyphs,
                                        std::string_view family);

// One glyph of a font file.
struct FileGlyph {
    std::vector<std::uint8_t> rows;  // one byte a scan line, bit 7 the leftmost pixel
    std::vector<char32_t> unicodes;  // the characters it shows, where the file says
    std::optional<std::uint32_t> code;  // a BDF encoding that is not Unicode
};

struct FontFile {
    std::string format;  // "PSF 1", "PSF 2", "BDF", "raw"
    int width = 8;
    int height = 0;
    bool byUnicode = false;  // the glyphs carry the characters they show
    std::vector<FileGlyph> glyphs;
};

// The largest font file read, unpacked: far more than any font of 8-pixel
// glyphs needs (a BDF of 65,536 glyphs of 32 rows).
inline constexpr std::size_t kMaxFontFileBytes = 16u << 20;

// Reads a font file told by its content: PSF 1 and PSF 2 by their magic
// numbers, BDF by its STARTFONT line, and raw glyph bytes by their size,
// which must be 256 glyphs of the height of the font `font` (or as many as
// it holds). Glyphs wider than 8 pixels are refused; narrower ones stand at
// the left. Returns the reason of a refusal, empty on success.
[[nodiscard]] std::string readFontFile(std::span<const std::uint8_t> bytes, std::size_t font, FontFile& out);

// What loading a font file into a BIOS font does.
struct LoadPlan {
    FontGlyphs after;                     // the font with the file's glyphs in place
    std::vector<std::uint8_t> keptCodes;  // codes the file gives no glyph for
    std::size_t changed = 0;              // glyphs whose bytes change
};

// Each code's glyph in the file (null: none): by Unicode where the file maps its glyphs to
// characters (the first that shows the code's own character in code page 437, else the first
// that shows a twin of it), by position otherwise.
[[nodiscard]] std::array<const FileGlyph*, 256> glyphsByCode(const FontFile& file);

// Puts the file's glyphs over the BIOS font's: by Unicode where the file maps
// its glyphs to characters (each code takes the glyph of the character code
// page 437 shows for it), by position otherwise. The height must be the
// font's. Returns the reason of a refusal, empty on success.
[[nodiscard]] std::string planFontLoad(const FontFile& file, std::size_t font, const FontGlyphs& current,
                                       LoadPlan& plan);

// Codes as a short list of hexadecimal ranges: "01-1f, 7f, b0-df".
[[nodiscard]] std::string codeRanges(std::span<const std::uint8_t> codes);

}  // namespace kesta::fonts
