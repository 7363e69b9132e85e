// Turns the drawn glyphs into the byte images of the sample BIOS fonts: one byte per scan line,
// bit 7 the leftmost pixel. Codes 20h to 7Fh come from ascii_glyphs.h; the box-drawing,
// shade and block characters of the upper half are computed for each cell height; every other
// code is blank.
// Licence: MIT, as the rest of the project.
#pragma once

#include "ascii_glyphs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kesta::glyphs {

constexpr std::uint8_t rowBits(const char* row) {
    std::uint8_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = static_cast<std::uint8_t>((bits << 1) | (row[i] == 'X' ? 1 : 0));
    return bits;
}

constexpr bool wellFormed(const char* row) {
    for (int i = 0; i < 8; ++i)
        if (row[i] != 'X' && row[i] != '.') return false;
    return row[8] == '\0';
}

template <std::size_t N, std::size_t H>
constexpr bool allWellFormed(const GlyphRows<H> (&table)[N]) {
    for (const auto& glyph : table)
        for (const char* row : glyph)
            if (!wellFormed(row)) return false;
    return true;
}

static_assert(allWellFormed(kAscii8x16));
static_assert(allWellFormed(kAscii8x8));

using Glyph = std::vector<std::uint8_t>;

namespace detail {

// Line weight of each arm of a box-drawing character: 0 none, 1 single, 2 double.
struct Arms {
    std::uint8_t up, down, left, right;
};

inline constexpr std::uint8_t kFirstBoxCode = 0xB3;
inline constexpr std::array<Arms, 0xDA - 0xB3 + 1> kBoxArms = {{
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0},  // B3 B4 B5 B6
    {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0},  // B7 B8 B9 BA
    {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},  // BB BC BD BE
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},  // BF C0 C1 C2
    {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2},  // C3 C4 C5 C6
    {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},  // C7 C8 C9 CA
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2},  // CB CC CD CE
    {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1},  // CF D0 D1 D2
    {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},  // D3 D4 D5 D6
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},  // D7 D8 D9 DA
}};

// Single lines are two columns wide (3-4) and one row high (the middle row m); double lines are
// two one-pixel strokes, columns 2 and 5 or rows m-1 and m+1. A double arm is drawn as a solid
// band with its middle taken out again, which joins double strokes into proper corners and tees.
class BoxPainter {
public:
    BoxPainter(Arms arms, int height)
        : arms_(arms), h_(height), m_(height / 2 - 1), t_(m_ - 1), b_(m_ + 1) {}

    Glyph paint() const {
        Glyph thick(h_, 0), inner(h_, 0), single(h_, 0);
        const bool vDouble = arms_.up == 2 || arms_.down == 2;
        const bool hDouble = arms_.left == 2 || arms_.right == 2;

        if (arms_.left == 2) {
            band(thick, t_, b_, 0, vDouble ? 5 : 4);
            band(inner, m_, m_, 0, 4);
        }
        if (arms_.right == 2) {
            band(thick, t_, b_, vDouble ? 2 : 3, 7);
            band(inner, m_, m_, 3, 7);
        }
        if (arms_.up == 2) {
            band(thick, 0, hDouble ? b_ : m_, 2, 5);
            band(inner, 0, m_, 3, 4);
        }
        if (arms_.down == 2) {
            band(thick, hDouble ? t_ : m_, h_ - 1, 2, 5);
            band(inner, m_, h_ - 1, 3, 4);
        }

        // A single line crossing a double one runs through it, one ending on both strokes of a
        // double line stops at the near stroke, and one meeting a double corner reaches the far one.
        const bool vBoth = arms_.up == 2 && arms_.down == 2;
        const bool hBoth = arms_.left == 2 && arms_.right == 2;
        if (arms_.left == 1) {
            const int end = !vDouble || arms_.right == 1 ? 4 : vBoth ? 2 : 5;
            band(single, m_, m_, 0, end);
        }
        if (arms_.right == 1) {
            const int start = !vDouble || arms_.left == 1 ? 3 : vBoth ? 5 : 2;
            band(single, m_, m_, start, 7);
        }
        if (arms_.up == 1) {
            const int end = !hDouble || arms_.down == 1 ? m_ : hBoth ? t_ : b_;
            band(single, 0, end, 3, 4);
        }
        if (arms_.down == 1) {
            const int start = !hDouble || arms_.up == 1 ? m_ : hBoth ? b_ : t_;
            band(single, start, h_ - 1, 3, 4);
        }

        Glyph out(h_, 0);
        for (int r = 0; r < h_; ++r)
            out[r] = static_cast<std::uint8_t>((thick[r] & ~inner[r]) | single[r]);
        return out;
    }

private:
    static void band(Glyph& g, int row0, int row1, int col0, int col1) {
        for (int r = row0; r <= row1; ++r)
            for (int c = col0; c <= col1; ++c) g[r] = static_cast<std::uint8_t>(g[r] | (0x80 >> c));
    }

    Arms arms_;
    int h_, m_, t_, b_;
};

inline Glyph blockGlyph(std::uint8_t code, int height) {
    Glyph g(height, 0);
    for (int r = 0; r < height; ++r) {
        const bool even = r % 2 == 0;
        switch (code) {
            case 0xB0: g[r] = even ? 0x22 : 0x88; break;  // light shade
            case 0xB1: g[r] = even ? 0xAA : 0x55; break;  // medium shade
            case 0xB2: g[r] = even ? 0xDD : 0x77; break;  // dark shade
            case 0xDB: g[r] = 0xFF; break;
            case 0xDC: g[r] = r >= height / 2 ? 0xFF : 0x00; break;
            case 0xDD: g[r] = 0xF0; break;
            case 0xDE: g[r] = 0x0F; break;
            case 0xDF: g[r] = r < height / 2 ? 0xFF : 0x00; break;
            case 0xFE: g[r] = r >= height / 4 + 1 && r < height - height / 4 - 1 ? 0x7C : 0x00; break;
            default: break;
        }
    }
    return g;
}

}  // namespace detail

// The glyph of one code in a cell of height 8, 14 or 16.
inline Glyph glyph(unsigned code, int height) {
    if (code >= kFirstDrawnCode && code < kFirstDrawnCode + kDrawnCount) {
        const std::size_t i = code - kFirstDrawnCode;
        Glyph g;
        if (height == 8) {
            for (const char* row : kAscii8x8[i]) g.push_back(rowBits(row));
        } else {
            // The 8x14 cell is the 8x16 drawing without its blank first and last rows.
            const std::size_t skip = height == 14 ? 1 : 0;
            for (int r = 0; r < height; ++r) g.push_back(rowBits(kAscii8x16[i][r + skip]));
        }
        return g;
    }
    if (code >= detail::kFirstBoxCode && code < detail::kFirstBoxCode + detail::kBoxArms.size())
        return detail::BoxPainter(detail::kBoxArms[code - detail::kFirstBoxCode], height).paint();
    return detail::blockGlyph(static_cast<std::uint8_t>(code), height);
}

// A complete font: count glyphs of the given height from firstCode on, back to back.
inline std::vector<std::uint8_t> fullFont(int height, unsigned firstCode, unsigned count) {
    std::vector<std::uint8_t> out;
    for (unsigned code = firstCode; code < firstCode + count; ++code) {
        const Glyph g = glyph(code, height);
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

// The 8x14 supplement: code byte and 14 rows per record, then the 0 code that ends it.
inline std::vector<std::uint8_t> supplement8x14() {
    std::vector<std::uint8_t> out;
    for (const SupplementGlyph& record : kSupplement8x14) {
        out.push_back(record.code);
        for (const char* row : record.rows) out.push_back(rowBits(row));
    }
    out.push_back(0);
    return out;
}

}  // namespace kesta::glyphs
