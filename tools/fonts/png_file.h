// Writing a canvas as a PNG file through libpng.
#pragma once

#include <string>

namespace kesta::fonts {

class Canvas;

// Writes the canvas to a temporary file beside `path` and renames it there,
// so that a failed write leaves no half-written picture. False on failure.
[[nodiscard]] bool writePng(const std::string& path, const Canvas& canvas);

}  // namespace kesta::fonts
