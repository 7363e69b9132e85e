#include "get_tool.h"

#include <algorithm>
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
            // The scan goes on after a request, so the last one given wins, and a bad option
            // further on still returns badOption.
            o.request = request;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Options may stand before or after the file name. A lone "-" does not come here but
            // passes as an ordinary argument.
            return err::badOption;
        } else if (!haveBios) {
            o.bios = arg;
            haveBios = true;
        } else {
            o.names.emplace_back(arg);
        }
    }
    // A request needs no BIOS file, so it is tested before a missing file name counts as an error.
    if (o.request != tools::StandardRequest::none) return err::ok;
    return haveBios ? err::ok : err::noBiosFileNamed;
}

// The listing, written as it is made, a piece at a time.
class Listing final : public MapVisitor {
public:
    Listing(Platform& platform, const SettingsMap& map, bool json)
        : platform_(platform), map_(map), json_(json), terminal_(!json && platform.consoleIsTerminal()) {}
    bool value(const MapValue& v) override {
        add(v);
        return true;
    }
    void add(const MapValue& v) {
        if (!json_) {
            // The usual SETTING needs no quotes: written in place, and quoted only where it must be.
            const std::size_t start = out_.size();
            map_.appendSetting(v, out_);
            if (map_.groupOf(v).oddPlace && settingNeedsQuotes(std::string_view(out_).substr(start))) {
                setting_.assign(out_, start);
                out_.resize(start);
                appendQuotedSetting(setting_, out_);
            }
            out_ += '=';
            appendSettingValue(map_.image(), v, out_);
            out_ += '\n';
            if (out_.size() >= kPiece) flush();
            return;
        }
        setting_.clear();
        map_.appendSetting(v, setting_);
        value_.clear();
        appendSettingValue(map_.image(), v, value_);
        const MapGroup& g = map_.groupOf(v);
        out_ += first_ ? "\n {\"setting\":" : ",\n {\"setting\":";
        appendJson(setting_, !g.oddPlace);
        out_ += ",\"section\":";
        appendJson(g.section, !g.oddPlace);
        out_ += ",\"entry\":";
        appendJson(g.entry, true);
        out_ += ",\"name\":";
        appendJson(v.name(), !g.oddPlace);
        out_ += ",\"value\":";
        appendJson(value_, v.kind != SettingKind::text);
        out_ += ",\"offset\":";
        out_ += std::to_string(v.offset);
        out_ += '}';
        first_ = false;
        if (out_.size() >= kPiece) flush();
    }
    // A JSON string: printable ASCII as it stands, anything else as the JSON writer writes it.
    void appendJson(std::string_view text, bool plain = false) {
        if (plain || std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 0x7F && c != '"' && c != '\\'; })) {
            out_ += '"';
            out_ += text;
            out_ += '"';
        } else {
            out_ += tools::jsonString(text);
        }
    }
    void begin() {
        if (json_) out_ += '[';
    }
    void end() {
        if (json_) out_ += "]\n";
        flush();
    }

private:
    static constexpr std::size_t kPiece = 64 << 10;
    void flush() {
        if (out_.empty()) return;
        // Names come from the BIOS: a terminal is not to act on their bytes.
        if (terminal_)
            platform_.consoleWrite(visibleLine(out_));
        else
            platform_.consoleWrite(out_);
        out_.clear();
    }
    Platform& platform_;
    const SettingsMap& map_;
    const bool json_, terminal_;
    std::string out_, setting_, value_;
    bool first_ = true;
};

}  // namespace

int runGetTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv) {
    Options o;
    const ErrorCode parsed = parseOptions(argc, argv, o);
    if (auto status = tools::settleCommandLine(platform, parsed, o.request, kProgram, GetUsageLines, kTrouble))
        return *status;
    if (tools::refusedKind(o.bios, causes)) return kTrouble;
    const std::string file = tools::baseName(o.bios);
    tools::LoadedBios bios;
    SettingsMap map;
    std::unique_ptr<BinaryFile> opened = BinaryFile::open(o.bios, false, causes);
    ErrorCode rc = opened ? tools::loadBiosFile(*opened, ImageUse::exportData, bios) : err::biosFileOpen;
    if (rc == err::ok) rc = map.build(bios.image, bios.dir);
    if (rc != err::ok) {
        tools::reportFileError(platform, kProgram, o.bios, rc, "kesta-get [options] BIOS [SETTING ...]");
        return kTrouble;
    }
    Listing listing(platform, map, o.json);
    listing.begin();
    int status = kPrinted;
    if (o.names.empty()) {
        map.walk(listing);
    } else {
        // The settings asked for, in the data file's order, each once.
        std::vector<std::pair<std::uint64_t, MapValue>> found;
        for (const std::string& name : o.names) {
            MapValue v;
            std::string setting, unused;
            // A SETTING may be given as the listing quotes it.
            const std::string wanted = !name.empty() && name.front() == '"' && splitSettingLine(name + "=", setting, unused)
                                           ? setting : name;
            if (map.find(wanted, v)) {
                found.emplace_back(map.positionOf(v), v);
                continue;
            }
            platform.errorWrite(std::string(kProgram) + ": " + file + ": no setting is called " + tools::echoedText(name) +
                                tools::nearestNames(nearestSettings(map, wanted)) + "\n");
            status = kUnknown;
        }
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t k = 0; k < found.size(); ++k)
            if (k == 0 || found[k].first != found[k - 1].first) listing.add(found[k].second);
    }
    listing.end();
    return status;
}

}  // namespace kesta::get
