// The listing of settings: the export's report by name, made into unique
// names that are easy to type in a shell.
#include "settings/settings.h"

#include <algorithm>
#include <cstring>

#include "core/progress.h"
#include "core/text_sink.h"
#include "datafile/value_report.h"
#include "export/export.h"

namespace kesta {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

// Only A to Z change, whatever the locale, so bytes above 0x7F stay as they are. The lookup maps
// are keyed by this form, and lower() must fold the same letters for the two to agree.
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
    // At most one prefix is taken off, and the rest is spelled out character by character.
    // "standard mode f*" leaves "f*", which gives "mode" + "f" + "star".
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

// The kind decides how a value is written and where it is later taken from, and it also keeps
// glyphs from standing alone.
SettingKind kindOf(std::string_view section) {
    if (section == "FONT") return SettingKind::glyph;
    if (section == "STRING") return SettingKind::text;
    return SettingKind::value;
}

// A group's place as SETTING names it: PANEL/2, PARM/mode3, FONT_8X16N.
std::string groupPlace(std::string_view section, std::string_view entry) {
    // The entry is the whole place here, so a glyph's name has two parts where the names of other
    // sections have three.
    if (section == "FONT") return std::string(entry);
    if (section == "PARM") return "PARM/" + parameterEntryWord(entry);
    std::string place(section);
    place += '/';
    place += entry;
    return place;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

// What kesta-get shows of a reported value.
std::string listedValue(SettingKind kind, std::string_view text, std::span<const std::uint8_t> bytes) {
    // Text comes back escaped and without brackets; the other kinds are put between "[" and "]".
    // valueOf must give the same form when it builds a value from the export's text.
    std::string value;
    switch (kind) {
    case SettingKind::text:
        return escapeText({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    case SettingKind::glyph:
        // Rows of eight bits, nine characters apart: each blank between them a comma.
        value.resize(text.size() + 2);
        value.front() = '[';
        text.copy(value.data() + 1, text.size());
        value.back() = ']';
        // The opening bracket shifts the text by one, so the blank after the first eight bits is
        // at 9. Two rows are 17 characters and make a value of 19: the comma goes to 9, and the
        // loop stops before 18, which holds the closing bracket.
        for (std::size_t at = 9; at < value.size() - 1; at += 9) value[at] = ',';
        return value;
    case SettingKind::value:
        break;
    }
    value.reserve(text.size() + 2);
    value += '[';
    value += text;
    value += ']';
    return value;
}

// Receives the export's reported values one at a time and appends them in report order. A group is
// a contiguous run in out_.settings, described by first and count, so settings must not be
// inserted, removed or reordered afterwards without mending the groups.
class Collector final : public ValueObserver {
public:
    Collector(SettingsListing& out, bool values) : out_(out), values_(values) {}
    void value(const ReportedValue& v) override {
        // Only the last group is looked at: a change of section or entry starts a new one.
        if (out_.groups.empty() || out_.groups.back().section != v.section ||
            out_.groups.back().entry != v.entry) {
            SettingGroup g;
            g.section = v.section;
            g.entry = v.entry;
            g.place = groupPlace(v.section, v.entry);
            // The index the next setting will get, taken before that setting is appended.
            g.first = out_.settings.size();
            out_.groups.push_back(std::move(g));
        }
        ++out_.groups.back().count;
        Setting& s = out_.settings.emplace_back();
        // An index and not a pointer, since the vector of groups may move its elements as it
        // grows.
        s.group = static_cast<std::uint32_t>(out_.groups.size() - 1);
        s.item = v.name;
        s.kind = kindOf(v.section);
        // Text is stored in both uses because valueOf returns it as it stands and never looks for
        // it in the export's text. Other kinds are skipped when values_ is false, which saves a
        // string for each setting.
        if (values_ || s.kind == SettingKind::text) s.value = listedValue(s.kind, v.text, v.bytes);
        s.offset = v.offset;
        // Held at 0xFFFF so that a longer value does not wrap round to a small count.
        s.byteCount = static_cast<std::uint16_t>(std::min<std::size_t>(v.bytes.size(), 0xFFFF));
        s.line = v.line;
        s.lineCount = v.lineCount;
    }

private:
    SettingsListing& out_;
    const bool values_;  // plain values and glyphs too
};

// Names with an underscore are items and fields (USER_OPTION_1, PANEL_TYPE); registers and
// parameters (ER31, CR0A) and glyphs (41h) are always named with their place.
bool mayStandAlone(const SettingsListing& listing, const Setting& s) {
    const std::string_view section = listing.groupOf(s).section;
    // This is only the first condition for a short name; nameSettings also asks that the name
    // occur once among those that pass here.
    return s.kind != SettingKind::glyph && section != "PARM" && s.item.find('_') != std::string::npos;
}

// A name that a group holds more than once (a register set twice) is told apart by its turn.
// A small group is compared pair by pair; a larger one sorted by a hash of the names.
void numberTurns(SettingsListing& listing, const SettingGroup& g, std::vector<std::uint32_t>& order) {
    std::vector<Setting>& settings = listing.settings;
    if (g.count <= 8) {
        for (std::size_t k = g.first + 1; k < g.first + g.count; ++k)
            for (std::size_t j = k; j-- > g.first;)
                if (sameIgnoringCase(settings[j].item, settings[k].item)) {
                    settings[k].turn = static_cast<std::uint16_t>(settings[j].turn + 1);
                    break;
                }
        return;
    }
    // By a hash of the lower-cased name, so that only equal names need comparing.
    order.resize(g.count);
    std::vector<std::uint64_t> keys(g.count);
    for (std::size_t k = 0; k < g.count; ++k) {
        std::uint64_t hash = 14695981039346656037u;
        for (char c : settings[g.first + k].item) hash = (hash ^ static_cast<unsigned char>(lower(c))) * 1099511628211u;
        keys[k] = hash;
        order[k] = static_cast<std::uint32_t>(k);
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        // Equal hashes fall back to the position in the group. Without that, turns would not
        // follow the order in which the settings were reported.
        return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
    });
    for (std::size_t k = 1; k < order.size(); ++k) {
        // Each name after the last one of its run that it equals.
        for (std::size_t j = k; j-- > 0 && keys[order[j]] == keys[order[k]];) {
            const Setting& before = settings[g.first + order[j]];
            Setting& s = settings[g.first + order[k]];
            if (sameIgnoringCase(before.item, s.item)) {
                s.turn = static_cast<std::uint16_t>(before.turn + 1);
                break;
            }
        }
    }
}

void nameSettings(SettingsListing& listing) {
    listing.groupByPlace.clear();
    listing.aloneByName.clear();
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < listing.groups.size(); ++i) {
        numberTurns(listing, listing.groups[i], order);
        // The keys are lower-cased because find() lowers what it is given. emplace leaves an
        // existing key alone.
        listing.groupByPlace.emplace(lowerCase(listing.groups[i].place), i);
    }
    // Counting takes a full pass of its own: whether a name is unique is not known until the last
    // setting has been seen.
    std::unordered_map<std::string, std::size_t> seen;  // lower-cased name: how often
    for (const Setting& s : listing.settings)
        if (mayStandAlone(listing, s)) ++seen[lowerCase(s.item)];
    for (Setting& s : listing.settings) {
        if (!mayStandAlone(listing, s)) continue;
        std::string name = lowerCase(s.item);
        if (seen[name] != 1) continue;
        // appendName reads this flag and find() reads aloneByName, so the two are set together;
        // otherwise a listed short name could not be looked up.
        s.alone = true;
        listing.aloneByName.emplace(std::move(name), listing.indexOf(s));
    }
}

// The least number of single-character insertions, removals and replacements that turn a into b.
// One row of the table is kept and overwritten, so memory grows with b alone. "er31" against "er3"
// gives 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The value up and to the left, saved before row[0] is overwritten. Inside the loop, up
        // does the same for the next column.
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

// Builds the long form from the parts alone, without a turn and without regard to whether the item
// could stand alone.
std::string settingPlace(std::string_view section, std::string_view entry, std::string_view item) {
    std::string place = groupPlace(section, entry);
    place += '/';
    place += item;
    return place;
}

void SettingsListing::appendName(const Setting& s, std::string& out) const {
    // A name that stands alone is unique in the listing, so it needs neither place nor turn.
    if (s.alone) {
        out += s.item;
        return;
    }
    out += groups[s.group].place;
    out += '/';
    out += s.item;
    // The first of several equal names is written without a number, and find() takes a missing
    // number as turn 1.
    if (s.turn > 1) {
        out += '.';
        out += std::to_string(s.turn);
    }
}

std::string SettingsListing::valueOf(const Setting& s) const {
    // An empty text is a real value and is returned as such. For the other kinds even an empty
    // value is stored as "[]", so an empty string means that it was not kept and has to be read
    // from the export's text.
    if (!s.value.empty() || s.kind == SettingKind::text) return s.value;
    // The export's lines: a value between "=[" and the "]" that ends its line, a glyph's rows
    // after "\t\t\t[".
    if (s.line == 0) return {};
    std::size_t at = lineStart(s.line);
    std::string value = "[";
    for (std::uint32_t r = 0; r < (s.kind == SettingKind::glyph ? s.lineCount : 1); ++r) {
        const std::size_t end = dataFile.find('\n', at);
        if (at >= dataFile.size() || end == std::string::npos) return {};
        const std::string_view line = std::string_view(dataFile).substr(at, end - at);
        // The index of the opening bracket. In "A=[12]" the marker is found at 1, so open is 2;
        // the six characters less open and the two brackets leave two, "12".
        const std::size_t open = s.kind == SettingKind::glyph ? 3 : line.find("=[") + 1;
        if (open == std::string_view::npos || line.size() < open + 2) return {};
        if (r != 0) value += ',';
        value += line.substr(open + 1, line.size() - open - 2);
        // A glyph's rows are on consecutive lines, so the next row starts just after this line
        // feed.
        at = end + 1;
    }
    return value + "]";
}

std::size_t SettingsListing::lineStart(std::uint32_t n) const {
    if (n == 0) return dataFile.size();
    if (lineStarts_.empty()) lineStarts_.push_back(0);
    while (lineStarts_.size() < n && lineStarts_.back() < dataFile.size()) {
        const void* end = std::memchr(dataFile.data() + lineStarts_.back(), '\n', dataFile.size() - lineStarts_.back());
        // When no line feed is left, the size itself is entered as the last start, which ends the
        // loop.
        lineStarts_.push_back(end == nullptr ? dataFile.size()
                                             : static_cast<std::size_t>(static_cast<const char*>(end) - dataFile.data()) + 1);
    }
    return n <= lineStarts_.size() ? lineStarts_[n - 1] : dataFile.size();
}

std::string_view SettingsListing::line(std::uint32_t n) const {
    // Runs up to the start of the next line, so the line feed is part of the result. A line past
    // the end has both positions at the end and comes out empty.
    const std::size_t from = lineStart(n), to = lineStart(n + 1);
    return std::string_view(dataFile).substr(from, to - from);
}

std::string SettingsListing::nameOf(const Setting& s) const {
    std::string name;
    appendName(s, name);
    return name;
}

// Takes the names that appendName writes, in any case of letters. Without a slash only names that
// stand alone are found; with one, the place picks a group and the item is searched in it.
const Setting* SettingsListing::find(std::string_view name) const {
    const std::string wanted = lowerCase(name);
    // The last slash, because places contain slashes themselves: "panel/2/panel_type" splits into
    // "panel/2" and "panel_type".
    const std::size_t slash = wanted.rfind('/');
    if (slash == std::string::npos) {
        auto it = aloneByName.find(wanted);
        return it == aloneByName.end() ? nullptr : &settings[it->second];
    }
    auto it = groupByPlace.find(wanted.substr(0, slash));
    if (it == groupByPlace.end()) return nullptr;
    // The name in its group, and its turn after a dot.
    std::string_view item = std::string_view(wanted).substr(slash + 1);
    unsigned turn = 1;
    if (const std::size_t dot = item.rfind('.'); dot != std::string_view::npos) {
        const std::string_view digits = item.substr(dot + 1);
        // Four digits at most keep stoul within range. If what follows the dot is not such a
        // number, or starts with 0, the dot stays part of the item's name and the turn stays 1.
        if (!digits.empty() && digits.size() <= 4 && digits.find_first_not_of("0123456789") == std::string_view::npos &&
            digits.front() != '0') {
            turn = static_cast<unsigned>(std::stoul(std::string(digits)));
            item = item.substr(0, dot);
        }
    }
    const SettingGroup& g = groups[it->second];
    for (std::size_t k = g.first; k < g.first + g.count; ++k)
        if (settings[k].turn == turn && sameIgnoringCase(settings[k].item, item)) return &settings[k];
    return nullptr;
}

std::vector<std::string> SettingsListing::nearest(std::string_view name, std::size_t most) const {
    const std::string wanted = lowerCase(name);
    // A third of the name's length may differ, but never less than two characters are allowed: 5
    // characters give a limit of 2, 12 give 4.
    const std::size_t limit = std::max<std::size_t>(2, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::size_t>> found;  // distance, setting
    std::string candidate;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Setting& s = settings[i];
        candidate.clear();
        appendName(s, candidate);
        // A name given without its place is measured against the item's name too.
        std::size_t d = editDistance(wanted, lowerCase(candidate));
        if (wanted.find('/') == std::string::npos) d = std::min(d, editDistance(wanted, lowerCase(s.item)));
        if (d <= limit) found.emplace_back(d, i);
    }
    // Stable, so that settings equally far away keep the order of the listing.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t k = 0; k < found.size() && names.size() < most; ++k)
        names.push_back(nameOf(settings[found[k].second]));
    return names;
}

namespace {

// A sink that keeps nothing: the listing of a read needs the report only.
class DiscardingSink final : public TextSink {
public:
    [[nodiscard]] bool write(std::string_view) override { return true; }
};

// The export's text, in a string given room for it at once.
class KeepingSink final : public TextSink {
public:
    // The string is held by reference and must outlive the sink.
    explicit KeepingSink(std::string& text, std::size_t room) : text_(text) { text_.reserve(room); }
    [[nodiscard]] bool write(std::string_view text) override {
        text_.append(text);
        return true;
    }

private:
    std::string& text_;
};

}  // namespace

// Runs the export once with the collector watching. For reading, the values go into the settings
// and the text is dropped; for editing, the text is kept and valueOf finds plain values and glyphs
// in it by line number.
ErrorCode listSettings(const BiosImage& image, const Directory& dir, SettingsListing& out, ListingUse use) {
    out.settings.clear();
    out.groups.clear();
    out.dataFile.clear();
    // Room for the settings of a large image at once: about one for every four bytes.
    out.settings.reserve(image.loaded() / 4);
    Collector collector(out, use == ListingUse::read);
    // A large image's export takes about sixteen times its bytes.
    KeepingSink kept(out.dataFile, use == ListingUse::edit ? std::size_t {image.loaded()} * 16 : 0);
    DiscardingSink discarded;
    NoProgress progress;
    ExportRequest request;
    request.observer = &collector;
    // The cast gives both branches the common type TextSink; the two sink classes are not related
    // to each other otherwise.
    TextSink& sink = use == ListingUse::edit ? static_cast<TextSink&>(kept) : discarded;
    if (ErrorCode rc = runExport(image, dir, request, sink, progress); rc != err::ok) return rc;
    // Only after the whole report: turns need complete groups, and short names need the complete
    // list.
    nameSettings(out);
    return err::ok;
}

// The result is printable ASCII on one line, and unescapeText gives the stored bytes back. A
// backslash is doubled so that it cannot be taken for the start of an escape.
std::string escapeText(std::string_view stored) {
    std::string out;
    out.reserve(stored.size() + 8);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto c = static_cast<unsigned char>(stored[i]);
        // Only the pair CR LF becomes \n. A line feed alone falls through to the hex form, \x0a,
        // because unescapeText turns \n into both bytes and would otherwise add a CR.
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

// Returns false for a backslash at the end, an unknown escape or a \x without two hex digits. The
// text then holds what was decoded up to that point, so a caller should use it only on true.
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
            // Here i is at the x, and both digits must lie inside the value. For "\x0a" that is i
            // = 1 and a size of 4, so the last digit at 3 just fits.
            if (i + 2 >= value.size()) return false;
            const int high = hexValue(value[i + 1]), low = hexValue(value[i + 2]);
            if (high < 0 || low < 0) return false;
            text += static_cast<char>(high * 16 + low);
            // Steps over the two digits; the loop's own step then leaves the escape.
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

}  // namespace kesta
