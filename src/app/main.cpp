// kesta: exports the OEM data of a Movara VGA BIOS image to an editable data
// file, or imports an edited data file back into the BIOS binary file.
#include "app/program.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    return kesta::runKesta(*platform, argc, argv);
}
