/*
 * Paints a sign-on screen as one ink value per dot. drawSignOnScreen starts from all paper, asks
 * screenGlyph for each message cell's rows and sets only the lit dots, so a skipped cell stays
 * paper.
 */
#include "screen.h"

namespace kesta::fonts {

namespace {

constexpr std::size_t kFont8x16 = 4;
constexpr std::size_t kSupplement9x16 = 5;
constexpr std::uint8_t kFirstLineGraphic = 0xC0;
constexpr std::uint8_t kLastLineGraphic = 0xDF;

}  // namespace

const std::vector<std::uint8_t>* screenGlyph(const FontSet& fonts, std::uint8_t code) {
    // The indices depend on the table's order; reordering it stops the build here.
    static_assert(FontInfoTable[kFont8x16].fontKeyword == "FONT_8X16N");
    static_assert(FontInfoTable[kSupplement9x16].fontKeyword == "FONT_8X16S");
    if (fonts[kSupplement9x16].present)
        for (const Glyph& g : fonts[kSupplement9x16].glyphs)
            if (g.code == code) return &g.rows;
    const FontGlyphs& normal = fonts[kFont8x16];
    // This font is indexed by code, so glyph n must be code n. The returned pointer refers into
    // `fonts`.
    if (!normal.present || code >= normal.glyphs.size()) return nullptr;
    return &normal.glyphs[code].rows;
}

ScreenPixels drawSignOnScreen(const FontSet& fonts, const SignOnScreen& screen, bool lineGraphics) {
    ScreenPixels p;
    p.ink.assign(static_cast<std::size_t>(p.width * p.height), ScreenInk::paper);
    const ScreenInk ink = screen.shown ? ScreenInk::message : ScreenInk::faded;
    for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            const ScreenCell& cell = screen.at(column, row);
            if (!cell.message) continue;
            const std::vector<std::uint8_t>* rows = screenGlyph(fonts, cell.code);
            if (rows == nullptr) continue;
            const bool ninth = lineGraphics && cell.code >= kFirstLineGraphic && cell.code <= kLastLineGraphic;
            // A shorter glyph leaves paper below it; a taller one is cut off.
            for (int y = 0; y < kScreenCellHeight && static_cast<std::size_t>(y) < rows->size(); ++y) {
                const std::uint8_t bits = (*rows)[static_cast<std::size_t>(y)];
                const int top = row * kScreenCellHeight + y;
                for (int x = 0; x < kScreenCellWidth; ++x) {
                    const bool set = x < 8 ? (bits & (0x80 >> x)) != 0 : ninth && (bits & 0x01) != 0;
                    // Row 1, y 3, column 2, x 4 gives top 19 and, at width 720, index 13680 + 18 +
                    // 4 = 13702.
                    if (set) p.ink[static_cast<std::size_t>(top * p.width + column * kScreenCellWidth + x)] = ink;
                }
            }
        }
    }
    return p;
}

}  // namespace kesta::fonts
