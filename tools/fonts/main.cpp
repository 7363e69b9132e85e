// kesta-fonts: PNG sheets of the fonts of a Movara VGA BIOS image or of a
// KESTA data file.
#include "fonts_tool.h"
#include "platform/platform.h"
#include "tool_output.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    kesta::CauseLog causes = kesta::standardErrorLog(*platform, "kesta-fonts");
    kesta::tools::VisibleConsole console(*platform);
    // The system keeps the low 8 bits of the status.
    return kesta::fonts::runFontsTool(console, causes, argc, argv) & 0xFF;
}
