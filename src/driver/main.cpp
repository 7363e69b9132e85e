// kesta: exports the OEM data of a Movara VGA BIOS image to an editable data
// file, or imports an edited data file back into the BIOS binary file.
#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    // The whole code is the status; how much of it a caller sees is the
    // system's affair (Linux and DOS keep the low 8 bits, Windows all of it).
    return kesta::runProgram(*platform, argc, argv);
}
