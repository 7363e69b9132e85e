// kesta-get: the settings of a Movara VGA BIOS image by name.
#include "get_tool.h"
#include "platform/platform.h"
#include "tool_output.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    return kesta::tools::finishOutput(*platform, kesta::get::runGetTool(*platform, argc, argv), kesta::get::kTrouble);
}
