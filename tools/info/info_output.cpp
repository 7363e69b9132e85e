// kesta-info's text and JSON.
#include <cstdio>
#include <string>

#include "info_report.h"

#include "datafile/grammar.h"
#include "hex_text.h"
#include "json_writer.h"
#include "bios/mode_timing.h"

namespace kesta::info {

namespace {

// A value starts after two spaces of indent, this width and one more space, that is after 26
// characters.
constexpr std::size_t kLabelWidth = 23;

// Pads the label to kLabelWidth: "version" has 7 characters and gets 16 spaces. A longer label is
// kept whole and pushes its value to the right. The size test also keeps the unsigned subtraction
// from wrapping around.
std::string row(std::string_view label, const std::string& value) {
    std::string text = "  ";
    text += label;
    if (label.size() < kLabelWidth) text.append(kLabelWidth - label.size(), ' ');
    return text + " " + value + "\n";
}

// Only exactly 1 takes the singular, so a count of 0 reads "0 bytes".
std::string plural(int n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Element i of charsForLines is the room when the string is split into i + 1 lines. With 40, 38
// and 36 the text is "40 characters on one line, two fewer for each further line, 36 characters on
// 3 lines at most". The step of two is fixed wording and is not worked out from the list, so the
// two must be kept in agreement.
std::string roomText(const StringRoom& s) {
    // This test has to come first, because the code below reads the first and last elements.
    if (s.charsForLines.empty()) return "no room for a line";
    if (s.charsForLines.size() == 1 && s.maxLines == 1 && s.name.starts_with("OTHER"))
        return plural(s.charsForLines[0], "character", "characters") + " on its line";
    std::string text = plural(s.charsForLines[0], "character", "characters") + " on one line";
    if (s.charsForLines.size() > 1)
        text += ", two fewer for each further line, " +
                plural(s.charsForLines.back(), "character", "characters") + " on " +
                std::to_string(s.charsForLines.size()) + " lines at most";
    return text;
}

// Appends the report in two parts. The size, checksum and mark rows and the refusals are written
// for any BIOS file; the version rows and all the sections from OEM ITEMS on need r.readable. A
// new row that uses decoded tables belongs behind one of the two readable tests.
void biosText(const InfoReport& r, std::string& out) {
    const BiosInfo& b = r.bios;
    out += r.name + ": BIOS binary file\n";
    out += row("file size", std::to_string(b.fileSize) + " bytes (" + std::to_string(b.loaded) + " loaded)");
    out += row("image size", std::to_string(b.imageSize) + " bytes, as the size byte " + tools::hexDigits(b.sizeByte, 2) +
                                 "h at 0002h declares");
    // The sum is shown only when it is wrong, since a good one is 00h by definition.
    out += row("checksum", b.checksumGood ? "good (the image's bytes add up to 00h)"
                                          : "bad (the image's bytes add up to " + tools::hexDigits(b.checksumSum, 2) +
                                                "h, not 00h)");
    out += row("configured mark", std::string(b.configured ? "set" : "not set") + " (bit 7 of byte 0038h)");
    if (r.readable) {
        out += row("version", "\"" + b.versionText + "\"");
        out += row("chips", b.chipList);
        out += row("register layout", b.legacyXmodeLayout ? "legacy XMODE layout (selected by the version text)"
                                                          : "current XMODE layout");
    }
    // The refusals come before the early return, so that a file that cannot be read still shows
    // the reason.
    for (const Refusal& f : r.refusals)
        out += row("refused", f.tool + " gives " + std::to_string(codeNumber(f.code)) + ": " + f.reason);
    if (!r.readable) return;

    out += "OEM ITEMS\n";
    // STRING items are counted in bytes and the other types in values; the type keyword is
    // compared with the grammar's own table, not with a literal repeated here.
    for (const ItemCount& i : b.items)
        out += row(i.type, (i.type == ItemTypeTable[grammar::kStringRow].typeKeyword ? plural(i.count, "byte", "bytes") : plural(i.count, "value", "values")) +
                               " at " + tools::offsetText(i.offset));
    // This heading is left out when there are no strings, whereas FONTS keeps its heading and says
    // "none".
    if (!b.strings.empty()) out += "STRINGS\n";
    for (const StringRoom& s : b.strings)
        out += row(s.name, "count " + std::to_string(s.count) + " at " + tools::offsetText(s.offset) + ": room for " + roomText(s));
    out += "REGISTER GROUPS\n";
    for (const GroupInfo& g : b.groups) {
        std::string text = "layout " + tools::hexDigits(g.layout, 2) + "h, " + plural(g.entries, "entry", "entries") + ", " +
                           plural(g.registers, "register", "registers") + ", " +
                           plural(g.headerBytes, "header byte", "header bytes");
        // The two notes are independent: a group can carry either, both or neither.
        if (!g.exported) text += ", not exported";
        if (!g.listed) text += ", not in the BIOS's group table";
        out += row(g.name, text);
    }
    out += "PARAMETER TABLES\n";
    out += row("standard", plural(b.standardEntries, "entry", "entries") + " at " + tools::offsetText(b.standardOffset));
    std::string modes;
    // Mode numbers are printed in hex without a suffix, with two digits up to FFh and three above
    // it: 13h gives "13" and 101h gives "101". The space goes before each number but the first.
    for (std::uint16_t m : b.xmodeNumbers) modes += (modes.empty() ? "" : " ") + tools::hexDigits(m, m > 0xFF ? 3 : 2);
    out += row("extended", plural(b.extendedEntries, "entry", "entries") + " at " + tools::offsetText(b.extendedOffset) +
                               (modes.empty() ? "" : ", modes " + modes));
    out += "FONTS\n";
    if (b.fonts.empty()) out += "  none\n";
    for (const FontSummary& f : b.fonts)
        out += row(f.keyword, (f.supplement ? "supplement, " : "") +
                                  plural(f.characters, "character", "characters") + " of " +
                                  std::to_string(f.rows) + " rows at " + tools::offsetText(f.offset));
}

// What a data file alone does not show.
constexpr std::string_view kBiosDecides =
    "as kesta -i reads it; how many values, registers and entries each section must hold, and the room "
    "of each string, only the BIOS can tell: kesta-diff BIOS DATA checks them";

// Reports a data file from its own contents: the identification lines as rows, then refusals,
// sections and strings. The SECTIONS heading is written even when no section follows.
void dataText(const InfoReport& r, std::string& out) {
    const DataInfo& d = r.data;
    out += r.name + ": data file\n";
    for (const std::string& line : d.identification) {
        // A line is a label, one or more tabs, a colon, a space and the value. For "Name", two
        // tabs and ": X" the search stops at the second tab, the loop strips the first one from
        // the label, and skipping 3 characters leaves "X". The code relies on each line holding
        // this separator.
        const std::size_t colon = line.find("\t: ");
        std::string label = line.substr(0, colon);
        while (!label.empty() && label.back() == '\t') label.pop_back();
        out += row(label, line.substr(colon + 3));
    }
    for (const Refusal& f : r.refusals)
        out += row("refused", f.tool + " gives " + std::to_string(codeNumber(f.code)) + ": " + f.reason);
    // The note appears only for a complete file, and it names what that check could not cover.
    if (d.complete) out += row("checked", std::string(kBiosDecides));
    out += "SECTIONS\n";
    // Font sections, known by the lead of their keyword, are counted in characters. The number of
    // entries is added only when there is more than one.
    for (const DataSection& s : d.sections)
        out += row(s.keyword, plural(s.values, s.keyword.starts_with(grammar::kFontKeywordLead) ? "character" : "value",
                                     s.keyword.starts_with(grammar::kFontKeywordLead) ? "characters" : "values") +
                                  (s.entries > 1 ? " in " + std::to_string(s.entries) + " entries" : ""));
    if (!d.strings.empty()) out += "STRINGS\n";
    // The stored text holds one extra character between lines, which is not counted: 31 stored
    // characters on 3 lines are reported as 29. With maxLines at 0 nothing is subtracted; without
    // that test the formula would add one.
    for (const StringRoom& s : d.strings)
        out += row(s.name, plural(static_cast<int>(s.storedText.size()) - (s.maxLines > 0 ? s.maxLines - 1 : 0),
                                  "character", "characters") +
                               " on " + plural(s.maxLines, "line", "lines"));
}

// Writes one member into the object the caller has open. The array is written even when there are
// no refusals, so a reader finds the key in each report.
void jsonRefusals(tools::JsonWriter& j, const InfoReport& r) {
    j.newline().key("refusals").beginArray();
    for (const Refusal& f : r.refusals) {
        j.beginObject().key("program").value(f.tool).key("code").value(codeNumber(f.code));
        j.key("reason").value(f.reason).endObject();
    }
    j.endArray();
}

// Adds its members to the object that renderJson opened and will close, so each array or object
// begun here must also be ended here.
void biosJson(tools::JsonWriter& j, const InfoReport& r) {
    const BiosInfo& b = r.bios;
    j.newline().key("file_size").value(b.fileSize).key("loaded").value(static_cast<std::int64_t>(b.loaded));
    j.key("image_size").value(static_cast<std::int64_t>(b.imageSize)).key("size_byte").value(b.sizeByte);
    j.newline().key("checksum_good").value(b.checksumGood).key("checksum_sum").value(b.checksumSum);
    j.key("configured").value(b.configured);
    jsonRefusals(j, r);
    j.newline().key("readable").value(r.readable);
    // Nothing nested is open at this point, so returning leaves valid JSON. A reader has to look
    // at "readable" first, because the keys from "version" on are then absent.
    if (!r.readable) return;
    j.newline().key("version").value(b.versionText).key("chips").value(b.chipList);
    j.key("legacy_xmode_layout").value(b.legacyXmodeLayout);
    j.newline().key("items").beginArray();
    for (const ItemCount& i : b.items)
        j.newline().beginObject().key("type").value(i.type).key("offset").value(i.offset).key("count").value(i.count).endObject();
    j.endArray();
    j.newline().key("strings").beginArray();
    for (const StringRoom& s : b.strings) {
        j.newline().beginObject().key("name").value(s.name).key("offset").value(s.offset).key("count").value(s.count);
        // The position in this array carries meaning: the first number is the room on one line,
        // the second the room on two lines, and so on.
        j.key("characters_for_lines").beginArray();
        for (int c : s.charsForLines) j.value(c);
        j.endArray().key("text").value(s.storedText).endObject();
    }
    j.endArray();
    j.newline().key("register_groups").beginArray();
    for (const GroupInfo& g : b.groups) {
        j.newline().beginObject().key("name").value(g.name).key("layout").value(g.layout);
        j.key("flags").value(g.flags).key("entries").value(g.entries).key("registers").value(g.registers);
        j.key("header_bytes").value(g.headerBytes).key("exported").value(g.exported).key("listed").value(g.listed);
        j.endObject();
    }
    j.endArray();
    j.newline().key("parameter_tables").beginObject();
    j.key("standard").beginObject().key("entries").value(b.standardEntries).key("offset").value(b.standardOffset).endObject();
    j.key("extended").beginObject().key("entries").value(b.extendedEntries).key("offset").value(b.extendedOffset);
    j.key("modes").beginArray();
    for (std::uint16_t m : b.xmodeNumbers) j.value(m);
    // Closes three levels in turn: the modes array, "extended" and "parameter_tables".
    j.endArray().endObject().endObject();
    j.newline().key("fonts").beginArray();
    for (const FontSummary& f : b.fonts) {
        j.newline().beginObject().key("name").value(f.keyword).key("characters").value(f.characters);
        j.key("rows").value(f.rows).key("supplement").value(f.supplement).key("offset").value(f.offset).endObject();
    }
    j.endArray();
}

// Like biosJson, fills the object opened by renderJson. The identification lines go out as they
// are, tabs included, and are not split into label and value as dataText does.
void dataJson(tools::JsonWriter& j, const InfoReport& r) {
    const DataInfo& d = r.data;
    j.newline().key("identification").beginArray();
    for (const std::string& line : d.identification) j.value(line);
    j.endArray();
    j.newline().key("complete").value(d.complete);
    // This key is present only when "complete" is true, in step with the "checked" row of the text
    // form.
    if (d.complete) j.key("bios_decides").value(kBiosDecides);
    jsonRefusals(j, r);
    j.newline().key("sections").beginArray();
    for (const DataSection& s : d.sections)
        j.newline().beginObject().key("name").value(s.keyword).key("values").value(s.values).key("entries").value(s.entries).endObject();
    j.endArray();
    j.newline().key("strings").beginArray();
    for (const StringRoom& s : d.strings)
        j.newline().beginObject().key("name").value(s.name).key("lines").value(s.maxLines).key("text").value(s.storedText).endObject();
    j.endArray();
}

// The words of a mode's kind, cell and area.
std::string modeHead(const ModeTiming& t) {
    std::string s = t.graphics ? "graphics" : "text";
    s += ", " + std::to_string(t.cellWidth) + "x" + std::to_string(t.charHeight) + " cell";
    // A row can show a different number of scan lines than the character cell is high; the
    // difference is noted for text modes only.
    if (!t.graphics && t.scanLinesPerRow != t.charHeight) s += " (CR09: " + plural(t.scanLinesPerRow, "line", "lines") + " a row)";
    // With the clock halved, the displayed dots are doubled again for this figure: 320 of them are
    // printed as 640. The horizontal line in modeText prints the same count without doubling.
    const int halving = t.clockHalved ? 2 : 1;
    s += ", " + std::to_string(t.activeWidth) + "x" + std::to_string(t.activeHeight) + " on " +
         std::to_string(t.horizontalDisplayDots() * halving) + "x" + std::to_string(t.verticalDisplay) + " dots";
    if (t.pixelTwoDots) s += " (a pixel is two dots)";
    if (t.lineRepeat() > 1) s += ", each line shown " + std::to_string(t.lineRepeat()) + " times";
    if (t.doubleScan) s += " (double scan)";
    return s;
}

// An unknown clock returns before the frequency and the rates are touched, so no figure is printed
// that has no basis.
std::string clockText(const ModeTiming& t) {
    if (!t.clockKnown)
        return "clock select " + std::to_string(t.clockSelect) +
               ": an extended clock, which no public reference describes; rates unknown";
    char rates[80];
    // snprintf is given the size of the buffer, so an unusually long number would be cut short and
    // not run past its end.
    std::snprintf(rates, sizeof rates, ", line rate %.2f kHz, refresh %.2f Hz", t.lineRateKHz, t.refreshHz);
    return "dot clock " + megahertz(t.dotClockMHz) + " MHz" + (t.clockHalved ? " (the clock halved by SR01)" : "") +
           rates;
}

// Multiplies both ends by scale to change the unit. Horizontal spans are kept in character cells,
// so with 8-dot cells 82 to 94 becomes "656 to 752"; vertical spans are already in lines and use a
// scale of 1.
std::string spanText(TimingSpan s, int scale) {
    return std::to_string(s.start * scale) + " to " + std::to_string(s.end * scale);
}

// Decodes the entry afresh from its bytes and appends its block of lines. An unused entry gets one
// line and returns before any timing field is used.
void modeText(const tools::ModeEntry& m, std::string& out) {
    const ModeTiming t = decodeModeTiming(m.bytes, m.extended);
    out += m.label + ": ";
    if (t.unused) {
        out += "unused\n";
        return;
    }
    out += modeHead(t) + "\n";
    if (t.extended)
        out += "  extended mode: the chip's own registers also take part in its timing (high bits, clocks), and "
               "no public reference describes them\n";
    out += "  " + clockText(t) + ", " + (t.hsyncNegative ? "-hsync" : "+hsync") + " " +
           (t.vsyncNegative ? "-vsync" : "+vsync") + "\n";
    // Only the spans need this factor, as the total and display calls already give dots.
    const int w = t.cellWidth;
    out += "  horizontal dots: total " + std::to_string(t.horizontalTotalDots()) + ", display " +
           std::to_string(t.horizontalDisplayDots()) + ", blanking " + spanText(t.horizontalBlank, w) + ", retrace " +
           spanText(t.horizontalRetrace, w) + "\n";
    out += "  vertical lines: total " + std::to_string(t.verticalTotal) + ", display " + std::to_string(t.verticalDisplay) +
           ", blanking " + spanText(t.verticalBlank, 1) + ", retrace " + spanText(t.verticalRetrace, 1) + "\n";
    // The pointer is null when the timing matches no known standard, and the line is then left
    // out.
    if (t.standard != nullptr) out += "  standard timing " + std::string(t.standard->name) + "\n";
    // Each problem found becomes a line of its own; a mode without problems adds nothing.
    for (const TimingProblem& p : checkModeTiming(t)) out += "  warning: " + p.text + "\n";
}

// Scales as spanText does, so that the JSON and the text give the same numbers for a span.
void spanJson(tools::JsonWriter& j, std::string_view name, TimingSpan s, int scale) {
    j.key(name).beginObject().key("start").value(s.start * scale).key("end").value(s.end * scale).endObject();
}

// Mirrors modeText as one array element. An unused mode has only the label, entry, extended and
// unused members, so a reader should test "unused" before looking for others.
void modeJson(tools::JsonWriter& j, const tools::ModeEntry& m) {
    const ModeTiming t = decodeModeTiming(m.bytes, m.extended);
    j.newline().beginObject().key("label").value(m.label).key("entry").value(m.entry);
    j.key("extended").value(m.extended).key("unused").value(t.unused);
    if (!t.unused) {
        j.key("graphics").value(t.graphics);
        j.key("cell").beginObject().key("width").value(t.cellWidth).key("height").value(t.charHeight);
        j.key("lines_a_row").value(t.scanLinesPerRow).endObject();
        // The same doubling as in modeHead, so "active" and "horizontal" can give different dot
        // counts for one mode.
        const int halving = t.clockHalved ? 2 : 1;
        j.key("active").beginObject().key("width").value(t.activeWidth).key("height").value(t.activeHeight);
        j.key("dots").value(t.horizontalDisplayDots() * halving).key("lines").value(t.verticalDisplay).endObject();
        j.key("double_scan").value(t.doubleScan).key("line_repeat").value(t.lineRepeat());
        j.key("pixel_two_dots").value(t.pixelTwoDots);
        const int w = t.cellWidth;
        j.key("horizontal").beginObject().key("total").value(t.horizontalTotalDots());
        j.key("display").value(t.horizontalDisplayDots());
        spanJson(j, "blanking", t.horizontalBlank, w);
        spanJson(j, "retrace", t.horizontalRetrace, w);
        j.endObject();
        j.key("vertical").beginObject().key("total").value(t.verticalTotal).key("display").value(t.verticalDisplay);
        spanJson(j, "blanking", t.verticalBlank, 1);
        spanJson(j, "retrace", t.verticalRetrace, 1);
        j.endObject();
        j.key("clock").beginObject().key("select").value(t.clockSelect).key("halved").value(t.clockHalved);
        j.key("known").value(t.clockKnown).key("mhz");
        // The key is already written, so each branch has to supply exactly one value. Null stands
        // for an unknown clock here and in both rates below, which keeps the keys present without
        // a made-up number.
        if (t.clockKnown) j.decimal(t.dotClockMHz, 4); else j.null();
        j.endObject();
        j.key("line_rate_khz");
        if (t.clockKnown) j.decimal(t.lineRateKHz, 3); else j.null();
        j.key("refresh_hz");
        if (t.clockKnown) j.decimal(t.refreshHz, 3); else j.null();
        j.key("hsync").value(t.hsyncNegative ? "-" : "+").key("vsync").value(t.vsyncNegative ? "-" : "+");
        j.key("standard");
        if (t.standard != nullptr) j.value(t.standard->name); else j.null();
        // Always an array, empty when the check finds nothing, unlike the text form, which then
        // prints no line.
        j.key("warnings").beginArray();
        for (const TimingProblem& p : checkModeTiming(t))
            j.beginObject().key("register").value(p.registerName).key("text").value(p.text).endObject();
        j.endArray();
    }
    j.endObject();
}

}  // namespace

// The refusals come before the modes, so a file that yields no modes still shows its heading and
// the reasons.
std::string renderModesText(const InfoReport& r) {
    std::string out = r.name + ": video modes\n";
    for (const Refusal& f : r.refusals)
        out += row("refused", f.tool + " gives " + std::to_string(codeNumber(f.code)) + ": " + f.reason);
    for (const tools::ModeEntry& m : r.modes) modeText(m, out);
    return out;
}

// Here jsonRefusals comes straight after "kind", where renderJson leaves it to biosJson or
// dataJson to place the refusals among their own members.
std::string renderModesJson(const InfoReport& r) {
    tools::JsonWriter j;
    j.beginObject().key("file").value(r.name).key("kind").value(r.kind == InfoKind::bios ? "bios" : "data");
    jsonRefusals(j, r);
    j.newline().key("modes").beginArray();
    for (const tools::ModeEntry& m : r.modes) modeJson(j, m);
    j.endArray().endObject();
    return j.text() + "\n";
}

// The kind decides which half of the report is read: r.bios for a BIOS and r.data for anything
// else.
std::string renderText(const InfoReport& r) {
    std::string out;
    if (r.kind == InfoKind::bios)
        biosText(r, out);
    else
        dataText(r, out);
    return out;
}

// Owns the outer object: it writes "file" and "kind", lets one of the two writers add the rest,
// then closes it. Both writers must return with only this object open, or the endObject below
// would close the wrong level.
std::string renderJson(const InfoReport& r) {
    tools::JsonWriter j;
    j.beginObject().key("file").value(r.name).key("kind").value(r.kind == InfoKind::bios ? "bios" : "data");
    if (r.kind == InfoKind::bios)
        biosJson(j, r);
    else
        dataJson(j, r);
    j.endObject();
    return j.text() + "\n";
}

}  // namespace kesta::info
