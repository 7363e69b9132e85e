// kesta-get: the settings of a Movara VGA BIOS image by name.
#include "get_tool.h"
#include "platform/platform.h"
#include "tool_output.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    kesta::CauseLog causes = kesta::standardErrorLog(*platform, "kesta-get");
    return kesta::tools::finishOutput(*platform, causes, kesta::get::runGetTool(*platform, causes, argc, argv),
                                      kesta::get::kTrouble);
}
