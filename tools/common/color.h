// --color=auto|always|never, and the escape sequences of the tools' coloured output.
#pragma once

#include <string>
#include <string_view>

namespace kesta::tools {

enum class ColorMode { automatic, always, never };

// True when `arg` is a colour option, with `mode` set; `valid` is false for
// a colour option with an unknown value.
[[nodiscard]] bool parseColorOption(std::string_view arg, ColorMode& mode, bool& valid);

// Where the output goes and what the environment asks, for --color=auto:
// NO_COLOR set (with any value) or TERM=dumb turns the colour off there.
struct ColorSetting {
    bool terminal = false;
    bool noColor = false;
    bool dumbTerminal = false;
};
// From the values of NO_COLOR and TERM (null where unset).
[[nodiscard]] ColorSetting colorSettingOf(bool terminal, const char* noColor, const char* term);

// Whether to colour: always, never, or on a terminal that is not asked otherwise.
[[nodiscard]] bool colorWanted(ColorMode mode, const ColorSetting& where);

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
