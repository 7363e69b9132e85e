// A 3 x 5 pixel bitmap font for the labels and titles of the sheets: the
// digits, the letters, and the few marks that font names and file names use.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kesta::fonts {

inline constexpr int kTinyWidth = 3;
inline constexpr int kTinyHeight = 5;

// Five rows of three bits each, bit 2 the leftmost pixel.
using TinyGlyph = std::array<std::uint8_t, kTinyHeight>;

// Whether the character has a glyph of its own (letters in either case).
[[nodiscard]] bool hasTinyGlyph(char c);
// The glyph of a character; a character without one is drawn as '?'.
[[nodiscard]] TinyGlyph tinyGlyph(char c);

// The size of a text drawn with `scale` screen pixels per font pixel, one
// font pixel between characters.
[[nodiscard]] constexpr int tinyTextWidth(std::string_view text, int scale) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * (kTinyWidth + 1) * scale - scale;
}
[[nodiscard]] constexpr int tinyTextHeight(int scale) {
    return kTinyHeight * scale;
}

}  // namespace kesta::fonts
