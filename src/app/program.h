#pragma once

#include "platform/platform.h"

namespace kesta {

// kesta as a call, for a host that is not a command line (the browser page):
// one whole run of the program over `platform`, as main runs it, with the
// arguments of its command line, the first the program's name. Returns the
// process exit status. This is the one header of app/ that code outside it
// may include; the rest of app/ is the program's own.
[[nodiscard]] int runKesta(Platform& platform, int argc, const char* const* argv);

}  // namespace kesta
