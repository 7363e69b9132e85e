// A bitmap font five pixels high for the labels and titles of the sheets: the
// digits, the letters, and the few marks that font names and file names use.
// Most characters are three pixels wide; M, N, W, V and a few others need
// more to be told apart, the stops and brackets less.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kesta::fonts {

inline constexpr int kTinyMaxWidth = 5;
inline constexpr int kTinyHeight = 5;

struct TinyGlyph {
    int width = 0;
    // One row per scan line, bit 4 the leftmost pixel.
    std::array<std::uint8_t, kTinyHeight> rows{};
    [[nodiscard]] bool set(int x, int y) const {
        return (rows[static_cast<std::size_t>(y)] & (0x10 >> x)) != 0;
    }
    bool operator==(const TinyGlyph&) const = default;
};

// Whether the character has a glyph of its own (letters in either case).
[[nodiscard]] bool hasTinyGlyph(char c);
// The glyph of a character; a character without one is drawn as '?'.
[[nodiscard]] TinyGlyph tinyGlyph(char c);

// The size of a text drawn with `scale` screen pixels per font pixel, one
// font pixel between characters.
[[nodiscard]] int tinyTextWidth(std::string_view text, int scale);
[[nodiscard]] constexpr int tinyTextHeight(int scale) {
    return kTinyHeight * scale;
}

}  // namespace kesta::fonts
