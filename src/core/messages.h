// The messages of the error codes, and which codes report the data file line
// they concern.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error_code.h"
#include "core/visible_text.h"

namespace kesta {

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

// The message of a code ("Invalid hexadecimal data value"); empty for a code without one.
[[nodiscard]] std::string messageText(ErrorCode code);

// What the console shows for a code: "Error: ", the message, a bell and a line end; then,
// for the codes about the data file's contents, "Line #", the number, ": " and the line (as
// a terminal is to show it, with `terminal`). Both empty for a code without a message.
struct ErrorReport {
    std::string message;
    std::string line;
};
[[nodiscard]] ErrorReport errorReport(ErrorCode code, LineReport line, bool terminal);

}  // namespace kesta
