// kesta-diff: what differs between two BIOS binary files or data files, by
// name, and what an import would change before it is written.
#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>

#include "diff_tool.h"
#include "platform/platform.h"
#include "tool_output.h"

namespace {

// The platform has no terminal check of its own: the program asks for --color=auto.
bool outputIsTerminal() {
#ifdef _WIN32
    return ::_isatty(::_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) == 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    kesta::CauseLog causes = kesta::standardErrorLog(*platform, "kesta-diff");
    const kesta::tools::ColorSetting console =
        kesta::tools::colorSettingOf(outputIsTerminal(), std::getenv("NO_COLOR"), std::getenv("TERM"));
    return kesta::tools::finishOutput(*platform, causes, kesta::diff::runDiffTool(*platform, causes, argc, argv, console),
                                      kesta::diff::kTrouble);
}
