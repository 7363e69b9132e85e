// The sign-on screen as the VGA shows it in mode 3: 80 x 25 cells of 9 x 16 dots, each the
// BIOS's own glyph of its character, from the 8x16 font and its 9x16 supplement.
#pragma once

#include <cstdint>
#include <vector>

#include "bios/sign_on.h"
#include "font_set.h"

namespace kesta::fonts {

inline constexpr int kScreenCellWidth = 9;
inline constexpr int kScreenCellHeight = 16;

enum class ScreenInk : std::uint8_t { paper, message, faded };

struct ScreenPixels {
    int width = kScreenColumns * kScreenCellWidth;
    int height = kScreenRows * kScreenCellHeight;
    std::vector<ScreenInk> ink;  // rows top first
    [[nodiscard]] ScreenInk at(int x, int y) const { return ink[static_cast<std::size_t>(y * width + x)]; }
};

// The rows of the glyph that mode 3 shows for `code`: the supplement's where it holds the
// code, else the 8x16 font's; none when the 8x16 font is absent.
[[nodiscard]] const std::vector<std::uint8_t>* screenGlyph(const FontSet& fonts, std::uint8_t code);

// Each message cell drawn in the message's ink (faded where it is switched off): glyph bit 7 is
// dot 0; the ninth dot of codes C0h to DFh repeats the eighth where `lineGraphics`, else it is
// paper, as the attribute controller draws it.
[[nodiscard]] ScreenPixels drawSignOnScreen(const FontSet& fonts, const SignOnScreen& screen, bool lineGraphics);

}  // namespace kesta::fonts
