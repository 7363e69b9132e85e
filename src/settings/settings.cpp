// The listing of settings: the export's report by name, made into unique
// names that are easy to type in a shell.
#include "settings/settings.h"

#include <algorithm>

#include "core/progress.h"
#include "core/text_sink.h"
#include "datafile/value_report.h"
#include "export/export.h"

namespace kesta {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A parameter entry's name as a SETTING takes it: "standard mode f*" is modefstar,
// "extended 2" is extended2.
std::string parameterEntryWord(std::string_view entry) {
    constexpr std::string_view kStandard = "standard mode ", kExtended = "extended ";
    std::string word;
    std::string_view rest = entry;
    if (rest.starts_with(kStandard)) {
        word = "mode";
        rest.remove_prefix(kStandard.size());
    } else if (rest.starts_with(kExtended)) {
        word = "extended";
        rest.remove_prefix(kExtended.size());
    }
    for (char c : rest) {
        if (c == '*')
            word += "star";
        else if (c == '+')
            word += "plus";
        else if (c == '/' || c == ' ')
            word += '-';
        else
            word += c;
    }
    return word;
}

SettingKind kindOf(std::string_view section) {
    if (section == "FONT") return SettingKind::glyph;
    if (section == "STRING") return SettingKind::text;
    return SettingKind::value;
}

// What kesta-get shows of a reported value.
std::string valueOf(SettingKind kind, std::string_view text, std::span<const std::uint8_t> bytes) {
    switch (kind) {
    case SettingKind::text:
        return escapeText({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    case SettingKind::glyph: {
        std::string rows(text);
        std::replace(rows.begin(), rows.end(), ' ', ',');
        return "[" + rows + "]";
    }
    case SettingKind::value:
        break;
    }
    return "[" + std::string(text) + "]";
}

class Collector final : public ValueObserver {
public:
    explicit Collector(std::vector<Setting>& out) : out_(out) {}
    void value(const ReportedValue& v) override {
        Setting s;
        s.section = v.section;
        s.entry = v.entry;
        s.item = v.name;
        s.kind = kindOf(v.section);
        s.written = v.text;
        s.value = valueOf(s.kind, v.text, v.bytes);
        s.offset = v.offset;
        s.byteCount = static_cast<std::uint16_t>(std::min<std::size_t>(v.bytes.size(), 0xFFFF));
        s.line = v.line;
        s.lineCount = v.lineCount;
        out_.push_back(std::move(s));
    }

private:
    std::vector<Setting>& out_;
};

// Names with an underscore are items and fields (USER_OPTION_1, PANEL_TYPE); registers and
// parameters (ER31, CR0A) and glyphs (41h) are always named with their place.
bool mayStandAlone(const Setting& s) {
    return s.kind != SettingKind::glyph && s.section != "PARM" &&
           s.item.find('_') != std::string::npos;
}

void nameSettings(SettingsListing& listing) {
    std::vector<Setting>& settings = listing.settings;
    std::unordered_map<std::string, int> places, items;
    std::vector<std::string> placeNames;
    placeNames.reserve(settings.size());
    for (Setting& s : settings) {
        std::string place = settingPlace(s.section, s.entry, s.item);
        // A name that an entry holds twice (a register set twice) is told apart by its turn.
        const int turn = ++places[lowerCase(place)];
        if (turn > 1) place += "." + std::to_string(turn);
        placeNames.push_back(std::move(place));
        if (mayStandAlone(s)) ++items[lowerCase(s.item)];
    }
    listing.byName.clear();
    listing.byName.reserve(settings.size() * 2);
    for (std::size_t i = 0; i < settings.size(); ++i) {
        Setting& s = settings[i];
        const bool alone = mayStandAlone(s) && items[lowerCase(s.item)] == 1;
        s.name = alone ? s.item : placeNames[i];
        listing.byName.emplace(lowerCase(placeNames[i]), i);
        if (alone) listing.byName.emplace(lowerCase(s.item), i);
    }
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string settingPlace(std::string_view section, std::string_view entry, std::string_view item) {
    if (section == "FONT") return std::string(entry) + "/" + std::string(item);
    if (section == "PARM") return "PARM/" + parameterEntryWord(entry) + "/" + std::string(item);
    return std::string(section) + "/" + std::string(entry) + "/" + std::string(item);
}

const Setting* SettingsListing::find(std::string_view name) const {
    auto it = byName.find(lowerCase(name));
    return it == byName.end() ? nullptr : &settings[it->second];
}

std::vector<std::string> SettingsListing::nearest(std::string_view name, std::size_t most) const {
    const std::string wanted = lowerCase(name);
    const std::size_t limit = std::max<std::size_t>(2, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::size_t>> found;  // distance, setting
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Setting& s = settings[i];
        // A name given without its place is measured against the item's name too.
        std::size_t d = editDistance(wanted, lowerCase(s.name));
        if (wanted.find('/') == std::string::npos) d = std::min(d, editDistance(wanted, lowerCase(s.item)));
        if (d <= limit) found.emplace_back(d, i);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t k = 0; k < found.size() && names.size() < most; ++k)
        names.push_back(settings[found[k].second].name);
    return names;
}

ErrorCode listSettings(const BiosImage& image, const Directory& dir, SettingsListing& out) {
    out.settings.clear();
    Collector collector(out.settings);
    StringSink sink;
    NoProgress progress;
    ExportRequest request;
    request.observer = &collector;
    if (ErrorCode rc = runExport(image, dir, request, sink, progress); rc != err::ok) return rc;
    out.dataFile = sink.text();
    nameSettings(out);
    return err::ok;
}

std::string escapeText(std::string_view stored) {
    std::string out;
    out.reserve(stored.size() + 8);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto c = static_cast<unsigned char>(stored[i]);
        if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool unescapeText(std::string_view value, std::string& text) {
    text.clear();
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
            continue;
        }
        if (++i == value.size()) return false;
        switch (value[i]) {
        case 'n': text += "\r\n"; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case '\\': text += '\\'; break;
        case 'x': {
            if (i + 2 >= value.size()) return false;
            const int high = hexValue(value[i + 1]), low = hexValue(value[i + 2]);
            if (high < 0 || low < 0) return false;
            text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

}  // namespace kesta
