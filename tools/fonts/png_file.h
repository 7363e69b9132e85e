// Encoding a canvas as a PNG picture through libpng: a palette picture of as
// few bits a pixel as its colours need (2 for the four colours of a font
// sheet), unfiltered, as suits such pictures.
#pragma once

#include <string>

namespace kesta {
class CauseSink;
}

namespace kesta::fonts {

class Canvas;

// The PNG file's bytes; empty when libpng fails.
[[nodiscard]] std::string pngBytes(const Canvas& canvas);

// Writes the PNG file through the replacement of files that kesta's exports
// use (a temporary file read back, then renamed), so that a failed write
// leaves no half-written picture. False, with the reason on standard error,
// on failure.
[[nodiscard]] bool writePng(const std::string& path, const Canvas& canvas, CauseSink& causes);

}  // namespace kesta::fonts
