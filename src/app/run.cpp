#include "app/run.h"

#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/console_progress.h"
#include "app/disk_space.h"
#include "app/messages.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "bios/write_back.h"
#include "datafile/reader.h"
#include "datafile/texts.h"
#include "datafile/values.h"
#include "export/export.h"
#include "import/import.h"
#include "platform/platform.h"

namespace kesta {

namespace {

constexpr std::string_view kTitle = "KESTA, KESTA Utility, Version ";
constexpr std::string_view kNotice = "Copyright (C) the KESTA developers. For Movara VGA BIOS images.";

// What one run has opened and loaded. The files close when it goes, a data
// file that an export did not finish taking its temporary file with it.
struct Run {
    Run(Platform& p, const RunState& c) : platform(p), cmd(c) {}
    Platform& platform;
    const RunState& cmd;
    ConsoleProgress progress {platform};
    std::unique_ptr<TextOutput> dataOut;
    std::unique_ptr<TextInput> dataIn;
    std::unique_ptr<BinaryFile> biosFile;
    BiosImage image;
    Directory dir;
};

ErrorCode openDataFile(Run& r) {
    if (r.cmd.runMode == importToFile) {
        r.dataIn = TextInput::open(r.cmd.dataFileName);
        return r.dataIn ? err::ok : err::dataFileOpen;
    }
    // An export never writes over the BIOS binary file it reads.
    std::string other = r.cmd.runMode == exportFromFile ? r.cmd.biosFileName : std::string();
    auto result = TextOutput::open(r.cmd.dataFileName, other, r.dataOut);
    return result == TextOutput::OpenResult::ok ? err::ok : err::dataFileOpen;
}

// Opens the data file, brings the image into reach and reads its directory.
ErrorCode loadBiosImage(Run& r) {
    const int mode = r.cmd.runMode;
    if (mode != exportFromFile && mode != importToFile && mode != exportFromRom)
        return err::unrecognized;
    if (ErrorCode rc = openDataFile(r); rc != err::ok) return rc;
    if (mode == exportFromRom) {
        if (!r.platform.readRom(r.cmd.romSegment, *r.image.bytes)) return err::biosFileRead;
        r.image.loaded = kWindowSize;
    } else {
        r.biosFile = BinaryFile::open(r.cmd.biosFileName, mode == importToFile);
        if (!r.biosFile) return err::biosFileOpen;
        if (ErrorCode rc = loadImageFile(*r.biosFile, r.image); rc != err::ok) return rc;
    }
    return readImageDirectory(r.image, r.dir,
                              mode == importToFile ? ImageUse::importData : ImageUse::exportData);
}

std::string sourceLabel(const RunState& cmd) {
    if (cmd.runMode != exportFromRom) return upperCase(cmd.biosFileName);
    return cmd.romSegment == kRomSegmentC ? "46E8 ROMBIOS" : "3C3 ROMBIOS";
}

ErrorCode exportStep(Run& r) {
    ExportRequest request {r.cmd.exportSelection, sourceLabel(r.cmd), r.platform.localTime()};
    return exportDataFile(r.image, r.dir, request, *r.dataOut, r.progress);
}

ErrorCode importStep(Run& r, DataFileReader& reader) {
    if (ErrorCode rc = importDataFile(reader, r.dir, r.image, r.progress); rc != err::ok) return rc;
    return writeBackImage(r.image, *r.biosFile, r.platform, r.progress);
}

void finishRun(Run& r) {
    r.progress.show(-1, 100);
    r.dataOut.reset();
    r.dataIn.reset();
    r.biosFile.reset();
    r.platform.moveCursor(r.progress.origin());
    if (r.cmd.runMode == importToFile)
        r.platform.consoleWrite(upperCase(r.cmd.biosFileName) + " has been successfully imported.\n");
    else
        r.platform.consoleWrite(upperCase(r.cmd.dataFileName) + " has been successfully exported.\n");
}

}  // namespace

void printBanner(Platform& platform) {
    std::string text(kTitle);
    text += kProgramVersion;
    text += "\n";
    text += kNotice;
    text += "\n\n";
    platform.consoleWrite(text);
}

void printUsage(Platform& platform) {
    for (std::string_view line : UsageLines) platform.consoleWrite(line);
}

int exitStatus(ErrorCode code) {
    // The whole code is the status; how much of it a caller sees is the
    // system's affair (Linux and DOS keep the low 8 bits, Windows all of it).
    return codeNumber(code);
}

ErrorCode runProgram(Platform& platform, int argc, const char* const* argv) {
    printBanner(platform);
    RunState cmd;
    if (ErrorCode rc = parseCommandLine(argc, argv, cmd); rc != err::ok) {
        reportError(platform, {}, rc);
        printUsage(platform);
        return rc;
    }
    Run r(platform, cmd);
    auto fail = [&](ErrorCode rc, LineReport line = {}) {
        reportError(platform, r.progress.origin(), rc, line);
        return rc;
    };
    if (ErrorCode rc = loadBiosImage(r); rc != err::ok) return fail(rc);
    if (ErrorCode rc = checkDiskSpace(platform, cmd); rc != err::ok) return fail(rc);
    if (cmd.runMode == importToFile) {
        DataFileReader reader(*r.dataIn);
        if (ErrorCode rc = importStep(r, reader); rc != err::ok)
            return fail(rc, {reader.lineNumber(), reader.rawLine()});
    } else if (ErrorCode rc = exportStep(r); rc != err::ok) {
        return fail(rc);
    }
    finishRun(r);
    return err::ok;
}

}  // namespace kesta
