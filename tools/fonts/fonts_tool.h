// kesta-fonts: draws the fonts of a BIOS binary file or of a data file as
// PNG sheets, or the glyphs that a data file changes beside the image's own.
#pragma once

#include <array>
#include <string_view>

namespace kesta {
class CauseSink;
class Platform;
}

namespace kesta::fonts {

extern const std::array<std::string_view, 34> FontsUsageLines;

// One whole run; returns the exit status (an error code of the program).
[[nodiscard]] int runFontsTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv);

}  // namespace kesta::fonts
