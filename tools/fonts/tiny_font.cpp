/*
 * Turns characters into small bitmaps and measures text set in them. The shapes are strings of '#'
 * and '.' in a constant table, checked at compile time so that a malformed drawing stops the
 * build. A lookup folds lower case to upper, scans the table and gives a pointer into it or null;
 * the glyph test and the glyph builder both rest on it. Text width is summed from the built
 * glyphs.
 */
#include "tiny_font.h"

#include <string_view>

namespace kesta::fonts {

namespace {

struct Drawing {
    char c;
    // The width is not stored but found as size / 5: the 20 characters of 'G' make it four pixels
    // wide.
    std::string_view rows;  // five rows of equal width, '#' a set pixel
};

// clang-format off
constexpr Drawing kDrawings[] = {
    {'0', "###" "#.#" "#.#" "#.#" "###"},      {'1', ".#." "##." ".#." ".#." "###"},
    {'2', "###" "..#" "###" "#.." "###"},      {'3', "###" "..#" ".##" "..#" "###"},
    {'4', "#.#" "#.#" "###" "..#" "..#"},      {'5', "###" "#.." "##." "..#" "##."},
    {'6', ".##" "#.." "##." "#.#" ".#."},      {'7', "###" "..#" "..#" ".#." ".#."},
    {'8', ".##." "#..#" ".##." "#..#" ".##."}, {'9', ".#." "#.#" ".##" "..#" "##."},
    {'A', ".#." "#.#" "###" "#.#" "#.#"},      {'B', "##." "#.#" "##." "#.#" "##."},
    {'C', ".##" "#.." "#.." "#.." ".##"},      {'D', "##." "#.#" "#.#" "#.#" "##."},
    {'E', "###" "#.." "##." "#.." "###"},      {'F', "###" "#.." "##." "#.." "#.."},
    {'G', ".###" "#..." "#.##" "#..#" ".###"}, {'H', "#.#" "#.#" "###" "#.#" "#.#"},
    {'I', "###" ".#." ".#." ".#." "###"},      {'J', "..#" "..#" "..#" "#.#" ".#."},
    {'K', "#..#" "#.#." "##.." "#.#." "#..#"}, {'L', "#.." "#.." "#.." "#.." "###"},
    {'M', "#...#" "##.##" "#.#.#" "#...#" "#...#"},
    {'N', "#..#" "##.#" "#.##" "#..#" "#..#"}, {'O', ".##." "#..#" "#..#" "#..#" ".##."},
    {'P', "##." "#.#" "##." "#.." "#.."},      {'Q', ".##." "#..#" "#..#" "#.#." ".#.#"},
    {'R', "##." "#.#" "##." "#.#" "#.#"},      {'S', ".##" "#.." ".#." "..#" "##."},
    {'T', "###" ".#." ".#." ".#." ".#."},      {'U', "#..#" "#..#" "#..#" "#..#" ".##."},
    {'V', "#...#" "#...#" "#...#" ".#.#." "..#.."},
    {'W', "#...#" "#...#" "#.#.#" "##.##" "#...#"},
    {'X', "#.#" "#.#" ".#." "#.#" "#.#"},      {'Y', "#.#" "#.#" ".#." ".#." ".#."},
    {'Z', "####" "...#" "..#." ".#.." "####"},
    {' ', "..." "..." "..." "..." "..."},      {'_', "..." "..." "..." "..." "###"},
    {'-', "..." "..." "###" "..." "..."},      {'+', "..." ".#." "###" ".#." "..."},
    {':', "." "#" "." "#" "."},                {'.', "." "." "." "." "#"},
    {',', ".." ".." ".#" ".#" "#."},           {'/', "..#" "..#" ".#." "#.." "#.."},
    {'>', "#.." ".#." "..#" ".#." "#.."},      {'(', ".#" "#." "#." "#." ".#"},
    {')', "#." ".#" ".#" ".#" "#."},           {'?', "##." "..#" ".#." "..." ".#."},
};
// clang-format on

constexpr bool wellFormed() {
    for (const Drawing& d : kDrawings) {
        const std::size_t width = d.rows.size() / kTinyHeight;
        // Division drops a remainder, so the product is compared too: 16 characters would give
        // width 3, but 15 is not 16. A width over five would lose pixels, as the row mask starts
        // at bit 4.
        if (width == 0 || width > kTinyMaxWidth || d.rows.size() != width * kTinyHeight)
            return false;
        for (char p : d.rows)
            if (p != '#' && p != '.') return false;
    }
    return true;
}
static_assert(wellFormed());

char folded(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

const Drawing* drawingOf(char c) {
    c = folded(c);
    for (const Drawing& d : kDrawings)
        if (d.c == c) return &d;
    return nullptr;
}

}  // namespace

bool hasTinyGlyph(char c) {
    return drawingOf(c) != nullptr;
}

TinyGlyph tinyGlyph(char c) {
    const Drawing* d = drawingOf(c);
    // '?' must stay in the table, since its pointer is used below without another null test.
    if (d == nullptr) d = drawingOf('?');
    TinyGlyph g;
    g.width = static_cast<int>(d->rows.size()) / kTinyHeight;
    // Row r starts at r * width in the string. The last row of 'L', "###", sets 0x10, 0x08 and
    // 0x04, giving 0x1C.
    for (int r = 0; r < kTinyHeight; ++r)
        for (int x = 0; x < g.width; ++x)
            if (d->rows[static_cast<std::size_t>(r * g.width + x)] == '#')
                g.rows[static_cast<std::size_t>(r)] =
                    static_cast<std::uint8_t>(g.rows[static_cast<std::size_t>(r)] | (0x10 >> x));
    return g;
}

int tinyTextWidth(std::string_view text, int scale) {
    int width = 0;
    for (char c : text) width += (tinyGlyph(c).width + 1) * scale;
    // With scale 2, "A:" adds (3 + 1) * 2 and (1 + 1) * 2, 12 in all; taking off the gap after the
    // last character leaves 10. Empty text gives 0 instead of -scale.
    return width > 0 ? width - scale : 0;
}

}  // namespace kesta::fonts
