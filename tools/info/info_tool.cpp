/*
 * Runs the kesta-info command from its arguments to its exit status. parseOptions sorts the
 * arguments, and runInfoTool settles help, version and usage errors before it opens the one named
 * file. The kind of file found decides whether describeBios or describeData fills the report,
 * which is then written as JSON or text. A file that kesta refuses is still described, and only
 * the exit status and the report's refusals tell it apart.
 */
#include "info_tool.h"

#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"
#include "bios/image.h"
#include "datafile/reader.h"
#include "info_report.h"
#include "platform/platform.h"
#include "tool_files.h"
#include "tool_options.h"

namespace kesta::info {

const std::array<std::string_view, 13> InfoUsageLines = {
    "Usage: kesta-info [options] FILE\n",
    "  FILE is a BIOS binary file (it begins with the bytes 55h AAh) or a data file.\n",
    "  Shows its size, checksum, configured mark, version, chips, OEM items, the\n",
    "  room of each STRING, the register groups, parameter tables and fonts; for a\n",
    "  file that kesta refuses, why, and the code kesta gives.\n",
    "  Options:\n",
    "    --json     the same as one JSON object\n",
    "    --modes    the timing of each video mode's parameter entry instead: cell,\n",
    "               active area, totals, blanking, retrace, clock, rates, polarities\n",
    "    --help     this text\n",
    "    --version  the program's name and version\n",
    "  Exit status: 0 described, 1 kesta refuses the file, 2 trouble.\n",
    "\n",
};

namespace {

struct Options {
    std::string file;
    bool json = false;
    bool modes = false;
    tools::StandardRequest request = tools::StandardRequest::none;
};

// Fills o as it goes, so after an error it may hold the options that came before the bad one.
ErrorCode parseOptions(int argc, const char* const* argv, Options& o) {
    if (argc <= 1) return err::noArguments;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--json") {
            o.json = true;
        } else if (arg == "--modes") {
            o.modes = true;
        } else if (auto request = tools::standardRequest(arg); request != tools::StandardRequest::none) {
            // A later request replaces an earlier one.
            o.request = request;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return err::badOption;
        } else {
            // A lone "-" also lands here, because the option test asks for more than one
            // character.
            files.emplace_back(arg);
        }
    }
    // Comes before the file checks, so that a request such as --help needs no file name.
    if (o.request != tools::StandardRequest::none) return err::ok;
    if (files.empty()) return err::noFileNamed;
    if (files.size() > 1) return err::badOption;
    o.file = files[0];
    return err::ok;
}

}  // namespace

int runInfoTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv) {
    Options o;
    const ErrorCode parsed = parseOptions(argc, argv, o);
    // A returned status means that the command line alone settled the run; an empty one lets it go
    // on to the file.
    if (auto status = tools::settleCommandLine(platform, parsed, o.request, "kesta-info", InfoUsageLines, kTrouble)) return *status;
    if (tools::refusedKind(o.file, causes)) return kTrouble;
    InfoReport report;
    report.name = tools::baseName(o.file);
    tools::NamedFile named;
    if (ErrorCode rc = tools::openNamedFile(o.file, causes, named); rc != err::ok) {
        tools::reportFailure(platform, rc);
        return kTrouble;
    }
    if (named.kind == tools::FileKind::bios) {
        BiosImage image;
        // A failed load does not end the run: the code goes to describeBios, which turns it into a
        // refusal with its reason.
        const ErrorCode loaded = loadImageFile(*named.file, image);
        describeBios(image, loaded, report);
    } else {
        // Read twice from its start, a piece at a time: for its values, and for its head.
        tools::FileByteSource values(*named.file), head(*named.file);
        DataFileReader reader(values);
        DosLineReader headLines(head);
        (void)describeData(reader, headLines, report);
    }
    // The text shows what the file holds, which a terminal is not to act on; it has no
    // control bytes of its own but its line ends.
    if (o.json)
        platform.consoleWrite(o.modes ? renderModesJson(report) : renderJson(report));
    else if (platform.consoleIsTerminal())
        platform.consoleWrite(visibleLine(o.modes ? renderModesText(report) : renderText(report)));
    else
        platform.consoleWrite(o.modes ? renderModesText(report) : renderText(report));
    // Any refusal counts, also one that concerns only the import: a readable image with a STRING
    // that is too long is described in full and still gives kRefused.
    return report.refusals.empty() ? kDescribed : kRefused;
}

}  // namespace kesta::info
