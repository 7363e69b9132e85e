/*
 * Carries out one run of the program, from the banner to the process exit status. The parsed
 * command line decides the direction: loadBiosImage opens the data file, loads the image and reads
 * its directory, and then either the export step writes the data file or the import step patches
 * the image and writes it back. These steps share one Run, which ties the open files to the
 * progress line where the closing message or the error appears. A step that fails hands its code
 * straight up to runProgram, which reports it and explains the cause.
 */
#include "app/run.h"
#include "app/program.h"

#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/console_progress.h"
#include "app/disk_space.h"
#include "app/messages.h"
#include "app/slips.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "bios/write_back.h"
#include "datafile/reader.h"
#include "datafile/texts.h"
#include "datafile/value_notes.h"
#include "datafile/value_report.h"
#include "datafile/values.h"
#include "export/export.h"
#include "import/import.h"
#include "platform/platform.h"

namespace kesta {

namespace {

// Ends in a space because printBanner appends the version number directly.
constexpr std::string_view kTitle = "KESTA, KESTA Utility, Version ";
constexpr std::string_view kNotice = "Copyright (C) the KESTA developers. For Movara VGA BIOS images.";

// What --help adds after the usage text.
constexpr std::string_view kCompanions =
    "Companion programs (each takes --help): kesta-diff (what an import would change),\n"
    "kesta-info (what a BIOS holds), kesta-get and kesta-set (settings by name),\n"
    "kesta-fonts (font sheets, fonts in and out).\n";

// Holds references only, so the platform, command line and cause sink must outlive it. The
// platform member has to stay declared above progress, which is initialised from it.
struct Run {
    Run(Platform& p, const RunState& c, CauseSink& s) : platform(p), cmd(c), causes(s) {}
    Platform& platform;
    const RunState& cmd;
    CauseSink& causes;
    ConsoleProgress progress {platform};
    RunFiles files;
};

// On success an import has dataIn set and an export dataOut. Every failure returns the same code,
// so the reason reaches the user only through causes.
ErrorCode openDataFile(const RunState& cmd, RunFiles& files, CauseSink& causes) {
    if (cmd.runMode == RunMode::importToFile) {
        // An import never reads its data from the BIOS binary file it rewrites.
        FileSystem& fs = fileSystem();
        FileStatus data, bios;
        // Compares what the file system reports for both files rather than their names, so two
        // spellings of one path can match. If either status call fails the test is skipped, and
        // opening the files decides.
        if (fs.status(cmd.dataFileName, data) == 0 && fs.status(cmd.biosFileName, bios) == 0 &&
            data.sameFile(bios)) {
            explainOneFileForBoth(cmd, causes);
            return err::dataFileOpen;
        }
        files.dataIn = TextInput::open(cmd.dataFileName, causes);
        return files.dataIn ? err::ok : err::dataFileOpen;
    }
    // An export never writes over the BIOS binary file it reads.
    std::string other = cmd.runMode == RunMode::exportFromFile ? cmd.biosFileName : std::string();
    auto result = TextOutput::open(cmd.dataFileName, other, files.dataOut, causes);
    if (result == TextOutput::OpenResult::holdsBinaryData) explainKeptDataFile(cmd, causes);
    if (result == TextOutput::OpenResult::sameAsOther) explainOneFileForBoth(cmd, causes);
    return result == TextOutput::OpenResult::ok ? err::ok : err::dataFileOpen;
}

// A ROM has no file name, so its label depends on the segment: 0xC000 gives the 46E8 text and any
// other segment the 3C3 one.
std::string sourceLabel(const RunState& cmd) {
    if (cmd.runMode != RunMode::exportFromRom) return upperCase(cmd.biosFileName);
    return cmd.romSegment == kRomSegmentC ? "46E8 ROMBIOS" : "3C3 ROMBIOS";
}

ErrorCode exportStep(Run& r) {
    ExportRequest request {r.cmd.exportSelection, sourceLabel(r.cmd), r.platform.localTime()};
    return runExport(r.files.image, r.files.dir, request, *r.files.dataOut, r.progress);
}

// The import's warnings, in the form compilers give them, kept until the progress line is
// done with the console.
class ImportWarnings final : public ValueObserver {
public:
    explicit ImportWarnings(std::string_view dataFileName) : file_(dataFileName) {}
    void value(const ReportedValue& v) override {
        if (!hasWarning(v)) return;
        if (v.byPosition && labelOff(v) && refusal_.mislabelSection != v.section) {
            refusal_.mislabelSection = v.section;
            refusal_.mislabelEntry = v.entry;
            refusal_.mislabelName = v.name;
            refusal_.mislabelLabel = v.label;
            refusal_.mislabelLine = v.line;
        }
        const ValueWarnings w = warningsOf(v);
        for (int i = 0; i < w.count; ++i) add(w.items[i].line, w.items[i].text);
    }
    [[nodiscard]] bool warnedOnly() const override { return true; }
    // A standard mode whose timing no monitor can show: a warning at the line of the register
    // that says so.
    [[nodiscard]] bool wantsEntries() const override { return true; }
    void parameterEntry(const ReportedEntry& e) override {
        for (const ValueWarning& w : timingWarningsOf(e)) add(w.line, w.text);
    }
    // Records where the import gave up. The mislabel fields that value() gathered stay as they
    // are, so the explanation can draw on both.
    void refused(const RefusedLine& line) override {
        refusal_.told = true;
        refusal_.section = line.section;
        refusal_.entry = line.entry;
        refusal_.expected = line.expected;
        refusal_.room = line.room;
        refusal_.over = line.over;
        refusal_.lineEnds = line.lineEnds;
    }
    [[nodiscard]] const ImportRefusal& refusal() const { return refusal_; }
    // The warnings, then `hints`, in one write.
    void print(Platform& platform, const std::string& hints = {}) const {
        if (lines_.empty() && hints.empty()) return;
        std::string text = lines_;
        if (notHeld_ != 0)
            text += "kesta: " + file_ + ": warning: " + std::to_string(notHeld_) +
                    " more warnings not shown\n";
        platform.errorWrite(text + hints);
    }

private:
    void add(std::uint32_t line, const std::string& text) {
        // With 1003 warnings, held_ stops at 1000 and notHeld_ ends at 3, which print() reports in
        // one closing line.
        if (held_ == kMaxHeld) {
            ++notHeld_;
            return;
        }
        ++held_;
        lines_ += "kesta: " + file_ + ":" + std::to_string(line) + ": warning: " + text + "\n";
    }
    // The warnings wait for the progress line to finish; a file of millions of slips must not
    // hold millions of lines, so only the first ones are kept and the rest are counted.
    static constexpr std::size_t kMaxHeld = 1000;
    std::string file_;
    std::string lines_;
    std::size_t held_ = 0;
    std::size_t notHeld_ = 0;
    ImportRefusal refusal_;
};

ErrorCode importStep(Run& r, DataFileReader& reader, ValueObserver& warnings) {
    RunFiles& f = r.files;
    // The import changes the image in memory; the write to the BIOS file is reached only when the
    // whole data file was accepted.
    if (ErrorCode rc = runImport(reader, f.dir, f.image, r.progress, &warnings); rc != err::ok)
        return rc;
    return writeBackImage(f.image, *f.biosFile, r.platform, r.progress);
}

void finishRun(Run& r) {
    // A first argument of -1 makes progressStep show the second as it is, so the line reads 100%
    // whatever stage the run had reached.
    r.progress.showProgress(-1, 100);
    r.files.dataOut.reset();
    r.files.dataIn.reset();
    r.files.biosFile.reset();
    // Back to the start of the progress line, so that the closing message overwrites the
    // percentage.
    r.platform.moveCursor(r.progress.origin());
    const bool imported = r.cmd.runMode == RunMode::importToFile;
    std::string name = upperCase(imported ? r.cmd.biosFileName : r.cmd.dataFileName);
    // A name may hold any byte; a terminal is not to act on it.
    if (r.platform.consoleIsTerminal()) name = visibleLine(name);
    r.platform.consoleWrite(name + (imported ? " has been successfully imported.\n"
                                             : " has been successfully exported.\n"));
}

}  // namespace

// The mode is checked before any file is touched, and the directory is read last because it needs
// the loaded image. After a ROM export's load, biosFile is still null.
ErrorCode loadBiosImage(Platform& platform, const RunState& cmd, RunFiles& files, CauseSink& causes) {
    const RunMode mode = cmd.runMode;
    if (mode != RunMode::exportFromFile && mode != RunMode::importToFile && mode != RunMode::exportFromRom)
        return err::unrecognized;
    if (ErrorCode rc = openDataFile(cmd, files, causes); rc != err::ok) return rc;
    BiosImage& image = files.image;
    if (mode == RunMode::exportFromRom) {
        if (ErrorCode rc = loadImageRom(platform, cmd.romSegment, image, causes); rc != err::ok) return rc;
    } else {
        // The flag is true only for an import, because importStep later writes the image back
        // through this same object.
        files.biosFile = BinaryFile::open(cmd.biosFileName, mode == RunMode::importToFile, causes);
        if (!files.biosFile) return err::biosFileOpen;
        if (ErrorCode rc = loadImageFile(*files.biosFile, image); rc != err::ok) return rc;
    }
    return readImageDirectory(image, files.dir,
                              mode == RunMode::importToFile ? ImageUse::importData : ImageUse::exportData);
}

void printBanner(Platform& platform) {
    std::string text(kTitle);
    text += kProgramVersion;
    text += "\n";
    text += kNotice;
    text += "\n\n";
    platform.consoleWriteDosText(text);
}

void printUsage(Platform& platform) {
    for (std::string_view line : UsageLines) platform.consoleWrite(line);
}

int exitStatus(ErrorCode code, bool wholeStatusKept) {
    const int status = codeNumber(code);
    // Where only the low 8 bits reach the caller, a failure whose low byte is 0 (256) would
    // read as success: it ends with 255 instead. Every other status keeps its low 8 bits.
    if (!wholeStatusKept && status != 0 && (status & 0xFF) == 0) return 255;
    return status;
}

ErrorCode runProgram(Platform& platform, int argc, const char* const* argv) {
    printBanner(platform);
    // The banner names the program and its version; --help adds the usage.
    switch (infoRequestOf(argc, argv)) {
    case InfoRequest::help:
        printUsage(platform);
        platform.consoleWrite(kCompanions);
        return err::ok;
    case InfoRequest::version: return err::ok;
    case InfoRequest::none: break;
    }
    RunState cmd;
    // No progress line exists yet, so the error is reported at a default position.
    if (ErrorCode rc = parseCommandLine(argc, argv, cmd); rc != err::ok) {
        reportError(platform, {}, rc);
        printUsage(platform);
        return rc;
    }
    CauseLog causes = standardErrorLog(platform, "kesta");
    Run r(platform, cmd, causes);
    // Reads the origin at the moment of failure; until the first progress call it is still the
    // default position.
    auto fail = [&](ErrorCode rc, LineReport line = {}) {
        reportError(platform, r.progress.origin(), rc, line);
        explainFailedRun(cmd, rc, causes);
        return rc;
    };
    if (ErrorCode rc = loadBiosImage(platform, cmd, r.files, causes); rc != err::ok) return fail(rc);
    if (ErrorCode rc = checkDiskSpace(platform, cmd, causes); rc != err::ok) return fail(rc);
    if (cmd.runMode == RunMode::importToFile) {
        DataFileReader reader(*r.files.dataIn);
        ImportWarnings warnings(cmd.dataFileName);
        // The reader is asked for its line number and text after the failure, so it must stay
        // alive until the refusal has been explained. The error message goes out first, then the
        // held warnings and the hints together.
        if (ErrorCode rc = importStep(r, reader, warnings); rc != err::ok) {
            (void)fail(rc, {reader.importLineNumber(), reader.importRawLine()});
            warnings.print(platform, explainRefusedImport(cmd, rc, warnings.refusal(),
                                                          {reader.importLineNumber(), reader.importRawLine()},
                                                          causes));
            return rc;
        }
        finishRun(r);
        warnings.print(platform);
        return err::ok;
    } else if (ErrorCode rc = exportStep(r); rc != err::ok) {
        return fail(rc);
    }
    finishRun(r);
    return err::ok;
}

// Passes the code alone, so the default in the declaration of exitStatus decides whether the whole
// status counts as kept.
int runKesta(Platform& platform, int argc, const char* const* argv) {
    return exitStatus(runProgram(platform, argc, argv));
}

}  // namespace kesta
