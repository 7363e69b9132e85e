#include "get_tool.h"

#include <string>
#include <vector>

#include "core/messages.h"
#include "json_writer.h"
#include "platform/platform.h"
#include "setting_lists.h"
#include "settings/settings.h"
#include "tool_files.h"
#include "tool_options.h"

namespace kesta::get {

const std::array<std::string_view, 13> GetUsageLines = {
    "Usage: kesta-get [options] BIOS [SETTING ...]\n",
    "  Prints the settings of a BIOS binary file, or the ones named, one per line\n",
    "  as SETTING=VALUE, in the order of the data file. SETTING is an item's name\n",
    "  where no other setting has it (USER_OPTION_1), else its place: PANEL/2/ER31,\n",
    "  PARM/mode3/CR0A, FONT_8X16N/41h. VALUE is written as the data file writes\n",
    "  it: [0a], [0001-1100], a string on one line with \\n, a glyph's rows joined\n",
    "  by commas. The output is a list of settings that kesta-set takes back.\n",
    "  Options:\n",
    "    --json     one JSON array: setting, section, entry, name, value, offset\n",
    "    --help     this text\n",
    "    --version  the program's name and version\n",
    "  Exit status: 0 printed, 1 a SETTING the BIOS does not hold, 2 trouble.\n",
    "\n",
};

namespace {

constexpr std::string_view kProgram = "kesta-get";

struct Options {
    std::string bios;
    std::vector<std::string> names;
    bool json = false;
    tools::StandardRequest request = tools::StandardRequest::none;
};

ErrorCode parseOptions(int argc, const char* const* argv, Options& o) {
    if (argc <= 1) return err::noArguments;
    bool haveBios = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--json") {
            o.json = true;
        } else if (auto request = tools::standardRequest(arg); request != tools::StandardRequest::none) {
            o.request = request;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return err::badOption;
        } else if (!haveBios) {
            o.bios = arg;
            haveBios = true;
        } else {
            o.names.emplace_back(arg);
        }
    }
    if (o.request != tools::StandardRequest::none) return err::ok;
    return haveBios ? err::ok : err::noBiosFileNamed;
}

std::string renderLines(const SettingsListing& listing, const std::vector<bool>& shown) {
    std::string out;
    out.reserve(listing.dataFile.size());
    for (std::size_t i = 0; i < listing.settings.size(); ++i) {
        if (!shown[i]) continue;
        const Setting& s = listing.settings[i];
        listing.appendName(s, out);
        out += '=';
        out += s.value;  // a listing to read holds every VALUE
        out += '\n';
    }
    return out;
}

std::string renderJson(const SettingsListing& listing, const std::vector<bool>& shown) {
    tools::JsonWriter j;
    j.beginArray();
    for (std::size_t i = 0; i < listing.settings.size(); ++i) {
        if (!shown[i]) continue;
        const Setting& s = listing.settings[i];
        j.newline().beginObject();
        const SettingGroup& g = listing.groupOf(s);
        j.key("setting").value(listing.nameOf(s)).key("section").value(g.section).key("entry").value(g.entry);
        j.key("name").value(s.item).key("value").value(s.value).key("offset").value(s.offset);
        j.endObject();
    }
    j.newline().endArray();
    return j.text() + "\n";
}

}  // namespace

int runGetTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv) {
    Options o;
    const ErrorCode parsed = parseOptions(argc, argv, o);
    if (auto status = tools::settleCommandLine(platform, parsed, o.request, kProgram, GetUsageLines, kTrouble))
        return *status;
    if (tools::refusedKind(o.bios, causes)) return kTrouble;
    const std::string file = tools::baseName(o.bios);
    tools::LoadedBios bios;
    SettingsListing listing;
    std::unique_ptr<BinaryFile> opened = BinaryFile::open(o.bios, false, causes);
    ErrorCode rc = opened ? tools::loadBiosFile(*opened, ImageUse::exportData, bios) : err::biosFileOpen;
    if (rc == err::ok) rc = listSettings(bios.image, bios.dir, listing, ListingUse::read);
    if (rc != err::ok) {
        tools::reportFileError(platform, kProgram, o.bios, rc, "kesta-get [options] BIOS [SETTING ...]");
        return kTrouble;
    }
    std::vector<bool> shown(listing.settings.size(), o.names.empty());
    int status = kPrinted;
    for (const std::string& name : o.names) {
        if (const Setting* s = listing.find(name)) {
            shown[listing.indexOf(*s)] = true;
            continue;
        }
        platform.errorWrite(std::string(kProgram) + ": " + file + ": no setting is called " + name +
                          tools::nearestNames(listing.nearest(name)) + "\n");
        status = kUnknown;
    }
    // Names come from the BIOS: a terminal is not to act on their bytes.
    const std::string text = o.json ? renderJson(listing, shown) : renderLines(listing, shown);
    platform.consoleWrite(!o.json && platform.consoleIsTerminal() ? visibleLine(text) : text);
    return status;
}

}  // namespace kesta::get
