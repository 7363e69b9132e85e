// Drawing the sheets: a font's glyphs in a labelled grid, and the glyphs of
// two font sets side by side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "font_set.h"
#include "screen.h"

namespace kesta::fonts {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kPaper{ 255, 255, 255 };
inline constexpr Rgb kInk{ 0, 0, 0 };
inline constexpr Rgb kLabelInk{ 64, 64, 64 };
inline constexpr Rgb kGridLine{ 192, 192, 192 };
inline constexpr Rgb kOnlyBefore{ 208, 0, 0 };
inline constexpr Rgb kOnlyAfter{ 0, 160, 0 };

inline constexpr int kMinScale = 1;
inline constexpr int kMaxScale = 8;

// A picture of a few colours, rows top first: each pixel the index of its
// colour in the palette, which gains a colour where one is first drawn (at
// most kMaxColours; the sheets use six). Drawing outside it is clipped.
class Canvas {
public:
    static constexpr std::size_t kMaxColours = 16;
    Canvas(int width, int height, Rgb background);
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] Rgb at(int x, int y) const;
    void fill(int x, int y, int w, int h, Rgb colour);
    // Draws a text in the tiny font from its top left corner.
    void text(int x, int y, std::string_view text, int scale, Rgb colour);
    [[nodiscard]] std::span<const std::uint8_t> pixels() const { return pixels_; }
    [[nodiscard]] std::span<const Rgb> palette() const { return palette_; }

private:
    [[nodiscard]] std::uint8_t indexOf(Rgb colour);

    int width_;
    int height_;
    std::vector<Rgb> palette_;
    std::uint8_t lastIndex_ = 0;  // the colour drawn last, most often drawn next
    std::vector<std::uint8_t> pixels_;
};

// Where a font sheet puts things. Glyph pixel (x, y) of cell n covers the
// scale x scale square from (cellX(n) + x * scale, cellY(n) + y * scale).
struct SheetGeometry {
    int scale = 0;
    int labelScale = 0;
    int columns = 0;
    int rows = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    int gridLeft = 0;    // x of the first vertical grid line
    int gridTop = 0;     // y of the first row's top grid line (full fonts) or label strip
    int labelStrip = 0;  // height of the code labels above each row (supplement fonts)
    int rowPitch = 0;
    int width = 0;
    int height = 0;
    [[nodiscard]] int cellX(std::size_t n) const;
    [[nodiscard]] int cellY(std::size_t n) const;
};

// A complete font is a grid of 16 columns (8 for the 128-character fonts),
// labelled with the low digit of the code above each column and the code of
// each row's first character beside it; a supplement font is rows of up to
// 16 records, each labelled with its code.
[[nodiscard]] SheetGeometry fontSheetGeometry(std::size_t fontIndex, std::size_t glyphCount,
                                              int scale);
[[nodiscard]] Canvas drawFontSheet(std::size_t fontIndex, const FontGlyphs& font, int scale);

struct CompareRequest {
    int scale = 3;
    std::vector<std::uint8_t> codes;  // empty: every glyph that differs
    int onlyFont = -1;                // a catalogue index, or -1 for all fonts
    std::string beforeName;
    std::string afterName;
};

// One row of a compare sheet: a font's glyph at the same position in both
// sets; a supplement record that one set lacks is absent there.
struct GlyphPair {
    std::size_t font = 0;
    const Glyph* before = nullptr;
    const Glyph* after = nullptr;
};

[[nodiscard]] std::vector<GlyphPair> comparedGlyphs(const FontSet& before, const FontSet& after,
                                                    const CompareRequest& request);

// Row k of a compare sheet shows glyph pixel (x, y) of its before, after and
// difference cells at (rows[k].x[j] + x * scale, rows[k].top + y * scale).
// The rows run down in blocks of kCompareRowsPerBlock, each block under its
// own column headings, the blocks side by side.
inline constexpr std::size_t kCompareRowsPerBlock = 32;

struct CompareCells {
    int top = 0;
    std::array<int, 3> x{};
};

struct CompareGeometry {
    int scale = 0;
    int width = 0;
    int height = 0;
    std::vector<CompareCells> rows;
};

[[nodiscard]] CompareGeometry compareSheetGeometry(const std::vector<GlyphPair>& pairs,
                                                   const CompareRequest& request);
// The difference cell draws a pixel set in both glyphs in kInk, one set only
// before in kOnlyBefore and one set only after in kOnlyAfter.
[[nodiscard]] Canvas drawCompareSheet(const std::vector<GlyphPair>& pairs,
                                      const CompareRequest& request);

// The sign-on screen as mode 3 shows it, light grey on black (the faded message dark grey), and
// under it the caption's lines in the small font, each line wrapped to the screen's width.
inline constexpr Rgb kScreenPaper{0, 0, 0};
inline constexpr Rgb kScreenInk{170, 170, 170};
inline constexpr Rgb kScreenFaded{85, 85, 85};
inline constexpr int kCaptionScale = 2;
[[nodiscard]] Canvas drawScreenPicture(const ScreenPixels& pixels, std::string_view caption);

}  // namespace kesta::fonts
