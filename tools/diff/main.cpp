// kesta-diff: what differs between two BIOS binary files or data files, by
// name, and what an import would change before it is written.
#include <unistd.h>

#include "diff_tool.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    // The platform has no terminal check of its own: the program asks for --color=auto.
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return kesta::diff::runDiffTool(*platform, argc, argv, terminal);
}
