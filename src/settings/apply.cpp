// Applying settings: the edited values put in place of the old ones in the
// image's own export, the real import run on that text into a copy of the
// image, and the copy listed again to see that each edit stored exactly what
// was typed and nothing else changed.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/line_source.h"
#include "core/messages.h"
#include "core/progress.h"
#include "bios/catalogue.h"
#include "datafile/grammar.h"
#include "datafile/reader.h"
#include "datafile/writer.h"
#include "datafile/value_notes.h"
#include "datafile/value_report.h"
#include "datafile/values.h"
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
    std::uint32_t line = 0;  // the line of the export it begins on
};

// An edit that changes its setting, ready to be put in place.
struct Pending {
    std::size_t edit = 0;
    std::size_t setting = 0;
    std::vector<Splice> splices;
    std::string expected;  // the setting's VALUE once stored as typed
    std::uint32_t firstLine = 0, lastLine = 0;  // in the edited text
};

// The export's lines, as the listing finds them.
struct Lines {
    const SettingsListing& listing;
    std::string_view text;
    [[nodiscard]] std::string_view line(std::uint32_t n) const { return listing.line(n); }
    [[nodiscard]] std::size_t start(std::uint32_t n) const { return listing.lineStart(n); }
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
bool prepareValue(const SettingsListing& listing, const Setting& s, Lines& lines, std::string_view typed, Pending& p,
                  std::string& problem) {
    const std::string_view value = withoutBrackets(typed);
    const std::string current = listing.valueOf(s);
    const std::string_view written = withoutBrackets(current);
    const std::size_t blanks = written.find(' ') != std::string::npos ? 1 : 0;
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
    const std::size_t tail = written.size() + 2;  // the value, "]" and the line end
    if (line.size() < tail || line.substr(line.size() - tail, written.size()) != written) {
        problem = "the export does not hold this value where it said";
        return false;
    }
    p.splices.push_back({lines.start(s.line) + line.size() - tail, written.size(), std::string(value), s.line});
    p.expected = "[" + std::string(value) + "]";
    return true;
}

bool prepareGlyph(const SettingsListing& listing, const Setting& s, Lines& lines,
                  std::string_view typed, Pending& p, std::string& problem) {
    std::vector<std::string_view> rows;
    std::size_t start = 0, given = 0;
    for (std::size_t i = 0; i <= typed.size(); ++i) {
        if (i < typed.size() && std::string_view("[], ").find(typed[i]) == std::string_view::npos) continue;
        // Counted all, kept no more than the glyph has, whatever the length of the value.
        if (i > start && ++given <= s.lineCount) rows.push_back(typed.substr(start, i - start));
        start = i + 1;
    }
    if (given != s.lineCount) {
        problem = listing.nameOf(s) + " has " + std::to_string(s.lineCount) + " rows; " + std::to_string(given) +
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
        p.splices.push_back({lines.start(s.line + r) + kGlyphRowStart, kGlyphRowChars, std::string(row), s.line + r});
        joined += (r == 0 ? "" : ",") + std::string(row);
    }
    p.expected = "[" + joined + "]";
    return true;
}

bool prepareText(const Setting& s, Lines& lines, std::string_view typed, Pending& p,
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
    std::size_t length = std::string_view::npos;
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
    } else {
        // A further string's text runs to the "]" that ends its last line.
        const std::uint32_t last = s.line + (s.lineCount == 0 ? 0 : s.lineCount - 1);
        const std::string_view end = lines.line(last);
        if (end.ends_with("]\n") && lines.start(last) + end.size() - 2 >= at)
            length = lines.start(last) + end.size() - 2 - at;
    }
    if (length == std::string_view::npos) {
        problem = "the export does not hold this text where it said";
        return false;
    }
    p.splices.push_back({at, length, std::move(block), s.line});
    p.expected = escapeText(stored);
    return true;
}

// A section of the export: from its heading line up to the next heading.
struct Section {
    std::size_t begin = 0, end = 0;
    std::uint32_t line = 0;   // of its heading
    std::uint32_t lines = 0;  // it takes
    std::string_view keyword;
    bool items = false;  // an OEM item section (of an item type)
};

// The sections, found by their heading lines, each beginning with the heading marker.
std::vector<Section> sectionsOf(std::string_view text) {
    std::vector<std::size_t> headings;
    // A heading begins a line, and a '%' is rare elsewhere: each one at a line's start is looked at.
    static_assert(grammar::kHeadingMarker.starts_with('%'));
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1))
        if ((at == 0 || text[at - 1] == '\n') && text.substr(at).starts_with(grammar::kHeadingMarker))
            headings.push_back(at);
    std::vector<Section> sections;
    std::uint32_t line = 1 + countLineEnds(text.substr(0, headings.empty() ? 0 : headings.front()));
    for (std::size_t k = 0; k < headings.size(); ++k) {
        Section s;
        s.begin = headings[k];
        s.end = k + 1 < headings.size() ? headings[k + 1] : text.size();
        s.line = line;
        s.lines = countLineEnds(text.substr(s.begin, s.end - s.begin));
        std::string_view heading = text.substr(s.begin + grammar::kHeadingMarker.size());
        heading.remove_prefix(std::min(heading.find_first_not_of(" \t"), heading.size()));
        s.keyword = heading.substr(0, heading.find_first_of(" \t\n"));
        int row = 0;
        s.items = findItemTypeByKeyword(s.keyword, row);
        line += s.lines;
        sections.push_back(s);
    }
    return sections;
}

// The export with every pending edit in place, handed out piece by piece without a copy:
// only the sections that hold an edit, and the end line, for the import takes any subset of
// sections. The OEM item sections go together (a type's k-th section fills its k-th entry,
// and further strings may follow another type's section). Each pending learns its lines there.
class EditedText final : public ByteSource {
public:
    EditedText(std::string_view text, const std::vector<Section>& sections, std::vector<Pending*>& pending) {
        std::vector<std::pair<const Splice*, Pending*>> splices;
        for (Pending* p : pending)
            for (const Splice& s : p->splices) splices.emplace_back(&s, p);
        std::sort(splices.begin(), splices.end(),
                  [](const auto& a, const auto& b) { return a.first->at < b.first->at; });
        std::vector<bool> chosen(sections.size(), false);
        bool items = false;
        for (std::size_t k = 0, next = 0; k < sections.size(); ++k) {
            while (next < splices.size() && splices[next].first->at < sections[k].end) {
                if (splices[next].first->at >= sections[k].begin) chosen[k] = true;
                ++next;
            }
            items = items || (chosen[k] && sections[k].items);
        }
        for (std::size_t k = 0; k < sections.size(); ++k)
            chosen[k] = chosen[k] || (items && sections[k].items) || sections[k].keyword == grammar::kEndOfData;
        std::int64_t base = 1;  // the edited text's line of the chosen section's heading
        std::size_t next = 0;
        for (std::size_t k = 0; k < sections.size(); ++k) {
            const Section& section = sections[k];
            if (!chosen[k]) {
                while (next < splices.size() && splices[next].first->at < section.end) ++next;
                continue;
            }
            std::size_t done = section.begin;
            std::int64_t shift = 0;  // lines added in this section so far
            for (; next < splices.size() && splices[next].first->at < section.end; ++next) {
                const auto& [splice, p] = splices[next];
                pieces_.push_back(text.substr(done, splice->at - done));
                pieces_.push_back(splice->text);
                const std::string_view old = text.substr(splice->at, splice->length);
                const auto first = static_cast<std::uint32_t>(base + (splice->line - section.line) + shift);
                const std::size_t added = countOf(splice->text, '\n');
                // A string block's lines reach to its END line.
                const auto last = static_cast<std::uint32_t>(first + added);
                if (p->firstLine == 0 || first < p->firstLine) p->firstLine = first;
                p->lastLine = std::max(p->lastLine, last);
                shift += static_cast<std::int64_t>(added) - static_cast<std::int64_t>(countOf(old, '\n'));
                done = splice->at + splice->length;
            }
            pieces_.push_back(text.substr(done, section.end - done));
            base += section.lines + shift;
        }
    }
    [[nodiscard]] std::string_view nextChunk() override {
        while (next_ < pieces_.size())
            if (!pieces_[next_++].empty()) return pieces_[next_ - 1];
        return {};
    }
    // An export in memory: a byte 1Ah in a stored text is only a character.
    [[nodiscard]] bool endsAtEndOfTextMark() const override { return false; }

private:
    std::vector<std::string_view> pieces_;
    std::size_t next_ = 0;
};

// What the import says of the values it stores on the edited lines: its note, and a plain
// value's type and mask, by which the value is written as the export would write it.
struct StoredValue {
    std::size_t pending = 0;
    std::string note;
    ItemType type {};
    std::uint8_t mask = 0;
    std::uint16_t value = 0;
};

class EditedLines final : public ValueObserver {
public:
    explicit EditedLines(const std::vector<Pending*>& pending) {
        for (std::size_t k = 0; k < pending.size(); ++k)
            ranges_.push_back({pending[k]->firstLine, pending[k]->lastLine, k});
        std::sort(ranges_.begin(), ranges_.end());
    }
    void value(const ReportedValue& v) override {
        // The first range that ends at the line or after it.
        auto it = std::lower_bound(ranges_.begin(), ranges_.end(), v.line,
                                   [](const Range& r, std::uint32_t line) { return r.last < line; });
        if (it == ranges_.end() || v.line < it->first) return;
        StoredValue s;
        s.pending = it->pending;
        s.type = v.type;
        s.mask = v.mask;
        if (!v.bytes.empty()) s.value = v.bytes[0];
        if (v.bytes.size() >= 2 && valueWidth(v.type) == 2) s.value = static_cast<std::uint16_t>(s.value | v.bytes[1] << 8);
        if (hasWarning(v)) {
            const ValueWarnings w = warningsOf(v);
            for (int i = 0; i < w.count; ++i) s.note += (i == 0 ? "" : "; ") + w.items[i].text;
        }
        stored.push_back(std::move(s));
    }
    std::vector<StoredValue> stored;

private:
    struct Range {
        std::uint32_t first, last;
        std::size_t pending;
        bool operator<(const Range& o) const { return first < o.first; }
    };
    std::vector<Range> ranges_;
};

struct ImportOutcome {
    ErrorCode code = err::ok;
    std::uint16_t line = 0;
    std::string rawLine;
};

ImportOutcome importText(ByteSource& source, const Directory& dir, BiosImage& image,
                         ValueObserver* observer) {
    DataFileReader reader(source);
    NoProgress progress;
    ImportOutcome outcome;
    outcome.code = runImport(reader, dir, image, progress, observer);
    if (outcome.code != err::ok) {
        outcome.line = reader.importLineNumber();
        outcome.rawLine = reader.importRawLine();
    }
    return outcome;
}

// A glyph's rows in the image as a VALUE.
std::string glyphValue(const BiosImage& image, const Setting& s) {
    std::string value = "[";
    for (std::uint16_t r = 0; r < s.byteCount; ++r) {
        if (r != 0) value += ',';
        value += formatBitRow(image.readByte(static_cast<std::uint16_t>(s.offset + r)));
    }
    return value + "]";
}

// The bytes an edit may change: its value's, a text's up to its NUL, old or new.
bool inRange(const Setting& s, const BiosImage& patched, std::uint32_t at) {
    std::uint32_t end = s.offset + std::max<std::uint32_t>(s.byteCount, s.kind == SettingKind::text ? 1 : 0);
    if (s.kind == SettingKind::text)
        end = std::max<std::uint32_t>(end + 1, s.offset + static_cast<std::uint32_t>(
                                                     patched.readText(s.offset, false, kWindowSize).size()) + 1);
    return at >= s.offset && at < end;
}

// An import's refusal in words, with kesta's code.
std::string importRefusal(ErrorCode code) {
    return "the import refuses it: " + messageText(code) + " (kesta's code " + std::to_string(codeNumber(code)) + ")";
}

}  // namespace

ErrorCode applySettings(const BiosImage& image, const Directory& dir, const SettingsListing& listing,
                        std::span<const SettingEdit> edits, AppliedSettings& out) {
    out.changes.clear();
    out.refusals.clear();
    out.leftOut.clear();
    out.trouble = err::ok;
    Lines lines {listing, listing.dataFile};

    // Each setting takes the last value given for it.
    std::vector<Pending> prepared;
    std::vector<std::size_t> resolved(edits.size(), listing.settings.size());
    std::unordered_map<std::size_t, std::size_t> lastEdit;  // setting: the edit that counts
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
        resolved[i] = listing.indexOf(*s);
        lastEdit[resolved[i]] = i;
    }
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const std::size_t k = resolved[i];
        if (k == listing.settings.size() || lastEdit[k] != i) continue;
        const Setting& s = listing.settings[k];
        const SettingEdit& e = edits[i];
        Pending p;
        p.edit = i;
        p.setting = k;
        std::string problem;
        Refusal kind = Refusal::badValue;
        bool ready = false;
        switch (s.kind) {
        case SettingKind::value: ready = prepareValue(listing, s, lines, e.value, p, problem); break;
        case SettingKind::glyph: ready = prepareGlyph(listing, s, lines, e.value, p, problem); break;
        case SettingKind::text: ready = prepareText(s, lines, e.value, p, problem, kind); break;
        }
        if (!ready) {
            out.refusals.push_back(refusal(edits, i, kind, problem));
            continue;
        }
        // A value that the setting holds already is no edit.
        const std::string current = listing.valueOf(s);
        if (s.kind == SettingKind::text ? p.expected == current : lowerCase(p.expected) == lowerCase(current))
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

    std::vector<std::string> newValues;
    constexpr int kMostImportRefusals = 16;
    int importRefusals = 0;
    const std::vector<Section> sections = pending.empty() ? std::vector<Section> {} : sectionsOf(listing.dataFile);
    while (!pending.empty()) {
        for (Pending* p : pending) p->firstLine = p->lastLine = 0;
        EditedText text(listing.dataFile, sections, pending);
        out.patched = image.copy();
        EditedLines edited(pending);
        const ImportOutcome outcome = importText(text, dir, out.patched, &edited);
        if (outcome.code != err::ok) {
            auto culprit = std::find_if(pending.begin(), pending.end(), [&](const Pending* p) {
                return outcome.line >= p->firstLine && outcome.line <= p->lastLine;
            });
            if (culprit != pending.end()) {
                refuse(*culprit, Refusal::refused, importRefusal(outcome.code), outcome.code);
                // Each refusal costs an import: after a few the file is known to be refused, and
                // the rest are not tried one by one.
                if (++importRefusals == kMostImportRefusals)
                    while (!pending.empty())
                        refuse(pending.front(), Refusal::refused,
                               "not tried: the import refused " + std::to_string(kMostImportRefusals) +
                                   " other settings of this BIOS first",
                               outcome.code);
                continue;
            }
            // Not an edit's line: whether the image's own export imports tells whose fault it is.
            BiosImage plain = image.copy();
            StringSource own_text(listing.dataFile, StringSource::EndOfTextMark::isCharacter);
            const ImportOutcome own = importText(own_text, dir, plain, nullptr);
            if (own.code != err::ok) {
                out.trouble = own.code;
                out.troubleLineNumber = own.line;
                out.troubleRawLine = own.rawLine;
                while (!pending.empty())
                    refuse(pending.front(), Refusal::refused, importRefusal(own.code), own.code);
                break;
            }
            while (!pending.empty())
                refuse(pending.front(), Refusal::collateral,
                       "together the edits make a data file that the import refuses at line " +
                           std::to_string(outcome.line),
                       outcome.code);
            break;
        }
        // A plain value that the import stores other than typed says so itself.
        std::vector<std::pair<Pending*, std::string>> wrong;
        std::vector<const StoredValue*> storedOf(pending.size(), nullptr);
        for (const StoredValue& v : edited.stored) {
            if (storedOf[v.pending] == nullptr) storedOf[v.pending] = &v;
            if (!v.note.empty() && listing.settings[pending[v.pending]->setting].kind == SettingKind::value)
                wrong.emplace_back(pending[v.pending], v.note);
        }
        // Each edit's value as the export now writes it, which a text and a glyph must be
        // exactly. (A text's bytes written as \xHH are meant as they are: it is compared whole.)
        newValues.assign(pending.size(), {});
        for (std::size_t k = 0; k < pending.size(); ++k) {
            const Setting& s = listing.settings[pending[k]->setting];
            std::string& now = newValues[k];
            switch (s.kind) {
            case SettingKind::value:
                now = storedOf[k] == nullptr
                          ? std::string()
                          : "[" + storedText(storedOf[k]->type, storedOf[k]->value, storedOf[k]->mask) + "]";
                break;
            case SettingKind::glyph: now = glyphValue(out.patched, s); break;
            case SettingKind::text: now = escapeText(out.patched.readText(s.offset, false, kWindowSize)); break;
            }
            const bool exact = s.kind == SettingKind::value ? storedOf[k] != nullptr
                               : s.kind == SettingKind::text ? now == pending[k]->expected
                                                             : lowerCase(now) == lowerCase(pending[k]->expected);
            if (!exact && std::none_of(wrong.begin(), wrong.end(), [&](const auto& w) { return w.first == pending[k]; }))
                wrong.emplace_back(pending[k], "the import would store " + (now.empty() ? "nothing" : now));
        }
        for (auto& [p, why] : wrong) refuse(p, Refusal::notAsTyped, why);
        if (!wrong.empty()) continue;
        // Nothing but the edited settings' bytes changes.
        const std::span<const std::uint8_t> before = image.loadedBytes(), after = out.patched.loadedBytes();
        std::string others;
        for (std::uint32_t at = 0; at < before.size() && at < after.size(); ++at) {
            if (before[at] == after[at]) continue;
            if (std::any_of(pending.begin(), pending.end(),
                            [&](const Pending* p) { return inRange(listing.settings[p->setting], out.patched, at); }))
                continue;
            others = "the byte at offset " + std::to_string(at);
            break;
        }
        if (!others.empty()) {
            while (!pending.empty())
                refuse(pending.front(), Refusal::collateral, "the edits would change " + others + " too");
            break;
        }
        break;
    }
    if (pending.empty()) out.patched = image.copy();
    for (std::size_t k = 0; k < pending.size(); ++k)
        out.changes.push_back({pending[k]->setting, listing.valueOf(listing.settings[pending[k]->setting]), newValues[k]});
    std::sort(out.changes.begin(), out.changes.end(),
              [](const SettingChange& a, const SettingChange& b) { return a.setting < b.setting; });
    std::stable_sort(out.refusals.begin(), out.refusals.end(),
                     [](const SettingRefusal& a, const SettingRefusal& b) { return a.edit < b.edit; });
    return err::ok;
}

}  // namespace kesta
