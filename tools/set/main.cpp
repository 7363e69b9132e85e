// kesta-set: settings of Movara VGA BIOS images changed by name.
#include "platform/platform.h"
#include "tool_output.h"
#include "set_tool.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    return kesta::tools::finishOutput(*platform, kesta::set::runSetTool(*platform, argc, argv), kesta::set::kTrouble);
}
