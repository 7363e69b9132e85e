#include "diff_tool.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/line_source.h"
#include "datafile/reader.h"
#include "diff_output.h"
#include "platform/platform.h"
#include "tool_files.h"
#include "tool_options.h"

namespace kesta::diff {

// The array's length is part of its type: a line more than 18 does not compile, and a line fewer
// leaves an empty entry at the end.
const std::array<std::string_view, 18> DiffUsageLines = {
    "Usage: kesta-diff [options] OLD NEW\n",
    "  OLD and NEW are BIOS binary files (they begin with the bytes 55h AAh) or data\n",
    "  files. Their values are compared by section, entry and name:\n",
    "    a BIOS and a data file: what kesta -i DATA BIOS would change, nothing written;\n",
    "    two BIOS files: everything an export shows, then the bytes outside it;\n",
    "    two data files: comments, empty lines, letter case and line ends aside.\n",
    "  Options:\n",
    "    --json              one JSON object per difference\n",
    "    --verbose           also the values of a section (or a font) that only one\n",
    "                        of two data files holds, which is otherwise one line\n",
    "    --color[=WHEN]      colour the text: auto (on a terminal, the default),\n",
    "                        always or never\n",
    "    --help              this text\n",
    "    --version           the program's name and version\n",
    "  Exit status: 0 no difference, 1 differences, 2 trouble (the message says\n",
    "  what; a data file that the import would refuse is reported as kesta -i\n",
    "  reports it).\n",
    "\n",
};

namespace {

struct Options {
    std::vector<std::string> files;
    tools::ColorMode color = tools::ColorMode::automatic;
    bool json = false;
    bool verbose = false;
    tools::StandardRequest request = tools::StandardRequest::none;
};

// Options and files may come in any order, and the first bad option ends the scan. The number of
// files is checked only after the whole scan, so a request such as --help needs no files.
ErrorCode parseOptions(int argc, const char* const* argv, Options& o) {
    if (argc <= 1) return err::noArguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        bool valid = true;
        // `valid` matters only when the argument is taken as a colour option: it tells a bad WHEN
        // from an argument that is something else.
        if (tools::parseColorOption(arg, o.color, valid)) {
            if (!valid) return err::badOption;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "-v" || arg == "--verbose") {
            o.verbose = true;
        } else if (auto request = tools::standardRequest(arg); request != tools::StandardRequest::none) {
            // The scan goes on after a request, so a bad option behind it is still refused, and a
            // later request replaces an earlier one.
            o.request = request;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has size 1 and is taken as a file name. A file whose name begins with a
            // dash has to be given with a path, as in ./-name.
            return err::badOption;
        } else {
            o.files.emplace_back(arg);
        }
    }
    if (o.request != tools::StandardRequest::none) return err::ok;
    if (o.files.empty()) return err::noFileNamed;
    if (o.files.size() == 1) return err::noFileNamed;
    if (o.files.size() > 2) return err::badOption;
    return err::ok;
}

// What the run has opened, whose line a refusal reports.
struct Session {
    std::unique_ptr<ByteSource> dataSource;
    std::unique_ptr<ByteSource> otherSource;
    std::unique_ptr<DataFileReader> reader;
    std::unique_ptr<DataFileOpener> dataFiles;
    DataFileReader* failedReader = nullptr;

    // Without a failed reader the report carries no line, as when a BIOS file cannot be loaded.
    [[nodiscard]] LineReport line() const {
        return failedReader ? LineReport {failedReader->importLineNumber(), failedReader->importRawLine()}
                            : LineReport {};
    }
};

// The dry run's warnings, as kesta -i gives them, under kesta-diff's name: held to follow the
// report, as far as kHeldWarnings of them; past that each is written as it comes.
class WarningLines final : public WarningSink {
public:
    static constexpr std::size_t kHeldWarnings = 4096;
    explicit WarningLines(Platform& platform) : platform_(platform) {}
    void setPath(std::string path) { path_ = std::move(path); }
    void warning(const ValueWarning& w) override {
        held_ += "kesta-diff: " + path_ + ":" + std::to_string(w.line) + ": warning: " + w.text + "\n";
        if (++count_ > kHeldWarnings) flush();
    }
    void flush() {
        if (!held_.empty()) platform_.errorWrite(held_);
        held_.clear();
    }

private:
    Platform& platform_;
    std::string path_;
    std::string held_;
    std::size_t count_ = 0;
};

// How the report is to be written, and whether it was, while the files were compared.
struct OutputPlan {
    Platform& platform;
    bool json = false;
    bool visible = false;  // a terminal: the texts of the files with their control bytes shown
    bool verbose = false;
    tools::Palette palette;
    bool written = false;
    // JSON is written as the differences are found (a comparison that fails midway has written
    // part of it), where not all are held first.
    bool streamJson = false;
    WarningLines* warnings = nullptr;
};

// The most differences held before the report is written: beyond them, the files are compared
// again and each difference written as it is found, so that memory stays small.
constexpr std::size_t kHeldDifferences = 4096;
// Output is handed to the console in pieces of about this size.
constexpr std::size_t kOutputPiece = 64 * 1024;

// Holds the differences up to kHeldDifferences, and takes the widths of the text over all.
class HeldOrMeasured final : public DifferenceSink {
public:
    HeldOrMeasured(DiffReport& report, const OutputPlan& plan) : report_(report), plan_(plan) {}
    void difference(Difference&& d) override {
        if (!plan_.json) {
            if (plan_.visible && !shownMade_) {
                // The report's head as the terminal shows it, made at the first difference,
                // when the report holds every fact that the text's lines depend on.
                shown_ = visibleReport(report_);
                shownMade_ = true;
            }
            if (plan_.visible)
                layout_.take(visibleDifference(d), shown_, plan_.verbose);
            else
                layout_.take(d, report_, plan_.verbose);
        }
        if (overflowed_) return;
        if (report_.differences.size() < kHeldDifferences) {
            report_.differences.push_back(std::move(d));
            return;
        }
        overflowed_ = true;
        report_.differences = {};
    }
    [[nodiscard]] bool overflowed() const { return overflowed_; }
    [[nodiscard]] const TextLayout& layout() const { return layout_; }

private:
    DiffReport& report_;
    const OutputPlan& plan_;
    TextLayout layout_;
    DiffReport shown_;
    bool shownMade_ = false;
    bool overflowed_ = false;
};

// Writes each difference as it comes, the report's head before the first.
class WrittenAtOnce final : public DifferenceSink {
public:
    WrittenAtOnce(const DiffReport& report, OutputPlan& plan, TextLayout layout)
        : report_(report), plan_(plan), layout_(layout) {}
    void difference(Difference&& d) override {
        start();
        ++count_;
        if (plan_.json) {
            json_->add(d);
            out_ += json_->take();
        } else {
            text_->add(plan_.visible ? visibleDifference(std::move(d)) : d);
        }
        flush(false);
    }
    // The report's end, with its facts as they are now.
    void finish() {
        start();
        shown_.oldFacts = report_.oldFacts;
        shown_.newFacts = report_.newFacts;
        shown_.bytes = report_.bytes;
        shown_.layoutsDiffer = report_.layoutsDiffer;
        shown_.unnamed = report_.unnamed;
        if (plan_.json) {
            json_->end();
            out_ += json_->take() + "\n";
        } else {
            text_->end();
        }
        flush(true);
        plan_.written = true;
    }
    [[nodiscard]] std::size_t count() const { return count_; }

private:
    void start() {
        if (started_) return;
        started_ = true;
        shown_ = plan_.visible && !plan_.json ? visibleReport(report_) : report_;
        if (plan_.json) {
            json_.emplace(shown_);
            json_->begin();
            out_ += json_->take();
        } else {
            text_.emplace(shown_, plan_.palette, plan_.verbose, layout_, out_);
            text_->begin();
        }
    }
    void flush(bool all) {
        if (out_.size() >= kOutputPiece || (all && !out_.empty())) {
            plan_.platform.consoleWrite(out_);
            out_.clear();
        }
    }

    const DiffReport& report_;
    OutputPlan& plan_;
    TextLayout layout_;
    DiffReport shown_;
    bool started_ = false;
    std::size_t count_ = 0;
    std::string out_;  // the text written so far and not yet handed on
    std::optional<TextWriter> text_;
    std::optional<JsonDiffWriter> json_;
};

// Compares once holding the differences; where more differ than it holds, compares again and
// writes each as it is found, aligned to the widths of the first comparison.
template <class Compare>
ErrorCode compareAndWrite(DiffReport& report, OutputPlan& plan, Compare compare) {
    if (plan.json && plan.streamJson) {
        // JSON aligns nothing: each difference is written as it is found.
        WrittenAtOnce written(report, plan, {});
        if (ErrorCode rc = compare(report, written, true); rc != err::ok) return rc;
        written.finish();
        report.streamed = written.count();
        return err::ok;
    }
    HeldOrMeasured held(report, plan);
    if (ErrorCode rc = compare(report, held, true); rc != err::ok || !held.overflowed()) return rc;
    DiffReport again;
    again.oldName = report.oldName;
    again.newName = report.newName;
    again.newNote = report.newNote;
    // What the first comparison found by its end, for the head of the text.
    again.timings = report.timings;
    again.sectionsWithEntries = report.sectionsWithEntries;
    again.oldSections = report.oldSections;
    again.newSections = report.newSections;
    WrittenAtOnce written(again, plan, held.layout());
    if (ErrorCode rc = compare(again, written, false); rc != err::ok) return rc;
    written.finish();
    again.streamed = written.count();
    report = std::move(again);
    return err::ok;
}

ErrorCode runBiosFiles(BinaryFile& oldFile, BinaryFile& newFile, DiffReport& report, OutputPlan& plan) {
    tools::LoadedBios before, after;
    if (ErrorCode rc = tools::loadBiosFile(oldFile, ImageUse::exportData, before); rc != err::ok) return rc;
    if (ErrorCode rc = tools::loadBiosFile(newFile, ImageUse::exportData, after); rc != err::ok) return rc;
    plan.streamJson = true;  // nothing refuses the images once their maps are made
    return compareAndWrite(report, plan, [&](DiffReport& r, DifferenceSink& sink, bool) {
        return compareImages(before, after, r, sink);
    });
}

// kesta -i DATA BIOS: the data file is opened first, then the BIOS is loaded for an import.
ErrorCode runDryRun(Session& s, BinaryFile& bios, BinaryFile& data, const std::string& dataPath, DiffReport& report,
                    OutputPlan& plan) {
    tools::LoadedBios loaded;
    if (ErrorCode rc = tools::loadBiosFile(bios, ImageUse::importData, loaded); rc != err::ok) return rc;
    plan.warnings->setPath(dataPath);
    return compareAndWrite(report, plan, [&](DiffReport& r, DifferenceSink& sink, bool first) {
        // Read piece by piece, as kesta -i reads it: a data file of any length in little memory.
        s.dataSource = std::make_unique<tools::FileByteSource>(data);
        s.reader = std::make_unique<DataFileReader>(*s.dataSource);
        s.failedReader = s.reader.get();
        BiosImage patched;
        const ErrorCode rc = dryRun(loaded, *s.reader, patched, r, sink, first ? plan.warnings : nullptr);
        if (rc == err::ok) s.failedReader = nullptr;
        return rc;
    });
}

// The two data files, each read from its start as often as the comparison asks.
class DataFiles final : public DataFileOpener {
public:
    DataFiles(BinaryFile& oldFile, BinaryFile& newFile) : files_ {&oldFile, &newFile} {}
    DataFileReader& open(int file) override {
        const auto k = static_cast<std::size_t>(file);
        readers_[k].reset();
        sources_[k] = std::make_unique<tools::FileByteSource>(*files_[k]);
        readers_[k] = std::make_unique<DataFileReader>(*sources_[k]);
        return *readers_[k];
    }

private:
    std::array<BinaryFile*, 2> files_;
    std::array<std::unique_ptr<ByteSource>, 2> sources_;
    std::array<std::unique_ptr<DataFileReader>, 2> readers_;
};

ErrorCode runDataFiles(Session& s, BinaryFile& oldFile, BinaryFile& newFile, DiffReport& report, OutputPlan& plan) {
    s.dataFiles = std::make_unique<DataFiles>(oldFile, newFile);
    plan.streamJson = true;  // both files are read whole before the first difference
    return compareAndWrite(report, plan, [&](DiffReport& r, DifferenceSink& sink, bool) {
        return compareDataFiles(*s.dataFiles, r, sink, s.failedReader);
    });
}

// Two BIOS images, two data files, or a dry run of an import.
ErrorCode compareFiles(Session& s, tools::NamedFile& oldFile, tools::NamedFile& newFile, const std::string& dataPath,
                       DiffReport& report, OutputPlan& plan) {
    if (oldFile.kind == tools::FileKind::bios && newFile.kind == tools::FileKind::bios)
        return runBiosFiles(*oldFile.file, *newFile.file, report, plan);
    if (oldFile.kind == tools::FileKind::data && newFile.kind == tools::FileKind::data)
        return runDataFiles(s, *oldFile.file, *newFile.file, report, plan);
    // Either way round, the BIOS is what the data file would be imported into.
    const bool biosFirst = oldFile.kind == tools::FileKind::bios;
    const ErrorCode rc = runDryRun(s, *(biosFirst ? oldFile : newFile).file, *(biosFirst ? newFile : oldFile).file,
                                   dataPath, report, plan);
    if (!biosFirst) std::swap(report.oldName, report.newName);
    return rc;
}

}  // namespace

int runDiffTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv,
                const tools::ColorSetting& console) {
    Options o;
    const ErrorCode parsed = parseOptions(argc, argv, o);
    if (auto status = tools::settleCommandLine(platform, parsed, o.request, "kesta-diff", DiffUsageLines, kTrouble)) return *status;
    const std::string& oldPath = o.files[0];
    const std::string& newPath = o.files[1];
    if (tools::refusedKind(oldPath, causes) || tools::refusedKind(newPath, causes)) return kTrouble;
    DiffReport report;
    report.oldName = tools::baseName(oldPath);
    report.newName = tools::baseName(newPath);
    Session s;
    tools::NamedFile oldFile, newFile;
    WarningLines warnings(platform);
    OutputPlan plan {platform, o.json, console.terminal, o.verbose,
                     tools::paletteFor(tools::colorWanted(o.color, console)), false, false, &warnings};
    ErrorCode rc = tools::openNamedFile(oldPath, causes, oldFile);
    if (rc == err::ok) rc = tools::openNamedFile(newPath, causes, newFile);
    // A dry run's warnings, as kesta -i gives them, follow the report: also a refusal.
    const std::string& dataPath = oldFile.kind == tools::FileKind::bios ? newPath : oldPath;
    if (rc == err::ok) rc = compareFiles(s, oldFile, newFile, dataPath, report, plan);
    if (rc != err::ok) {
        tools::reportFailure(platform, rc, s.line());
        warnings.flush();
        return kTrouble;
    }
    const tools::Palette& palette = plan.palette;
    if (!plan.written)
        platform.consoleWrite(o.json             ? renderJson(report)
                              : console.terminal ? renderText(visibleReport(report), palette, o.verbose)
                                                 : renderText(report, palette, o.verbose));
    warnings.flush();
    return report.differs() ? kDiffers : kSame;
}

}  // namespace kesta::diff
