/*
 * Renders a DiffReport as text for a reader or as JSON for a program. Both writers work as a
 * stream: begin(), then add() for each difference in report order, then end(), which closes what
 * is still open and adds the facts about the images. The text form needs an earlier pass, in which
 * TextLayout takes the same differences to find the column widths. renderText and renderJson run
 * these steps over a whole report, while visibleReport and visibleDifference prepare copies whose
 * strings are fit to display.
 */
#include "diff_output.h"

#include <algorithm>
#include <string_view>
#include <vector>
#include <map>
#include <set>

#include "core/messages.h"
#include "datafile/grammar.h"
#include "datafile/values.h"
#include "hex_text.h"
#include "json_writer.h"
#include "settings/settings.h"

namespace kesta::diff {

namespace {

using tools::paint;
using tools::Palette;

constexpr std::size_t kWidestAligned = 24;  // a longer old value gets the line to itself

// A string as kesta-get lists it and kesta-set reads it: each line end \n, other bytes escaped.
std::string shown(const std::string& value, bool present, ValueForm form) {
    // The placeholder is returned before any escaping, so an absent value differs from an empty
    // string, which comes out empty.
    if (!present) return "(none)";
    if (form != ValueForm::string) return value;
    std::string stored;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A bare LF gets a CR before it and an existing CR LF is left alone, so both spellings of
        // a line end reach escapeText alike: A LF B becomes A CR LF B.
        if (value[i] == '\n' && (i == 0 || value[i - 1] != '\r')) stored += '\r';
        stored += value[i];
    }
    return escapeText(stored);
}

std::string rowOf(const std::vector<std::string_view>& rows, int r) {
    // A row past the end reads as "(none)", so glyphs of different heights can be compared row by
    // row without a bounds test in the caller.
    return std::string(static_cast<std::size_t>(r) < rows.size() ? rows[static_cast<std::size_t>(r)] : "(none)");
}

// A changed glyph: each differing row with its old and new bits.
std::string glyphChange(const Difference& d, const Palette& p) {
    const std::vector<std::string_view> before = tools::glyphRows(d.oldValue),
                                        after = tools::glyphRows(d.newValue), typed = tools::glyphRows(d.typed);
    std::string text;
    std::vector<int> rows = d.rows;
    // With no row changed between old and new, the typed glyph may still differ from the stored
    // one, and those rows are then gathered instead. Going to the longer of the two also catches
    // missing rows: 8 typed rows against 16 stored ones list rows 8 to 15, with "(none)" as typed.
    if (rows.empty() && d.hasTyped)
        for (std::size_t r = 0; r < std::max(typed.size(), after.size()); ++r)
            if (rowOf(typed, static_cast<int>(r)) != rowOf(after, static_cast<int>(r)))
                rows.push_back(static_cast<int>(r));
    for (int r : rows) {
        if (!text.empty()) text += ", ";
        text += "row " + formatNumber(static_cast<std::uint16_t>(r), 10) + " ";
        text += paint(p.removed, d.hasOld ? rowOf(before, r) : "(none)", p) + " -> ";
        text += paint(p.added, d.hasNew ? rowOf(after, r) : "(none)", p);
        // The typed bits are noted just on the rows where they differ from what is stored, so a
        // row stored as typed stays short.
        if (d.hasTyped && rowOf(typed, r) != rowOf(after, r))
            text += paint(p.note, " (typed " + rowOf(typed, r) + ")", p);
    }
    return text;
}

std::string padded(const std::string& text, std::size_t width) {
    // Text at or over the width is returned whole and not cut; the test also keeps the unsigned
    // subtraction from wrapping.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The bytes that change although no value shows it, each with its offset.
void appendUnnamed(std::string& out, const UnnamedChanges& u, const Palette& p) {
    if (u.count == 0) return;
    out += "  changed, though no value shows it:\n";
    for (const ByteChange& c : u.first)
        out += "    " + tools::offsetText(c.offset) + "  " + paint(p.removed, tools::hexDigits(c.before, 2) + "h", p) +
               " -> " + paint(p.added, tools::hexDigits(c.after, 2) + "h", p) + "\n";
    // The count covers all such bytes while the list may hold just the first of them: a count of
    // 12 with 8 listed ends in "and 4 more".
    if (u.count > u.first.size()) out += "    and " + std::to_string(u.count - u.first.size()) + " more\n";
}

void appendFacts(std::string& out, const DiffReport& r, const Palette& p) {
    auto mark = [](bool set) { return set ? "set" : "not set"; };
    auto checksum = [](const ImageFacts& f) {
        return std::string(f.checksumGood ? "good" : "bad") + " (byte " + tools::hexDigits(f.checksumByte, 2) +
               "h at " + tools::offsetText(f.checksumOffset) + ")";
    };
    out += paint(p.heading, r.mode == DiffMode::dryRun ? "IMAGE (as the import writes it)" : "IMAGES", p);
    out += "\n";
    if (r.mode == DiffMode::dryRun) {
        out += "  bytes changed       " + std::to_string(r.bytes.count);
        // Without a changed byte there is no first or last offset to give, so the two are left
        // out.
        if (r.bytes.count != 0)
            out += ", first at " + tools::offsetText(r.bytes.first) + ", last at " + tools::offsetText(r.bytes.last);
        out += "\n  configured mark     " + std::string(mark(r.oldFacts.configured)) + " -> " +
               mark(r.newFacts.configured) + "\n";
        out += "  checksum            " + checksum(r.oldFacts) + " -> " + checksum(r.newFacts) + "\n";
        appendUnnamed(out, r.unnamed, p);
        // A dry run compares an image with its own result, so the lines about layouts and file
        // sizes below are for two separate images.
        return;
    }
    out += "  bytes that differ outside the data file: " + std::to_string(r.bytes.count);
    if (r.bytes.count != 0)
        out += ", first at " + tools::offsetText(r.bytes.first) + ", last at " + tools::offsetText(r.bytes.last);
    if (r.layoutsDiffer) out += " (the images lay out their OEM data differently: every differing byte)";
    out += "\n";
    if (r.oldFacts.fileSize != r.newFacts.fileSize)
        out += "  file size           " + std::to_string(r.oldFacts.fileSize) + " -> " +
               std::to_string(r.newFacts.fileSize) + "\n";
    out += "  checksum            " + checksum(r.oldFacts) + " -> " + checksum(r.newFacts) + "\n";
    out += "  configured mark     " + std::string(mark(r.oldFacts.configured)) + " -> " +
           mark(r.newFacts.configured) + "\n";
}

std::string_view modeName(DiffMode mode) {
    switch (mode) {
    case DiffMode::dryRun:
        return "import";
    case DiffMode::biosFiles:
        return "bios";
    case DiffMode::dataFiles:
        // Leaves the switch for the return below, which also gives the function a result on every
        // path.
        break;
    }
    return "data";
}

void writeFacts(tools::JsonWriter& j, const ImageFacts& f) {
    // Writes one whole object, so the caller must have written its key just before.
    j.beginObject();
    j.key("file_size").value(f.fileSize).key("image_size").value(static_cast<std::int64_t>(f.imageSize));
    j.key("checksum_good").value(f.checksumGood).key("checksum_offset").value(f.checksumOffset);
    j.key("checksum_byte").value(f.checksumByte).key("configured").value(f.configured);
    j.endObject();
}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The one line for a section, or a font, that only one of two data files
// holds, as "FONT: only in OLD.TXT, 6 fonts"; empty for what both hold. The
// key of what it tells goes to `key`: the section, or the font.
std::string loneLine(const Difference& d, const DiffReport& r, const Palette& p, std::string& key) {
    // A section that neither map holds makes both flags false and falls through to the empty
    // result, so such a difference is written out in full.
    const auto inOld = r.oldSections.find(d.section), inNew = r.newSections.find(d.section);
    const bool old = inOld != r.oldSections.end(), now = inNew != r.newSections.end();
    std::string what;
    bool fromOld = old;
    if (old != now) {
        const SectionSize& size = (old ? inOld : inNew)->second;
        key = d.section;
        what = d.section + ": only in " + (old ? r.oldName : r.newName) + ", ";
        if (d.section == grammar::kFontSection)
            what += counted(size.entries.size(), "font", "fonts");
        else if (size.entries.size() > 1)
            what += counted(size.entries.size(), "entry", "entries");
        else
            what += counted(size.values, "value", "values");
    } else if (old && d.section == grammar::kFontSection) {
        const auto a = inOld->second.entries.find(d.entry), b = inNew->second.entries.find(d.entry);
        const bool fontOld = a != inOld->second.entries.end(), fontNew = b != inNew->second.entries.end();
        // The font is in both files or in neither, so its glyphs are to be listed one by one.
        if (fontOld == fontNew) return {};
        fromOld = fontOld;
        // Joined to the section name, the key of a font cannot be mistaken for that of the whole
        // section in the writer's set of lines already told.
        key = d.section + " " + d.entry;
        what = d.entry + ": only in " + (fontOld ? r.oldName : r.newName) + ", " +
               counted((fontOld ? a : b)->second, "glyph", "glyphs");
    } else {
        return {};
    }
    return paint(fromOld ? p.removed : p.added, what, p) + "\n";
}

}  // namespace

std::string groupHeading(const Difference& d, const DiffReport& report) {
    if (d.section == grammar::kFontSection) return d.entry;
    if (d.section == grammar::kParameterSection) return std::string(grammar::kParameterSection) + " " + d.entry;
    // The entry is named just for sections that the report marks as having several; elsewhere the
    // section name alone is the heading. TextWriter starts a new group whenever this string
    // changes, so differences that belong together must give the same one.
    if (report.sectionsWithEntries.contains(d.section)) return d.section + " entry " + d.entry;
    return d.section;
}

Difference visibleDifference(Difference d) {
    // The argument is a copy, so the strings are rewritten in place through pointers and the
    // caller's difference stays as it was.
    for (std::string* text : {&d.section, &d.entry, &d.name, &d.oldValue, &d.newValue, &d.typed})
        *text = visibleLine(*text);
    return d;
}

DiffReport visibleReport(DiffReport report) {
    for (std::string* text : {&report.oldName, &report.newName}) *text = visibleLine(*text);
    for (Difference& d : report.differences) d = visibleDifference(std::move(d));
    // The names used as keys must change in the same way as those in the differences, or the
    // lookups in groupHeading and loneLine would miss them. Set and map keys cannot be altered in
    // place, so the containers are rebuilt.
    std::set<std::string> sections;
    for (const std::string& section : report.sectionsWithEntries) sections.insert(visibleLine(section));
    report.sectionsWithEntries = std::move(sections);
    for (SectionSizes* sizes : {&report.oldSections, &report.newSections}) {
        SectionSizes shown;
        for (auto& [section, size] : *sizes) {
            SectionSize& to = shown[visibleLine(section)];
            // Two names can become the same once made visible, so their counts are added: sections
            // with 3 and 2 values that merge give 5.
            to.values += size.values;
            for (const auto& [entry, values] : size.entries) to.entries[visibleLine(entry)] += values;
        }
        *sizes = std::move(shown);
    }
    return report;
}

void TextLayout::take(const Difference& d, const DiffReport& report, bool verbose) {
    std::string key;
    // A difference that will be folded into a one-line notice must not widen the columns. Only
    // whether that line is empty counts here, so the choice of palette has no effect. `verbose`
    // must be the value the writer gets, or the widths will not fit what is printed.
    if (!verbose && !loneLine(d, report, tools::paletteFor(false), key).empty()) return;
    nameWidth = std::max(nameWidth, d.name.size());
    const std::size_t width = shown(d.oldValue, d.hasOld, d.form).size();
    // Glyphs do not use the old value column, and a value over 24 characters breaks the line, so
    // neither may widen it for the others.
    if (d.form != ValueForm::glyph && width <= kWidestAligned) oldWidth = std::max(oldWidth, width);
}

TextWriter::TextWriter(const DiffReport& report, const Palette& palette, bool verbose, TextLayout layout,
                       std::string& out)
    : r_(report), p_(palette), verbose_(verbose), layout_(layout), out_(out) {}

void TextWriter::begin() {
    // The map holds pointers into the report's list of timings, which must therefore stay
    // unchanged until end() has run.
    for (const TimingChange& t : r_.timings) timings_.emplace(t.entry, &t);
    out_ += paint(p_.removed, "--- " + r_.oldName, p_) + "\n";
    out_ += paint(p_.added, "+++ " + r_.newName, p_);
    if (r_.mode == DiffMode::dryRun)
        out_ += " (" + (r_.newNote.empty() ? "what kesta -i would store; nothing is written" : r_.newNote) + ")";
    out_ += "\n";
}

// A mode's timing change follows the register changes of its entry.
void TextWriter::closeEntry() {
    // An empty timingEntry_ means that no parameter entry is open, so there is nothing to look up.
    const auto it = timingEntry_.empty() ? timings_.end() : timings_.find(timingEntry_);
    if (it != timings_.end()) {
        const TimingChange& t = *it->second;
        out_ += "  " + t.mode + ": " + paint(p_.removed, t.oldTiming, p_) + " -> " + paint(p_.added, t.newTiming, p_) + "\n";
        // Erased once written, so the same change is not told again if the entry's heading comes
        // back later.
        timings_.erase(it);
    }
    timingEntry_.clear();
}

void TextWriter::add(const Difference& d) {
    // Counted before any folding, so a report made up of one-line notices alone does not end with
    // "no difference by name".
    ++written_;
    // What only one file holds, a section or a font: one line each, once.
    std::string key;
    if (!verbose_) {
        if (std::string line = loneLine(d, r_, p_, key); !line.empty()) {
            // The timing line of the entry before must come out first, or it would stand under a
            // notice that it has nothing to do with.
            closeEntry();
            // Each glyph of a font found in one file arrives as a difference of its own; the set
            // lets the first one print the line and drops the rest.
            if (told_.insert(key).second) out_ += line;
            // The notice breaks the group, so the next difference has to print its heading again,
            // even if it is the same as before.
            heading_.clear();
            return;
        }
    }
    const std::size_t nameWidth = layout_.nameWidth, oldWidth = layout_.oldWidth;
    std::string h = groupHeading(d, r_);
    if (h != heading_) {
        // closeEntry clears timingEntry_, so it must run before the new entry is noted below; the
        // other way round the new entry's timing would be written too early or lost.
        closeEntry();
        heading_ = std::move(h);
        out_ += paint(p_.heading, heading_, p_) + "\n";
        if (d.section == grammar::kParameterSection) timingEntry_ = d.entry;
    }
    out_ += "  " + padded(d.name, nameWidth) + "  ";
    if (d.form == ValueForm::glyph) {
        out_ += glyphChange(d, p_);
    } else {
        const std::string before = shown(d.oldValue, d.hasOld, d.form);
        out_ += paint(p_.removed, before, p_);
        // A long value puts the new one on a line of its own, under it.
        if (before.size() > kWidestAligned)
            out_ += "\n" + std::string(nameWidth + 2, ' ');
        else
            out_ += std::string(oldWidth > before.size() ? oldWidth - before.size() : 0, ' ');
        out_ += "  ->  " + paint(p_.added, shown(d.newValue, d.hasNew, d.form), p_);
        if (d.hasTyped) out_ += paint(p_.note, "  (typed " + shown(d.typed, true, d.form) + ")", p_);
    }
    out_ += "\n";
}

void TextWriter::end() {
    // No further heading will come to close the last entry, so its timing change is written here.
    closeEntry();
    if (written_ == 0) out_ += "no difference by name\n";
    // Two data files have no image behind them, hence no bytes, checksum or configured mark to
    // tell of.
    if (r_.mode != DiffMode::dataFiles) appendFacts(out_, r_, p_);
}

std::string renderText(const DiffReport& r, const Palette& p, bool verbose) {
    TextLayout layout;
    // The widths must be final before the first line is written, so the differences are gone
    // through twice.
    for (const Difference& d : r.differences) layout.take(d, r, verbose);
    std::string out;
    TextWriter writer(r, p, verbose, layout, out);
    writer.begin();
    for (const Difference& d : r.differences) writer.add(d);
    writer.end();
    return out;
}

JsonDiffWriter::JsonDiffWriter(const DiffReport& report) : r_(report) {}

void JsonDiffWriter::begin() {
    j_.beginObject();
    j_.key("old").value(r_.oldName).key("new").value(r_.newName).key("mode").value(modeName(r_.mode));
    // The object and this array are left open for add() to fill; end() closes both, so the text is
    // not valid JSON before then.
    j_.newline().key("differences").beginArray();
}

void JsonDiffWriter::add(const Difference& d) {
    j_.newline().beginObject();
    j_.key("section").value(d.section).key("entry").value(d.entry).key("name").value(d.name);
    j_.key("old");
    // An absent side is written as null, which a program can tell from an empty string. The values
    // go out as they are held, without the "(none)" and the escapes that the text form puts in.
    d.hasOld ? j_.value(d.oldValue) : j_.null();
    j_.key("new");
    d.hasNew ? j_.value(d.newValue) : j_.null();
    j_.key("typed");
    d.hasTyped ? j_.value(d.typed) : j_.null();
    // The row numbers are given for glyphs alone; for other forms the key is left out, so a reader
    // of the JSON must not count on it.
    if (d.form == ValueForm::glyph) {
        j_.key("rows").beginArray();
        for (int row : d.rows) j_.value(row);
        j_.endArray();
    }
    j_.endObject();
}

void JsonDiffWriter::end() {
    tools::JsonWriter& j = j_;
    const DiffReport& r = r_;
    // Closes the array of differences that begin() opened, and must come before any further key of
    // the outer object.
    j.endArray();
    j.newline().key("timings").beginArray();
    for (const TimingChange& t : r.timings) {
        j.newline().beginObject().key("entry").value(t.entry).key("mode").value(t.mode);
        j.key("old").value(t.oldTiming).key("new").value(t.newTiming).endObject();
    }
    j.endArray();
    if (r.mode != DiffMode::dataFiles) {
        j.newline().key("bytes").beginObject();
        j.key("count").value(static_cast<std::int64_t>(r.bytes.count));
        j.key("first");
        // As in the text form, the offsets mean something only when a byte differs; here the keys
        // stay and hold null.
        r.bytes.count != 0 ? j.value(static_cast<std::int64_t>(r.bytes.first)) : j.null();
        j.key("last");
        r.bytes.count != 0 ? j.value(static_cast<std::int64_t>(r.bytes.last)) : j.null();
        if (r.mode == DiffMode::biosFiles) j.key("layouts_differ").value(r.layoutsDiffer);
        // These keys depend on the mode: a dry run lists the bytes that no value explains, while
        // two BIOS files get layouts_differ instead.
        if (r.mode == DiffMode::dryRun) {
            j.key("unnamed_count").value(static_cast<std::int64_t>(r.unnamed.count));
            j.key("unnamed").beginArray();
            for (const ByteChange& c : r.unnamed.first) {
                j.beginObject();
                j.key("offset").value(static_cast<std::int64_t>(c.offset));
                j.key("old").value(static_cast<std::int64_t>(c.before));
                j.key("new").value(static_cast<std::int64_t>(c.after));
                j.endObject();
            }
            j.endArray();
        }
        j.endObject();
        j.newline().key("old_image");
        writeFacts(j, r.oldFacts);
        j.newline().key("new_image");
        writeFacts(j, r.newFacts);
    }
    j.endObject();
}

// To be called after end(), when the object has been closed.
std::string JsonDiffWriter::take() { return j_.take(); }

std::string renderJson(const DiffReport& r) {
    JsonDiffWriter writer(r);
    writer.begin();
    for (const Difference& d : r.differences) writer.add(d);
    writer.end();
    // The writer's text has no line end after the last brace, so one is added to finish the output
    // as a line.
    return writer.take() + "\n";
}

}  // namespace kesta::diff
