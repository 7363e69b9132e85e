#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error_code.h"
#include "core/visible_text.h"

namespace kesta {

class Platform;
struct CursorPos;

// The data file line that a refused import stopped at.
struct LineReport {
    std::uint16_t number = 0;
    std::string_view text;  // as it stood, with its line end
};

extern const std::array<std::string_view, 51> MessageTable;


struct MessageIndex {
    int index = 0;          // 0: no message
    bool lineReport = false;
};
[[nodiscard]] MessageIndex messageIndexOf(ErrorCode code);

// Prints the message of a code at the progress position, with the data file
// line it concerns for the codes about the data file's contents. Prints
// nothing for a code without a message.
void reportError(Platform& platform, CursorPos at, ErrorCode code, LineReport line = {});

}  // namespace kesta
