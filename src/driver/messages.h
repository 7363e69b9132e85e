#pragma once

#include <array>
#include <string_view>

#include "driver/errors.h"

namespace kesta {

struct Context;

extern const std::array<std::string_view, 51> MessageTable;

struct MessageIndex {
    int index = 0;          // 0: no message
    bool lineReport = false;
};
[[nodiscard]] MessageIndex messageIndexOf(ErrorCode code);

// Prints the message of a code at the progress position, with the data file
// line it concerns for the codes about the data file's contents. Prints
// nothing for a code without a message.
void reportError(Context& ctx, ErrorCode code);

}  // namespace kesta
