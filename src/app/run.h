#pragma once

#include <memory>

#include "bios/directory.h"
#include "bios/image.h"
#include "core/error_code.h"
#include "platform/platform.h"

namespace kesta {

struct RunState;

// What a run has opened and loaded. The files close when it goes; a data
// file that an export did not finish takes its temporary file with it.
struct RunFiles {
    std::unique_ptr<TextOutput> dataOut;
    std::unique_ptr<TextInput> dataIn;
    std::unique_ptr<BinaryFile> biosFile;
    BiosImage image;
    Directory dir;
};

// Opens the data file, brings the image of the run mode into reach (the BIOS
// binary file, or the ROM) and reads its directory.
// The causes of failures go to `causes`, and so do those of the files' later use.
[[nodiscard]] ErrorCode loadBiosImage(Platform& platform, const RunState& cmd, RunFiles& files,
                                      CauseSink& causes);

void printBanner(Platform& platform);
void printUsage(Platform& platform);

// One whole run of the program: banner, command line, image, disk space,
// export or import, and the final line. Returns the error code; the causes of
// failures go to standard error, each once, as "kesta: NAME: REASON".
[[nodiscard]] ErrorCode runProgram(Platform& platform, int argc, const char* const* argv);

// The process exit status of a code, on a system that passes the whole status to the caller
// (Windows) or only its low 8 bits (POSIX systems, as DOS did).
[[nodiscard]] int exitStatus(ErrorCode code, bool wholeStatusKept = kWholeExitStatusKept);

}  // namespace kesta
