// kesta: exports the OEM data of a Movara VGA BIOS image to an editable data
// file, or imports an edited data file back into the BIOS binary file.
#include "app/program.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    auto platform = kesta::makeSystemPlatform();
    const int status = kesta::runKesta(*platform, argc, argv);
    // The run's status is that of the file it wrote; standard output carries only the
    // banner, the progress and the messages, whose loss is said but changes no status.
    if (const auto lost = platform->finishConsole()) {
        kesta::CauseLog causes = kesta::standardErrorLog(*platform, "kesta");
        causes.cause("standard output", *lost + "; the banner, progress and messages were lost");
    }
    return status;
}
