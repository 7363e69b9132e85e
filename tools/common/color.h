// --color=auto|always|never, and the escape sequences of the tools' coloured output.
#pragma once

#include <string_view>

namespace kesta::tools {

enum class ColorMode { automatic, always, never };

// True when `arg` is a colour option, with `mode` set; `valid` is false for
// a colour option with an unknown value.
[[nodiscard]] bool parseColorOption(std::string_view arg, ColorMode& mode, bool& valid);

// Whether to colour: always, never, or on a terminal.
[[nodiscard]] bool colorWanted(ColorMode mode, bool terminal);

struct Palette {
    std::string_view heading;
    std::string_view removed;
    std::string_view added;
    std::string_view note;
    std::string_view reset;
};

[[nodiscard]] Palette paletteFor(bool colored);

// The text in the colour, with the reset after it; the text alone without colour.
[[nodiscard]] std::string paint(std::string_view color, std::string_view text, const Palette& p);

}  // namespace kesta::tools
