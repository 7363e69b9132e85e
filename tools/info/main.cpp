// kesta-info: what a Movara VGA BIOS image or a KESTA data file holds.
#include "info_tool.h"
#include "platform/platform.h"
#include "tool_output.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    kesta::CauseLog causes = kesta::standardErrorLog(*platform, "kesta-info");
    return kesta::tools::finishOutput(*platform, causes, kesta::info::runInfoTool(*platform, causes, argc, argv),
                                      kesta::info::kTrouble);
}
