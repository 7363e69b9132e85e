// kesta-set: settings of Movara VGA BIOS images changed by name.
#include "platform/platform.h"
#include "set_tool.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    return kesta::set::runSetTool(*platform, argc, argv);
}
