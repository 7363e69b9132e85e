// An export's text cut at its section headings, and the FONT section also
// at each font, so that two exports can be compared piece by piece.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error_code.h"

namespace kesta::tools {

struct TextChunk {
    std::string key;      // "HEX_BYTE#1", "XMODE#1", "FONT#1", "FONT#1/FONT_8X16N"
    std::string section;  // the heading keyword, upper case
    int occurrence = 1;   // sections of this keyword so far, this one counted
    bool fontBlock = false;  // one font of the FONT section, from its keyword line
    std::string_view text;
};

// The sections of a text from the first heading up to the END_OEM_DATA line,
// in order. What stands before the first heading and after the end line is
// left out. `text` must outlive the chunks.
[[nodiscard]] std::vector<TextChunk> splitChunks(std::string_view text);

}  // namespace kesta::tools
