// kesta-set: settings of Movara VGA BIOS images changed by name.
#include "platform/platform.h"
#include "tool_output.h"
#include "set_tool.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    kesta::CauseLog causes = kesta::standardErrorLog(*platform, "kesta-set");
    return kesta::tools::finishOutput(*platform, causes, kesta::set::runSetTool(*platform, causes, argc, argv),
                                      kesta::set::kTrouble);
}
