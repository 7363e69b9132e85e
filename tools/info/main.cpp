// kesta-info: what a Movara VGA BIOS image or a KESTA data file holds.
#include "info_tool.h"
#include "platform/platform.h"
#include "tool_output.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    return kesta::tools::finishOutput(*platform, kesta::info::runInfoTool(*platform, argc, argv), kesta::info::kTrouble);
}
