/*
 * Takes one run from banner to exit code. The Context made in runProgram carries the parsed
 * options, the files, the image and the progress position from step to step. Each step relies on
 * the one before it, and the first failing code ends the run and is returned.
 */
#include "driver/run.h"

#include <string>

#include "driver/command_line.h"
#include "driver/context.h"
#include "driver/disk_space.h"
#include "datafile/values.h"
#include "driver/messages.h"
#include "export/export.h"
#include "import/import.h"

namespace kesta {

namespace {
constexpr std::string_view kTitle = "KESTA, KESTA Utility, Version ";
constexpr std::string_view kNotice = "Copyright (C) the KESTA developers. For Movara VGA BIOS images.";
}  // namespace

void printBanner(Context& ctx) {
    std::string text(kTitle);
    text += kProgramVersion;
    text += "\n";
    text += kNotice;
    text += "\n\n";
    ctx.platform.consoleWrite(text);
}

void printUsage(Context& ctx) {
    for (std::string_view line : UsageLines) ctx.platform.consoleWrite(line);
}

// Runs only after success. The files are released before the message claims it, and the cursor
// returns to the progress position so that the message starts over the percentage.
void finishRun(Context& ctx) {
    RunState& run = ctx.run;
    run.dataOut.reset();
    run.dataIn.reset();
    run.biosFile.reset();
    ctx.platform.moveCursor(ctx.progress.progressOrigin);
    if (run.runMode == importToFile)
        ctx.platform.consoleWrite(upperCase(run.biosFileName) + " has been successfully imported.\n");
    else
        ctx.platform.consoleWrite(upperCase(run.dataFileName) + " has been successfully exported.\n");
}

int runProgram(Platform& platform, int argc, const char* const* argv) {
    Context ctx(platform);
    printBanner(ctx);
    // The one failure that also prints the usage text; later ones go through fail.
    if (ErrorCode rc = parseCommandLine(argc, argv, ctx.run); rc != err::ok) {
        reportError(ctx, rc);
        printUsage(ctx);
        return rc;
    }
    auto fail = [&](ErrorCode rc) {
        reportError(ctx, rc);
        return rc;
    };
    if (ErrorCode rc = loadBiosImage(ctx); rc != err::ok) return fail(rc);
    if (ErrorCode rc = checkDiskSpace(ctx); rc != err::ok) return fail(rc);
    ErrorCode rc = ctx.run.runMode == importToFile ? runImport(ctx) : runExport(ctx);
    if (rc != err::ok) return fail(rc);
    // Must come before finishRun, which uses the position that the first progress call captures.
    showProgress(ctx, -1, 100);
    finishRun(ctx);
    return err::ok;
}

}  // namespace kesta
