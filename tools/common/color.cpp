/*
 * Decides whether a tool colours its output and wraps text in terminal escape sequences. The
 * option's mode is combined with what is known of the terminal and the environment, and the
 * resulting yes or no selects a palette. Without colour the palette holds empty views, so paint
 * returns plain text and callers need no separate path.
 */
#include "color.h"

#include <string>

namespace kesta::tools {

bool parseColorOption(std::string_view arg, ColorMode& mode, bool& valid) {
    constexpr std::string_view kOption = "--color";
    if (!arg.starts_with(kOption)) return false;
    std::string_view rest = arg.substr(kOption.size());
    valid = true;
    if (rest.empty() || rest == "=always") {
        mode = ColorMode::always;
    } else if (rest == "=auto") {
        mode = ColorMode::automatic;
    } else if (rest == "=never") {
        mode = ColorMode::never;
    } else {
        // The argument still counts as a colour option, so --colors returns true with valid false
        // and mode unchanged.
        valid = false;
    }
    return true;
}

ColorSetting colorSettingOf(bool terminal, const char* noColor, const char* term) {
    return {terminal, noColor != nullptr, term != nullptr && std::string_view(term) == "dumb"};
}

bool colorWanted(ColorMode mode, const ColorSetting& where) {
    if (mode == ColorMode::always) return true;
    return mode == ColorMode::automatic && where.terminal && !where.noColor && !where.dumbTerminal;
}

Palette paletteFor(bool colored) {
    if (!colored) return {};
    return {"\x1b[1m", "\x1b[31m", "\x1b[32m", "\x1b[33m", "\x1b[0m"};
}

std::string paint(std::string_view color, std::string_view text, const Palette& p) {
    std::string out;
    if (color.empty()) return std::string(text);
    out.reserve(color.size() + text.size() + p.reset.size());
    out += color;
    out += text;
    out += p.reset;
    return out;
}

}  // namespace kesta::tools
