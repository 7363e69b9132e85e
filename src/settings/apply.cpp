// Applying settings: the edited values put in place of the old ones in the
// image's own export, the real import run on that text into a copy of the
// image, and the copy listed again to see that each edit stored exactly what
// was typed and nothing else changed.
#include <algorithm>

#include "core/line_source.h"
#include "core/progress.h"
#include "datafile/reader.h"
#include "datafile/value_notes.h"
#include "datafile/value_report.h"
#include "import/import.h"
#include "settings/settings.h"

namespace kesta {

namespace {

// The characters at which the import splits a line into words, which a value
// therefore cannot hold.
constexpr std::string_view kWordBreaks = " \t=:[]\n\r";
// A value longer than this is no value of a data file line.
constexpr std::size_t kLongestValue = 40;
constexpr std::string_view kStringEnd = "END";
constexpr std::string_view kBracketedTextStart = "\t=[";
constexpr std::size_t kGlyphRowStart = 4;  // "\t\t\t[" before the eight bits
constexpr std::size_t kGlyphRowChars = 8;

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view withoutBrackets(std::string_view value) {
    if (value.size() >= 2 && value.front() == '[' && value.back() == ']')
        return value.substr(1, value.size() - 2);
    return value;
}

std::size_t countOf(std::string_view text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// One replacement in the export's text.
struct Splice {
    std::size_t at = 0;
    std::size_t length = 0;
    std::string text;
};

// An edit that changes its setting, ready to be put in place.
struct Pending {
    std::size_t edit = 0;
    std::size_t setting = 0;
    std::vector<Splice> splices;
    std::string expected;  // the setting's VALUE once stored as typed
    std::uint32_t firstLine = 0, lastLine = 0;  // in the edited text
};

struct Lines {
    explicit Lines(std::string_view whole) : text(whole) {
        starts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') starts.push_back(i + 1);
    }
    // Line n (1 = first), its line end included.
    [[nodiscard]] std::string_view line(std::uint32_t n) const {
        if (n == 0 || n > starts.size()) return {};
        const std::size_t start = starts[n - 1];
        const std::size_t end = n < starts.size() ? starts[n] : text.size();
        return text.substr(start, end - start);
    }
    [[nodiscard]] std::size_t start(std::uint32_t n) const {
        return n == 0 || n > starts.size() ? text.size() : starts[n - 1];
    }
    std::string_view text;
    std::vector<std::size_t> starts;
};

SettingRefusal refusal(std::span<const SettingEdit> edits, std::size_t i, Refusal kind, std::string reason) {
    const SettingEdit& e = edits[i];
    SettingRefusal r;
    r.edit = i;
    r.name = e.name;
    r.value = e.value;
    r.kind = kind;
    r.reason = std::move(reason);
    return r;
}

// A plain value: one word of the data file (a binary word's two groups are two).
bool prepareValue(const Setting& s, const Lines& lines, std::string_view typed, Pending& p,
                  std::string& problem) {
    const std::string_view value = withoutBrackets(typed);
    const std::size_t blanks = s.written.find(' ') != std::string::npos ? 1 : 0;
    if (value.empty()) {
        problem = "no value given";
        return false;
    }
    if (value.size() > kLongestValue) {
        problem = "a value this long is not one of the data file";
        return false;
    }
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            problem = "a value holds printable ASCII characters only";
            return false;
        }
    const std::size_t breaks = std::count_if(value.begin(), value.end(), [](char c) {
        return c != ' ' && kWordBreaks.find(c) != std::string_view::npos;
    });
    if (breaks != 0 || countOf(value, ' ') > blanks || value.front() == ' ' || value.back() == ' ') {
        problem = blanks != 0 ? "the value is two groups of binary digits with one blank between them"
                              : "a value holds no blank, tab, '=', ':', '[' or ']'";
        return false;
    }
    const std::string_view line = lines.line(s.line);
    const std::size_t tail = s.written.size() + 2;  // the value, "]" and the line end
    if (line.size() < tail || line.substr(line.size() - tail, s.written.size()) != s.written) {
        problem = "the export does not hold this value where it said";
        return false;
    }
    p.splices.push_back({lines.start(s.line) + line.size() - tail, s.written.size(), std::string(value)});
    p.expected = "[" + std::string(value) + "]";
    return true;
}

bool prepareGlyph(const Setting& s, const Lines& lines, std::string_view typed, Pending& p,
                  std::string& problem) {
    std::vector<std::string_view> rows;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= typed.size(); ++i) {
        if (i < typed.size() && std::string_view("[], ").find(typed[i]) == std::string_view::npos) continue;
        if (i > start) rows.push_back(typed.substr(start, i - start));
        start = i + 1;
    }
    if (rows.size() != s.lineCount) {
        problem = s.name + " has " + std::to_string(s.lineCount) + " rows; " + std::to_string(rows.size()) +
                  " given";
        return false;
    }
    std::string joined;
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        const std::string_view row = rows[r];
        if (row.size() != kGlyphRowChars ||
            row.find_first_not_of("01") != std::string_view::npos) {
            problem = "row " + std::to_string(r) + " (" + std::string(row) +
                      ") is not eight characters 0 or 1";
            return false;
        }
        const std::string_view line = lines.line(s.line + r);
        if (line.size() < kGlyphRowStart + kGlyphRowChars) {
            problem = "the export does not hold this glyph where it said";
            return false;
        }
        p.splices.push_back({lines.start(s.line + r) + kGlyphRowStart, kGlyphRowChars, std::string(row)});
        joined += (r == 0 ? "" : ",") + std::string(row);
    }
    p.expected = "[" + joined + "]";
    return true;
}

bool prepareText(const Setting& s, const Lines& lines, std::string_view typed, Pending& p,
                 std::string& problem, Refusal& kind) {
    for (char c : typed)
        if (static_cast<unsigned char>(c) >= 0x80) {
            problem = "characters outside ASCII are stored as their bytes, which the VGA text screen "
                      "shows in code page 437: write each as \\xHH of that code page";
            return false;
        }
    std::string stored;
    if (!unescapeText(typed, stored)) {
        problem = "a backslash begins \\n, \\r, \\t, \\\\ or \\xHH";
        return false;
    }
    const std::string_view line = lines.line(s.line);
    const bool bracketed = line.starts_with(kBracketedTextStart);
    if (!bracketed && !stored.ends_with("\r\n")) stored += "\r\n";  // every line is stored with its end
    // The import ends each line of a string block with CR LF: a lone CR or LF, or a NUL, is
    // not stored as typed; a further string is one line.
    std::string block;
    std::size_t from = 0;
    while (from < stored.size()) {
        std::size_t end = bracketed ? stored.size() : stored.find("\r\n", from);
        std::string_view piece = std::string_view(stored).substr(from, end - from);
        if (piece.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
            kind = Refusal::notAsTyped;
            problem = bracketed ? "this string is one line without CR, LF or NUL"
                                : "a string holds CR and LF only as the line end \\n, and no NUL";
            return false;
        }
        if (!bracketed && piece.starts_with(kStringEnd)) {
            problem = "a line of the text may not begin with END: the text would end there";
            return false;
        }
        block += piece;
        if (!bracketed) block += '\n';
        from = end + (bracketed ? 0 : 2);
    }
    if (stored.empty()) {
        kind = Refusal::notAsTyped;
        problem = "an empty text is not stored: the import keeps the old one";
        return false;
    }
    const std::size_t at = lines.start(s.line) + (bracketed ? kBracketedTextStart.size() : 0);
    std::size_t length = s.written.size();
    if (!bracketed) {
        // The block's text runs to its END: on a line of its own after the text's last line
        // end, or right after a last line without one.
        const std::uint32_t after = s.line + s.lineCount;
        const std::string_view last = lines.line(after - 1);
        if (lines.line(after).starts_with(kStringEnd))
            length = lines.start(after) - at;
        else if (s.lineCount != 0 && last.ends_with("END\n"))
            length = lines.start(after - 1) + last.size() - 4 - at;
        else
            length = std::string_view::npos;
    } else if (lines.text.substr(at, length) != s.written) {
        length = std::string_view::npos;
    }
    if (length == std::string_view::npos) {
        problem = "the export does not hold this text where it said";
        return false;
    }
    p.splices.push_back({at, length, std::move(block)});
    p.expected = escapeText(stored);
    return true;
}

// The export with every pending edit in place; each pending learns its lines there.
std::string editedText(const Lines& lines, std::vector<Pending*>& pending) {
    std::vector<std::pair<const Splice*, Pending*>> splices;
    for (Pending* p : pending)
        for (const Splice& s : p->splices) splices.emplace_back(&s, p);
    std::sort(splices.begin(), splices.end(),
              [](const auto& a, const auto& b) { return a.first->at < b.first->at; });
    std::string out;
    out.reserve(lines.text.size() + 1024);
    std::size_t done = 0;
    std::int64_t shift = 0;  // lines added so far
    for (auto& [splice, p] : splices) {
        out.append(lines.text, done, splice->at - done);
        const std::string_view old = lines.text.substr(splice->at, splice->length);
        const auto line = static_cast<std::uint32_t>(
            std::upper_bound(lines.starts.begin(), lines.starts.end(), splice->at) - lines.starts.begin());
        const auto first = static_cast<std::uint32_t>(line + shift);
        const std::size_t added = countOf(splice->text, '\n');
        // A string block's lines reach to its END line.
        const auto last = static_cast<std::uint32_t>(first + added);
        if (p->firstLine == 0 || first < p->firstLine) p->firstLine = first;
        p->lastLine = std::max(p->lastLine, last);
        shift += static_cast<std::int64_t>(added) - static_cast<std::int64_t>(countOf(old, '\n'));
        out += splice->text;
        done = splice->at + splice->length;
    }
    out.append(lines.text, done);
    return out;
}

// What the import says of a value that it stores other than typed.
struct ImportNote {
    std::uint32_t line = 0;
    std::string text;
};

class NoteKeeper final : public ValueObserver {
public:
    void value(const ReportedValue& v) override {
        if (v.note == ValueNote::none) return;
        const ValueWarnings w = warningsOf(v);
        for (int i = 0; i < w.count; ++i) notes.push_back({v.line, w.items[i].text});
    }
    std::vector<ImportNote> notes;
};

struct ImportOutcome {
    ErrorCode code = err::ok;
    std::uint16_t line = 0;
    std::string rawLine;
    std::vector<ImportNote> notes;
};

ImportOutcome importText(std::string_view text, const Directory& dir, BiosImage& image) {
    StringSource source(text, StringSource::EndOfTextMark::isCharacter);
    DataFileReader reader(source);
    NoProgress progress;
    NoteKeeper keeper;
    ImportOutcome outcome;
    outcome.code = runImport(reader, dir, image, progress, &keeper);
    outcome.notes = std::move(keeper.notes);
    if (outcome.code != err::ok) {
        outcome.line = reader.importLineNumber();
        outcome.rawLine = reader.importRawLine();
    }
    return outcome;
}

}  // namespace

ErrorCode applySettings(const BiosImage& image, const Directory& dir, const SettingsListing& listing,
                        std::span<const SettingEdit> edits, AppliedSettings& out) {
    out.changes.clear();
    out.refusals.clear();
    out.leftOut.clear();
    out.trouble = err::ok;
    const Lines lines(listing.dataFile);

    // Each setting takes the last value given for it.
    std::vector<Pending> prepared;
    std::vector<std::size_t> editOfSetting(listing.settings.size(), edits.size());
    std::vector<std::size_t> resolved(edits.size(), listing.settings.size());
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const SettingEdit& e = edits[i];
        const Setting* s = listing.find(e.name);
        if (s == nullptr) {
            if (e.optional) {
                out.leftOut.push_back(e.name);
            } else {
                SettingRefusal r = refusal(edits, i, Refusal::unknown, "no setting of this BIOS has that name");
                r.nearest = listing.nearest(e.name);
                out.refusals.push_back(std::move(r));
            }
            continue;
        }
        resolved[i] = static_cast<std::size_t>(s - listing.settings.data());
        editOfSetting[resolved[i]] = i;
    }
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const std::size_t k = resolved[i];
        if (k == listing.settings.size() || editOfSetting[k] != i) continue;
        const Setting& s = listing.settings[k];
        const SettingEdit& e = edits[i];
        Pending p;
        p.edit = i;
        p.setting = k;
        std::string problem;
        Refusal kind = Refusal::badValue;
        bool ready = false;
        switch (s.kind) {
        case SettingKind::value: ready = prepareValue(s, lines, e.value, p, problem); break;
        case SettingKind::glyph: ready = prepareGlyph(s, lines, e.value, p, problem); break;
        case SettingKind::text: ready = prepareText(s, lines, e.value, p, problem, kind); break;
        }
        if (!ready) {
            out.refusals.push_back(refusal(edits, i, kind, problem));
            continue;
        }
        // A value that the setting holds already is no edit.
        if (lowerCase(p.expected) == lowerCase(s.value) &&
            (s.kind != SettingKind::text || p.expected == s.value))
            continue;
        prepared.push_back(std::move(p));
    }

    std::vector<Pending*> pending;
    for (Pending& p : prepared) pending.push_back(&p);
    auto refuse = [&](Pending* p, Refusal kind, std::string reason, ErrorCode code = err::ok) {
        SettingRefusal r = refusal(edits, p->edit, kind, std::move(reason));
        r.code = code;
        out.refusals.push_back(std::move(r));
        pending.erase(std::find(pending.begin(), pending.end(), p));
    };

    SettingsListing after;
    for (;;) {
        for (Pending* p : pending) p->firstLine = p->lastLine = 0;
        const std::string text = editedText(lines, pending);
        out.patched = image.copy();
        const ImportOutcome outcome = importText(text, dir, out.patched);
        if (outcome.code != err::ok) {
            auto culprit = std::find_if(pending.begin(), pending.end(), [&](const Pending* p) {
                return outcome.line >= p->firstLine && outcome.line <= p->lastLine;
            });
            if (culprit != pending.end()) {
                refuse(*culprit, Refusal::refused, {}, outcome.code);
                continue;
            }
            // Not an edit's line: whether the image's own export imports tells whose fault it is.
            BiosImage plain = image.copy();
            const ImportOutcome own = pending.empty() ? outcome : importText(listing.dataFile, dir, plain);
            if (own.code != err::ok) {
                out.trouble = own.code;
                out.troubleLineNumber = own.line;
                out.troubleRawLine = own.rawLine;
                while (!pending.empty()) refuse(pending.front(), Refusal::refused, {}, own.code);
                out.patched = image.copy();
                return err::ok;
            }
            while (!pending.empty())
                refuse(pending.front(), Refusal::collateral,
                       "together the edits make a data file that the import refuses at line " +
                           std::to_string(outcome.line),
                       outcome.code);
            continue;
        }
        if (pending.empty()) {
            after.settings.clear();
            break;
        }
        // A plain value that the import stores other than typed says so itself. (A text is
        // compared whole below: its bytes written as \xHH are meant as they are.)
        std::vector<std::pair<Pending*, std::string>> noted;
        for (Pending* p : pending) {
            if (listing.settings[p->setting].kind != SettingKind::value) continue;
            for (const ImportNote& n : outcome.notes)
                if (n.line >= p->firstLine && n.line <= p->lastLine) {
                    noted.emplace_back(p, n.text);
                    break;
                }
        }
        for (auto& [p, why] : noted) refuse(p, Refusal::notAsTyped, why);
        if (!noted.empty()) continue;
        // What the copy holds now, by name, as an export of it shows.
        Directory patchedDir;
        ErrorCode rc = readImageDirectory(out.patched, patchedDir, ImageUse::exportData);
        if (rc == err::ok) rc = listSettings(out.patched, patchedDir, after);
        bool sameLayout = rc == err::ok && after.settings.size() == listing.settings.size();
        for (std::size_t i = 0; sameLayout && i < after.settings.size(); ++i)
            sameLayout = after.settings[i].name == listing.settings[i].name;
        if (!sameLayout) {
            while (!pending.empty())
                refuse(pending.front(), Refusal::collateral,
                       "the edits change how the BIOS lays out its tables");
            continue;
        }
        std::vector<bool> edited(listing.settings.size(), false);
        for (const Pending* p : pending) edited[p->setting] = true;
        std::vector<Pending*> wrong;
        for (Pending* p : pending) {
            const Setting& now = after.settings[p->setting];
            // A plain value may be typed in another spelling of the same number (5 for 05).
            const SettingKind kind = listing.settings[p->setting].kind;
            const bool exact = kind == SettingKind::value  ? true
                               : kind == SettingKind::text ? now.value == p->expected
                                                           : lowerCase(now.value) == lowerCase(p->expected);
            if (!exact) wrong.push_back(p);
        }
        for (Pending* p : wrong)
            refuse(p, Refusal::notAsTyped, "the import would store " + after.settings[p->setting].value);
        if (!wrong.empty()) continue;
        std::string others;
        for (std::size_t i = 0; i < listing.settings.size(); ++i)
            if (!edited[i] && after.settings[i].value != listing.settings[i].value)
                others += (others.empty() ? "" : ", ") + listing.settings[i].name;
        if (!others.empty()) {
            while (!pending.empty())
                refuse(pending.front(), Refusal::collateral, "the edits would change " + others + " too");
            continue;
        }
        break;
    }
    for (const Pending* p : pending)
        out.changes.push_back({p->setting, listing.settings[p->setting].value,
                               after.settings[p->setting].value});
    std::sort(out.changes.begin(), out.changes.end(),
              [](const SettingChange& a, const SettingChange& b) { return a.setting < b.setting; });
    std::stable_sort(out.refusals.begin(), out.refusals.end(),
                     [](const SettingRefusal& a, const SettingRefusal& b) { return a.edit < b.edit; });
    return err::ok;
}

}  // namespace kesta
