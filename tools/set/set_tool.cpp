#include "set_tool.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "bios/write_back.h"
#include "core/progress.h"
#include "diff_output.h"
#include "json_writer.h"
#include "platform/platform.h"
#include "setting_lists.h"
#include "settings/settings.h"
#include "tool_files.h"
#include "tool_options.h"

namespace kesta::set {

// The count in the type is repeated in set_tool.h and has to change with the lines: one string too
// many does not compile, one too few leaves an empty view at the end.
const std::array<std::string_view, 22> SetUsageLines = {
    "Usage: kesta-set [options] BIOS... [SETTING=VALUE ...]\n",
    "  Changes settings of BIOS binary files by name, as kesta-get names them.\n",
    "  Arguments with '=' are settings, the others BIOS files. Without --write\n",
    "  nothing is written: each BIOS is shown as kesta-diff shows a dry run, old\n",
    "  -> new. A value that the import would store other than typed, an unknown\n",
    "  SETTING and one that a BIOS does not hold are refused with the reason, and\n",
    "  a BIOS is written only when every setting applies to it.\n",
    "  Options:\n",
    "    --write       write each BIOS to which every setting applies, as kesta -i\n",
    "                  writes it (configured mark, checksum, read back, replaced)\n",
    "    --from FILE   SETTING=VALUE lines (# comments; kesta-get's output) or the\n",
    "                  --json output of kesta-get or of kesta-diff (its new values);\n",
    "                  settings of the list that a BIOS does not hold are left out\n",
    "    --json        what would change (or was written) as JSON\n",
    "    --help        this text\n",
    "    --version     the program's name and version\n",
    "  VALUE as kesta-get prints it: [0a] or 0a, [0000-0001], a string with \\n for\n",
    "  each line end, a glyph's rows joined by commas.\n",
    "  Exit status: 0 nothing would change (with --write: all written), 1 changes\n",
    "  (dry run), 2 trouble: a refusal, a BIOS that cannot be read or written.\n",
    "  Over several BIOS files, the worst.\n",
    "\n",
};

namespace {

constexpr std::string_view kProgram = "kesta-set";

struct Options {
    std::vector<std::string> lists;  // --from
    std::vector<std::string> bios;
    std::vector<SettingEdit> given;  // on the command line
    bool write = false;
    bool json = false;
    tools::StandardRequest request = tools::StandardRequest::none;
    // Two names in a row that may be a setting and its value with a space for '='.
    std::vector<std::pair<std::string, std::string>> unjoined;
};

constexpr std::string_view kOrder = "kesta-set [options] BIOS... SETTING=VALUE ...";

ErrorCode parseOptions(int argc, const char* const* argv, Options& o) {
    if (argc <= 1) return err::noArguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        SettingEdit edit;
        if (arg == "--write") {
            o.write = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--from") {
            if (++i == argc) return err::badOption;
            o.lists.emplace_back(argv[i]);
        } else if (arg.starts_with("--from=")) {
            o.lists.emplace_back(arg.substr(7));
        } else if (auto request = tools::standardRequest(arg); request != tools::StandardRequest::none) {
            o.request = request;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return err::badOption;
        } else if (tools::splitSetting(arg, edit)) {
            o.given.push_back(std::move(edit));
        } else {
            if (i > 1 && !o.bios.empty() && o.bios.back() == argv[i - 1]) o.unjoined.emplace_back(o.bios.back(), arg);
            o.bios.emplace_back(arg);
        }
    }
    if (o.request != tools::StandardRequest::none) return err::ok;
    return o.bios.empty() ? err::noBiosFileNamed : err::ok;
}

// Refused means that settings did not fit a BIOS that could be read; trouble means that the file
// itself failed. Both end in status 2, but the summary and the JSON tell them apart.
enum class Outcome { unchanged, changes, written, refused, trouble };

struct FileResult {
    std::string name;
    std::string path;  // as given
    Outcome outcome = Outcome::unchanged;
    // Counted for a refused file as well, where these are the accepted settings that stay
    // unwritten.
    std::size_t changes = 0;
    std::size_t refusals = 0;
    std::string json;  // this file's object for --json
};

// "[0a]" gives "0a", "0a" stays as it is, and a single "[" is too short to count as a pair. The
// result is a view into the argument, whose text must outlive it.
std::string_view withoutBrackets(std::string_view value) {
    if (value.size() >= 2 && value.front() == '[' && value.back() == ']')
        return value.substr(1, value.size() - 2);
    return value;
}

// A VALUE as kesta-diff shows a value: the data file's text, a glyph's rows joined by
// blanks, a string's text with its lines joined by LF.
std::string diffText(SettingKind kind, const std::string& value) {
    switch (kind) {
    case SettingKind::text: {
        std::string stored, lines;
        // Text that cannot be unescaped is shown as it was given, instead of failing the report.
        if (!unescapeText(value, stored)) return value;
        // Drops a CR only when an LF follows: CR LF becomes LF, while a CR on its own is kept.
        for (std::size_t i = 0; i < stored.size(); ++i)
            if (!(stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')) lines += stored[i];
        return lines;
    }
    case SettingKind::glyph: {
        std::string rows(withoutBrackets(value));
        // The blanks keep the rows nine characters apart, which differenceOf relies on to find a
        // row by its number.
        std::replace(rows.begin(), rows.end(), ',', ' ');
        return rows;
    }
    case SettingKind::value: break;
    }
    return std::string(withoutBrackets(value));
}

diff::Difference differenceOf(const SettingsMap& map, const SettingChange& c) {
    diff::Difference d;
    const MapGroup& g = map.groupOf(c.value);
    const SettingKind kind = c.value.kind;
    d.section = g.section;
    d.entry = g.entry;
    d.name = c.value.name();
    d.oldValue = diffText(kind, c.oldValue);
    d.newValue = diffText(kind, c.newValue);
    d.form = kind == SettingKind::glyph  ? diff::ValueForm::glyph
             : kind == SettingKind::text ? diff::ValueForm::string
                                         : diff::ValueForm::text;
    if (kind == SettingKind::glyph) {
        // Rows of eight bits joined by blanks, nine characters apart.
        for (std::size_t r = 0; r * 9 < std::max(d.oldValue.size(), d.newValue.size()); ++r)
            if (d.oldValue.compare(r * 9, 8, d.newValue, r * 9, 8) != 0) d.rows.push_back(static_cast<int>(r));
    }
    return d;
}

std::string refusalReason(const SettingRefusal& r) {
    std::string text;
    switch (r.kind) {
    case Refusal::unknown:
        text += "no setting of this BIOS is called " + tools::echoedText(r.name);
        return text + tools::nearestNames(r.nearest);
    case Refusal::refused:
    case Refusal::notAsTyped:
    case Refusal::badValue:
    case Refusal::collateral:
        break;
    }
    return text + r.reason;
}

// The setting as a list would give it: a name from the BIOS quoted where it must be.
std::string refusalText(const SettingRefusal& r) {
    std::string text;
    appendQuotedSetting(r.name, text);
    return tools::echoedText(text) + "=" + tools::echoedText(r.value) + ": " + refusalReason(r);
}

std::string_view outcomeWord(Outcome o) {
    switch (o) {
    case Outcome::unchanged: return "unchanged";
    case Outcome::changes: return "changes";
    case Outcome::written: return "written";
    case Outcome::refused: return "refused";
    case Outcome::trouble: break;
    }
    return "trouble";
}

// The noun follows the number: 1 gives "1 setting written", 6 gives "6 settings written". For a
// refused file the refusals are counted, not the changes.
std::string summaryLine(const FileResult& f, bool write) {
    const std::string count = std::to_string(f.changes) + (f.changes == 1 ? " setting" : " settings");
    switch (f.outcome) {
    case Outcome::unchanged: return "nothing to change";
    case Outcome::changes: return count + " would change";
    case Outcome::written: return count + " written";
    case Outcome::refused:
        return "refused (" + std::to_string(f.refusals) + (f.refusals == 1 ? " setting" : " settings") +
               "): " + (write ? "not written" : "would not be written");
    case Outcome::trouble: break;
    }
    return write ? "trouble: not written" : "trouble";
}

struct Run {
    Platform& platform;
    CauseSink& causes;
    const Options& options;
    std::string text;  // standard output, for the text form
};

// The edits for one BIOS: the lists, read again a piece at a time, then the settings given.
EditSource editsOf(Run& run) {
    struct State {
        std::size_t list = 0, given = 0;
        std::unique_ptr<BinaryFile> file;
        std::unique_ptr<tools::SettingListReader> reader;
    };
    auto state = std::make_shared<State>();
    return [&run, state](SettingEdit& edit) {
        const Options& o = run.options;
        while (state->list < o.lists.size()) {
            if (!state->reader) {
                state->file = BinaryFile::open(o.lists[state->list], false, run.causes);
                if (!state->file) {
                    ++state->list;
                    continue;
                }
                state->reader = std::make_unique<tools::SettingListReader>(*state->file);
            }
            std::string problem;
            if (state->reader->next(edit, problem)) return true;
            state->reader.reset();
            state->file.reset();
            ++state->list;
        }
        if (state->given == o.given.size()) return false;
        edit = o.given[state->given++];
        return true;
    };
}

std::string refusalsJson(const AppliedSettings& applied) {
    tools::JsonWriter j;
    j.beginArray();
    for (const SettingRefusal& r : applied.refusals) {
        j.beginObject().key("setting").value(r.name).key("value").value(r.value);
        j.key("reason").value(refusalReason(r));
        // The key is left out when the refusal has no kesta code behind it, so a reader of the
        // JSON cannot count on it.
        if (r.code != err::ok) j.key("code").value(codeNumber(r.code));
        j.endObject();
    }
    j.endArray();
    return j.text();
}

FileResult runOne(Run& run, const std::string& path) {
    Platform& platform = run.platform;
    FileResult result;
    result.name = tools::baseName(path);
    result.path = path;
    auto fileJson = [&](const std::string& refusals, const std::string& report) {
        result.json = "{\"bios\": " + tools::jsonString(result.name) + ", \"outcome\": \"" +
                      std::string(outcomeWord(result.outcome)) + "\", \"refusals\": " + refusals +
                      ", \"report\": " + report + "}";
    };
    auto trouble = [&](ErrorCode rc) {
        tools::reportFileError(platform, kProgram, path, rc, kOrder);
        result.outcome = Outcome::trouble;
        fileJson("[]", "null");
        return result;
    };
    if (tools::refusedKind(path, run.causes)) {
        result.outcome = Outcome::trouble;
        fileJson("[]", "null");
        return result;
    }
    // As kesta -i reads it; with --write locked for writing from now until it is written.
    std::unique_ptr<BinaryFile> file = BinaryFile::open(path, run.options.write, run.causes);
    if (!file) return trouble(err::biosFileOpen);
    tools::LoadedBios bios;
    if (ErrorCode rc = loadImageFile(*file, bios.image); rc != err::ok) return trouble(rc);
    if (ErrorCode rc = readImageDirectory(bios.image, bios.dir, ImageUse::importData); rc != err::ok)
        return trouble(rc);
    SettingsMap map;
    if (ErrorCode rc = map.build(bios.image, bios.dir); rc != err::ok) return trouble(rc);
    AppliedSettings applied;
    if (ErrorCode rc = applySettings(bios.image, bios.dir, map, editsOf(run), applied); rc != err::ok)
        return trouble(rc);

    const std::string prefix = std::string(kProgram) + ": " + result.name + ": ";
    for (const SettingRefusal& r : applied.refusals) platform.errorWrite(prefix + refusalText(r) + "\n");
    if (applied.refusalCount > applied.refusals.size())
        platform.errorWrite(prefix + "and " + std::to_string(applied.refusalCount - applied.refusals.size()) +
                            " more settings refused\n");
    if (applied.leftOutCount != 0)
        platform.errorWrite(prefix + std::to_string(applied.leftOutCount) +
                          (applied.leftOutCount == 1 ? " setting" : " settings") +
                          " of the list not held by this BIOS, left out (" + tools::echoedText(applied.firstLeftOut) +
                          (applied.leftOutCount > 1 ? " ...)\n" : ")\n"));
    result.refusals = applied.refusalCount;
    result.changes = applied.changes.size();

    diff::DiffReport report;
    report.mode = diff::DiffMode::dryRun;
    report.oldName = result.name;
    report.newName = result.name;
    for (const MapGroup& g : map.groups())
        if (g.entry != "1" && g.section != "PARM" && g.section != "FONT") report.sectionsWithEntries.insert(g.section);
    for (const SettingChange& c : applied.changes) report.differences.push_back(differenceOf(map, c));
    BiosImage sealed = applied.patched.copy();
    sealImage(sealed);
    report.oldFacts = diff::imageFacts(bios.image);
    report.newFacts = diff::imageFacts(sealed);
    report.bytes = diff::compareBytes(bios.image, sealed);

    if (applied.refusalCount != 0) {
        result.outcome = Outcome::refused;
    } else if (applied.changes.empty()) {
        result.outcome = Outcome::unchanged;
    } else if (!run.options.write) {
        result.outcome = Outcome::changes;
    } else {
        NoProgress progress;
        if (ErrorCode rc = writeBackImage(applied.patched, *file, run.platform, progress); rc != err::ok) {
            tools::reportFileError(platform, kProgram, path, rc);
            result.outcome = Outcome::trouble;
        } else {
            result.outcome = Outcome::written;
        }
    }
    // A refused file shows what its accepted settings would change; nothing of it is written.
    report.newNote = result.outcome == Outcome::written ? "written as kesta -i writes it"
                                                        : "what kesta-set --write would store; nothing is written";
    // A refused file is named in the summary only: nothing of it would be written.
    if (!run.options.json && (result.outcome != Outcome::refused && result.outcome != Outcome::trouble))
        run.text += diff::renderText(report, tools::paletteFor(false));
    std::string reportJson = diff::renderJson(report);
    if (!reportJson.empty() && reportJson.back() == '\n') reportJson.pop_back();
    fileJson(refusalsJson(applied), reportJson);
    return result;
}

// Names come from the BIOS: a terminal is not to act on their bytes.
void write(Platform& platform, const std::string& text) {
    platform.consoleWrite(platform.consoleIsTerminal() ? visibleLine(text) : text);
}

int statusOf(const FileResult& f, bool write) {
    switch (f.outcome) {
    case Outcome::unchanged:
    case Outcome::written: return kSame;
    case Outcome::changes: return write ? kSame : kChanges;
    case Outcome::refused:
    case Outcome::trouble: break;
    }
    return kTrouble;
}

}  // namespace

int runSetTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv) {
    Options o;
    const ErrorCode parsed = parseOptions(argc, argv, o);
    if (auto status = tools::settleCommandLine(platform, parsed, o.request, kProgram, SetUsageLines, kTrouble))
        return *status;
    // "USER_OPTION_1 0b": neither names a file, so the space most likely stands for '='.
    auto missing = [](const std::string& name) {
        FileStatus st;
        return fileSystem().status(name, st) == 0 && st.kind == FileKind::missing;
    };
    for (const auto& [name, value] : o.unjoined) {
        if (missing(name) && missing(value))
            platform.errorWrite(std::string(kProgram) + ": " + name + " " + value +
                                ": no such files; a setting takes its value after '=': did you mean " + name +
                                "=" + value + "?\n");
    }
    // The lists first, in their order, then the settings given: the last value given counts. Each
    // list is read through once here to see that it is one, then again for each BIOS.
    for (const std::string& list : o.lists) {
        if (tools::refusedKind(list, causes)) return kTrouble;
        std::unique_ptr<BinaryFile> file = BinaryFile::open(list, false, causes);
        if (!file) {
            tools::reportFileError(platform, kProgram, list, err::dataFileOpen);
            return kTrouble;
        }
        tools::SettingListReader reader(*file);
        SettingEdit edit;
        std::string problem;
        while (reader.next(edit, problem)) {
        }
        if (reader.failed()) {
            platform.errorWrite(std::string(kProgram) + ": " + list + ": " + problem + "\n");
            return kTrouble;
        }
    }

    Run run {platform, causes, o, {}};
    std::vector<FileResult> results;
    int status = kSame;
    for (const std::string& path : o.bios) {
        results.push_back(runOne(run, path));
        status = std::max(status, statusOf(results.back(), o.write));
        // Text goes out file by file, so that a long run shows its progress.
        if (!run.text.empty()) write(platform, run.text);
        run.text.clear();
    }
    if (o.json) {
        std::string out = "[";
        for (std::size_t i = 0; i < results.size(); ++i) out += (i == 0 ? "\n" : ",\n") + results[i].json;
        platform.consoleWrite(out + "\n]\n");
        return status;
    }
    // Each file by its name, or by its path where another file of the run has the same name
    // (d1/X.BIN and d2/X.BIN).
    std::vector<std::string> shown;
    for (const FileResult& f : results) {
        const bool twin = std::count_if(results.begin(), results.end(),
                                        [&](const FileResult& g) { return g.name == f.name; }) > 1;
        shown.push_back(twin ? f.path : f.name);
    }
    std::size_t width = 0;
    for (const std::string& name : shown) width = std::max(width, name.size());
    std::string summary = "SUMMARY\n";
    for (std::size_t i = 0; i < results.size(); ++i)
        summary += "  " + shown[i] + std::string(width - shown[i].size() + 2, ' ') + summaryLine(results[i], o.write) +
                   "\n";
    write(platform, summary);
    return status;
}

}  // namespace kesta::set
