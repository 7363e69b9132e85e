// Settings by name: values read through the settings map and written as the
// data file writes them, names quoted for a list of settings, and the names
// nearest to one that is not there.
#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bios/vga_registers.h"
#include "core/ascii_case.h"
#include "datafile/values.h"

namespace kesta {

namespace {

// Writes stored bytes as one-line text and reads such text back, and ranks known names by their
// likeness to a mistyped one. appendSettingValue chooses the form by the value's kind: strings go
// through escapeText, glyph rows through the table kBitRows, the rest into brackets.
// splitSettingLine reads what appendQuotedSetting writes and unescapeText what escapeText writes,
// so a change to one side needs the same change on the other. nearestSettings hands one Nearest to
// the visitors that the map calls back, and sorts its finds by distance at the end.
constexpr std::string_view kHexDigits = "0123456789abcdef";

// A hexadecimal digit's value, or -1.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Upper-case digits are read too, although the writers in this file put out lower case.
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The characters that a list of settings would read otherwise within a SETTING.
constexpr std::array<bool, 256> kNeedsQuotes = [] {
    std::array<bool, 256> table {};
    for (std::size_t c = 0; c < table.size(); ++c) table[c] = c <= ' ' || c >= 0x7F;
    for (char c : std::string_view("=#\"\\")) table[static_cast<unsigned char>(c)] = true;
    return table;
}();
// The parameter's type keeps the index within 0 to 255 even where char is signed.
bool needsQuotes(unsigned char c) { return kNeedsQuotes[c]; }

// A glyph row's eight characters, for every byte value.
constexpr std::array<std::array<char, 8>, 256> kBitRows = [] {
    std::array<std::array<char, 8>, 256> table {};
    // Bit 7 comes first, so that a row reads from left to right: 18h becomes 00011000.
    for (std::size_t v = 0; v < table.size(); ++v)
        for (std::size_t bit = 0; bit < 8; ++bit) table[v][bit] = (v >> (7 - bit)) & 1 ? '1' : '0';
    return table;
}();

// Counts the single-character insertions, deletions and replacements that turn `a` into `b`,
// keeping one row of the usual table. After pass i, row[j] is the distance from the first i
// characters of `a` to the first j of `b`: er3 against er31 gives 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because the next column needs it
            // as its diagonal.
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}


// Names measured against `wanted`, the nearest kept.
struct Nearest {
    // Must be in lower case already: consider() lowers the candidate, not this.
    std::string wanted;
    std::size_t limit;
    std::vector<std::pair<std::size_t, std::string>> found;
    void consider(std::string_view candidate, std::string_view alsoItem = {}) {
        std::size_t d = editDistance(wanted, asciiLowerCase(candidate));
        // A bare name is far from a full SETTING but may be close to its last part: er3 is 9 edits
        // from panel/2/er31 and 1 from er31, so 1 counts.
        if (!alsoItem.empty()) d = std::min(d, editDistance(wanted, asciiLowerCase(alsoItem)));
        if (d > limit) return;
        // nearestSettings can offer a name twice, once from the group that was named and once from
        // the walk over the groups; the first stays.
        if (std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.second == candidate; })) return;
        found.emplace_back(d, std::string(candidate));
    }
};

// The most values of one group that a search for the nearest names looks at.
constexpr std::uint32_t kMostCandidates = 4096;

class GroupNames final : public MapVisitor {
public:
    GroupNames(const SettingsMap& map, Nearest& nearest, bool withItem) : map_(map), nearest_(nearest), withItem_(withItem) {}
    bool value(const MapValue& v) override {
        // appendSetting adds to the string, so the name before must go first; the member keeps its
        // storage from one value to the next.
        name_.clear();
        map_.appendSetting(v, name_);
        nearest_.consider(name_, withItem_ ? v.name() : std::string_view {});
        // The 4096th value is still measured, and then false asks the walk to stop.
        return ++seen_ < kMostCandidates;
    }

private:
    const SettingsMap& map_;
    Nearest& nearest_;
    bool withItem_;
    std::string name_;
    std::uint32_t seen_ = 0;
};

}  // namespace

std::string settingPlace(std::string_view section, std::string_view entry, std::string_view item) {
    std::string place;
    // A font's entry is its place by itself, without the section in front.
    if (section == "FONT")
        place = entry;
    else if (section == "PARM")
        place = "PARM/" + parameterEntryWord(entry);
    else
        place.append(section).append("/").append(entry);
    return place.append("/").append(item);
}

void appendSettingValue(const BiosImage& image, const MapValue& v, std::string& out) {
    switch (v.kind) {
    case SettingKind::text:
        // A text block may run as far as the window; other strings are read within the room they
        // have.
        out += escapeText(image.readText(v.offset, false, v.textBlock ? kWindowSize : v.room));
        return;
    case SettingKind::glyph: {
        // "[", rows of eight characters with a comma between, "]", laid out in a buffer of the
        // longest glyph and appended at once.
        constexpr std::size_t kMostRows = 32;
        char text[2 + 9 * kMostRows];
        char* at = text;
        *at++ = '[';
        const std::size_t rows = std::min<std::size_t>(v.length, kMostRows);
        const std::span<const std::uint8_t> loaded = image.loadedBytes();
        // Rows that lie wholly in the loaded bytes are taken straight from the span. Otherwise
        // readByte fetches them one by one, with the offset wrapped to 16 bits, since indexing the
        // span there would run past its end.
        const bool whole = std::size_t {v.offset} + rows <= loaded.size();
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint8_t row = whole ? loaded[v.offset + r] : image.readByte(static_cast<std::uint16_t>(v.offset + r));
            std::memcpy(at, kBitRows[row].data(), 8);
            at[8] = ',';
            at += 9;
        }
        if (rows == 0) ++at;
        // Overwrites the comma after the last row. Eight rows fill 1 + 8 * 9 = 73 characters, the
        // last of them this bracket; with no rows the step above made room for it behind the '['.
        at[-1] = ']';
        out.append(text, static_cast<std::size_t>(at - text));
        return;
    }
    case SettingKind::value:
        break;
    }
    char text[16];
    std::size_t size = 0;
    switch (v.type) {
    case ItemType::BIN_BYTE:
        // A register shows the bits its mask keeps as x.
        formatBinaryByte(image.readByte(v.offset), v.maskAt != 0 ? image.readByte(v.maskAt) : 0,
                         std::span<char, 9>(text + 1, 9));
        // Nine characters of digits and dash between two brackets, the longest form that the
        // 16-character buffer has to take.
        size = 11;
        break;
    case ItemType::HEX_BYTE: {
        static constexpr std::string_view kDigits = "0123456789abcdef";
        const std::uint8_t byte = image.readByte(v.offset);
        text[1] = kDigits[byte >> 4];
        text[2] = kDigits[byte & 0xF];
        size = 4;
        break;
    }
    default: {
        // The other types have no fixed length here, so they are built in a string and leave
        // before the buffer is used.
        std::string formatted;
        formatValue(image, v.type, v.offset, 0, formatted);
        out += '[';
        out += formatted;
        out += ']';
        return;
    }
    }
    text[0] = '[';
    text[size - 1] = ']';
    out.append(text, size);
}

std::string explainSetting(const SettingsMap& map, const MapValue& v) {
    const MapGroup& g = map.groupOf(v);
    if (g.kind == MapSection::parameters) {
        const BiosImage& image = map.image();
        const unsigned value = v.length == 2 ? image.readWord(v.offset) : image.readByte(v.offset);
        // Without an explanation for this parameter the code falls through to the type and place
        // below.
        if (std::optional<std::string> text = explainParameterValue(v.name(), value)) return *text;
    }
    switch (v.kind) {
    case SettingKind::glyph: return typeAndPlace("a glyph of " + g.entry, v.offset);
    case SettingKind::text: return typeAndPlace("STRING", v.offset);
    case SettingKind::value: break;
    }
    return typeAndPlace(ItemTypeTable[itemTypeRow(v.type)].typeKeyword, v.offset);
}

std::string settingValue(const BiosImage& image, const MapValue& v) {
    std::string out;
    appendSettingValue(image, v, out);
    return out;
}

bool settingNeedsQuotes(std::string_view setting) {
    return setting.empty() ||
           std::any_of(setting.begin(), setting.end(), [](char c) { return needsQuotes(static_cast<unsigned char>(c)); });
}

void appendQuotedSetting(std::string_view setting, std::string& out) {
    if (!setting.empty() && std::none_of(setting.begin(), setting.end(),
                                         [](char c) { return needsQuotes(static_cast<unsigned char>(c)); })) {
        out += setting;
        return;
    }
    // An empty name comes out as two quotes, which keeps it visible in a list, but
    // splitSettingLine refuses it.
    out += '"';
    for (char ch : setting) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < ' ' || c >= 0x7F) {
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            // Blanks, '=' and '#' stand as they are, since the quotes around them are enough.
            out += ch;
        }
    }
    out += '"';
}

bool splitSettingLine(std::string_view line, std::string& setting, std::string& value) {
    setting.clear();
    if (line.empty() || line.front() != '"') {
        // The first '=' divides, so a value may hold more of them: A=B=C gives A and B=C. On a
        // false return `value` is untouched, but `setting` may hold the part read so far.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) return false;
        setting.assign(line.substr(0, eq));
        value.assign(line.substr(eq + 1));
        return true;
    }
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // The closing quote must be followed at once by '=', without a blank between them.
            if (i + 1 >= line.size() || line[i + 1] != '=' || setting.empty()) return false;
            value.assign(line.substr(i + 2));
            return true;
        }
        if (c != '\\') {
            setting += c;
            continue;
        }
        if (++i == line.size()) return false;
        if (line[i] == '"' || line[i] == '\\') {
            setting += line[i];
        } else if (line[i] == 'x' && i + 2 < line.size() && hexValue(line[i + 1]) >= 0 && hexValue(line[i + 2]) >= 0) {
            // Both digits were checked by the condition, so hexValue cannot give -1 here: \xe4
            // adds the byte E4h.
            setting += static_cast<char>(hexValue(line[i + 1]) * 16 + hexValue(line[i + 2]));
            i += 2;
        } else {
            return false;
        }
    }
    // The line ended before a closing quote.
    return false;
}

std::vector<std::string> nearestSettings(const SettingsMap& map, std::string_view name, std::size_t most) {
    // No SETTING is longer than a place and a name: a longer one is near none, and measuring
    // it would take time that grows with its square.
    constexpr std::size_t kLongestMeasured = 128;
    if (name.size() > kLongestMeasured) return {};
    // A third of the name's length may differ, but at least 2 edits: a name of 4 characters allows
    // 2, one of 12 allows 4.
    Nearest nearest {asciiLowerCase(name), std::max<std::size_t>(2, name.size() / 3), {}};
    const std::size_t slash = name.rfind('/');
    const bool alone = slash == std::string_view::npos;
    if (!alone) {
        const std::string_view place = name.substr(0, slash);
        // An index equal to or above the number of groups means that no group has this place.
        if (const std::size_t g = map.findGroup(place); g < map.groups().size()) {
            GroupNames names(map, nearest, false);
            map.walkGroup(g, names);
        } else {
            // The same name in the groups whose places are near the one given.
            const std::string item(name.substr(slash + 1));
            const std::string wantedPlace = asciiLowerCase(place);
            const std::size_t limit = std::max<std::size_t>(2, place.size() / 3);
            for (const MapGroup& other : map.groups()) {
                if (editDistance(wantedPlace, asciiLowerCase(other.place)) > limit) continue;
                MapValue v;
                // The place was near enough, but the whole SETTING must still pass the limit in
                // consider().
                if (map.find(other.place + "/" + item, v)) nearest.consider(map.settingOf(v));
            }
        }
    }
    // The names that stand alone, and the places of the groups.
    for (std::size_t g = 0; g < map.groups().size(); ++g) {
        const MapGroup& group = map.groups()[g];
        if (group.kind == MapSection::parameters || group.kind == MapSection::fonts ||
            group.kind == MapSection::registers) {
            // A name with a slash was measured against values above; these places are offered for
            // a bare word.
            if (!alone) continue;
            nearest.consider(group.place);
            continue;
        }
        GroupNames names(map, nearest, alone);
        map.walkGroup(g, names);
    }
    for (std::size_t g = 0; g < map.groups().size() && alone; ++g) {
        const MapGroup& group = map.groups()[g];
        if (group.kind != MapSection::registers) continue;
        // A table of one entry: its fields stand alone.
        class Fields final : public MapVisitor {
        public:
            Fields(const SettingsMap& map, Nearest& nearest) : map_(map), nearest_(nearest) {}
            bool value(const MapValue& v) override {
                // Stops the walk at the first value whose name does not stand alone.
                if (!v.alone) return false;
                nearest_.consider(map_.settingOf(v));
                return true;
            }

        private:
            const SettingsMap& map_;
            Nearest& nearest_;
        } fields(map, nearest);
        map.walkGroup(g, fields);
    }
    // Stable, so names at the same distance stay in the order in which they were found.
    std::stable_sort(nearest.found.begin(), nearest.found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t k = 0; k < nearest.found.size() && names.size() < most; ++k) names.push_back(nearest.found[k].second);
    return names;
}

std::string escapeText(std::string_view stored) {
    std::string out;
    out.reserve(stored.size() + 8);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto c = static_cast<unsigned char>(stored[i]);
        // A stored line end is two bytes and becomes one escape. A line feed without the carriage
        // return falls through to \x0a, so that unescapeText gives back the same bytes.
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
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
            continue;
        }
        // A backslash at the very end escapes nothing. After a false return `text` holds what was
        // read before the bad escape.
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
