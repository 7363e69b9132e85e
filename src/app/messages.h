// The program's error report on the console.
#pragma once

#include "core/error_code.h"
#include "core/messages.h"

namespace kesta {

class Platform;
struct CursorPos;

// Prints the message of a code at the progress position, with the data file
// line it concerns for the codes about the data file's contents. Prints
// nothing for a code without a message.
void reportError(Platform& platform, CursorPos at, ErrorCode code, LineReport line = {});

}  // namespace kesta
