/*
 * Translates between the register bytes of a video parameter entry and a readable timing.
 * decodeModeTiming rebuilds the CRTC counters through countsOf, scales them to lines and derives
 * rates and picture size; the check and text functions work on that ModeTiming alone. In the other
 * direction timingEdits parses a typed timing, refuses what the registers cannot hold and lists
 * the bytes to change, leaving the entry itself untouched. Both directions share the masks, biases
 * and reaches below, so a change to one of these affects reading and writing alike.
 */
#include "bios/mode_timing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kesta {

namespace {

// Indexed by entry offset less kEntrySequencer, so the order must follow the entry's bytes
// exactly; both lookup functions below depend on it.
constexpr std::array<std::string_view, kParameterEntryBytes - kEntrySequencer> kRegisterNames = {
    "SR01", "SR02", "SR03", "SR04", "MISC", "CR00", "CR01", "CR02", "CR03", "CR04", "CR05", "CR06",
    "CR07", "CR08", "CR09", "CR0A", "CR0B", "CR0C", "CR0D", "CR0E", "CR0F", "CR10", "CR11", "CR12",
    "CR13", "CR14", "CR15", "CR16", "CR17", "CR18", "AR00", "AR01", "AR02", "AR03", "AR04", "AR05",
    "AR06", "AR07", "AR08", "AR09", "AR0A", "AR0B", "AR0C", "AR0D", "AR0E", "AR0F", "AR10", "AR11",
    "AR12", "AR13", "GR00", "GR01", "GR02", "GR03", "GR04", "GR05", "GR06", "GR07", "GR08"};

// SR01, the clocking mode.
constexpr std::uint8_t kEightDotCell = 0x01;
constexpr std::uint8_t kHalfDotClock = 0x08;
// MISC.
constexpr std::uint8_t kClockSelectMask = 0x0C;
constexpr int kClockSelectShift = 2;
constexpr std::uint8_t kHsyncNegative = 0x40;
constexpr std::uint8_t kVsyncNegative = 0x80;
// CR03, CR05: the blanking end's bits 4-0, and its bit 5 in CR05; the retrace end's bits 4-0.
constexpr std::uint8_t kBlankEndLowMask = 0x1F;
constexpr std::uint8_t kBlankEndBit5 = 0x80;
constexpr std::uint8_t kRetraceEndMask = 0x1F;
// CR07, the overflow: the ninth and tenth bits of the vertical counters.
constexpr std::uint8_t kVerticalTotal8 = 0x01;
constexpr std::uint8_t kDisplayEnd8 = 0x02;
constexpr std::uint8_t kRetraceStart8 = 0x04;
constexpr std::uint8_t kBlankStart8 = 0x08;
constexpr std::uint8_t kLineCompare8 = 0x10;
constexpr std::uint8_t kVerticalTotal9 = 0x20;
constexpr std::uint8_t kDisplayEnd9 = 0x40;
constexpr std::uint8_t kRetraceStart9 = 0x80;
// CR09, the maximum scan line.
constexpr std::uint8_t kDoubleScan = 0x80;
constexpr std::uint8_t kBlankStart9 = 0x20;
constexpr std::uint8_t kMaxScanLineMask = 0x1F;
// CR11: the vertical retrace end's four bits.
constexpr std::uint8_t kVerticalRetraceEndMask = 0x0F;
// CR17: the line counter counts every second horizontal retrace.
constexpr std::uint8_t kLineClockHalf = 0x04;
// CR17 bits 0 and 1: clear, the row scan counter's bits 0 and 1 take memory address bits 13
// and 14, so the scan lines of a row show different memory.
constexpr std::uint8_t kRowScanToAddress13Off = 0x01;
constexpr std::uint8_t kRowScanToAddress14Off = 0x02;
// AR10: 8-bit colour, a pixel of two dots. GR06: graphics (alphanumerics off).
constexpr std::uint8_t kEightBitColour = 0x40;
constexpr std::uint8_t kGraphicsMode = 0x01;

// The reach of the end fields: a span ends at the first count after its start whose low
// bits equal the field.
constexpr int kHorizontalBlankReach = 64;
// A reach is two to the power of the end field's width: 5 bits here, 6 for the horizontal blanking
// above, 8 and 4 for the vertical spans below.
constexpr int kHorizontalRetraceReach = 32;
constexpr int kVerticalBlankReach = 256;
constexpr int kVerticalRetraceReach = 16;
// The registers count the horizontal total less 5, the vertical total less 2, the display
// ends less 1.
constexpr int kHorizontalTotalBias = 5;
constexpr int kVerticalTotalBias = 2;
constexpr int kMaxHorizontalField = 0xFF;
constexpr int kMaxVerticalField = 0x3FF;

// What a monitor takes.
constexpr double kMinLineRateKHz = 24;
constexpr double kMaxLineRateKHz = 100;
constexpr double kMinRefreshHz = 40;
constexpr double kMaxRefreshHz = 150;
// How far a typed clock may lie from a standard one.
constexpr double kClockTolerance = 0.005;

// The entry offset of a CRTC register, given its index as in CR07 or CR11.
std::size_t crtc(int index) { return kEntryCrtc + static_cast<std::size_t>(index); }

// Recovers a full end count from its low bits. With start 84, field 0 and reach 32, the difference
// of -84 leaves a remainder of -20, which the added reach turns into 12 steps: the end is 96. The
// second remainder keeps positive differences below the reach. A field equal to the start's low
// bits means a full reach, as the match is sought only after the start.
TimingSpan spanOf(int start, int endField, int reach) {
    const int steps = ((endField - start) % reach + reach) % reach;
    return {start, start + (steps == 0 ? reach : steps)};
}

// The counters as the CRTC holds them, before CR17's halving of the line clock.
struct CrtcCounts {
    int hTotal = 0, hDisplay = 0;
    TimingSpan hBlank, hRetrace;
    int vTotal = 0, vDisplay = 0;
    TimingSpan vBlank, vRetrace;
    // The totals as stored, without their bias: a stored 0 would otherwise be hidden behind a
    // total of 5 characters or 2 lines.
    int hTotalField = 0, vTotalField = 0;
};

// Joins counters that are spread over several registers and removes their biases. With CR06 at BFh
// and CR07 at 1Fh, the vertical total field is BFh + 100h = 447 and the total 449 lines.
// timingEdits scatters the same bits again, so the two must agree on each mask.
CrtcCounts countsOf(ParameterEntryBytes e) {
    auto cr = [&](int i) { return static_cast<int>(e[crtc(i)]); };
    const int overflow = cr(7);
    auto bit = [](int value, int mask, int to) { return (value & mask) != 0 ? to : 0; };
    CrtcCounts c;
    c.hTotalField = cr(0);
    c.hTotal = cr(0) + kHorizontalTotalBias;
    c.hDisplay = cr(1) + 1;
    // The end of the horizontal blanking has six bits: five in CR03 and the sixth, worth 20h, in
    // the top bit of CR05.
    const int blankEnd = (cr(3) & kBlankEndLowMask) | bit(cr(5), kBlankEndBit5, 0x20);
    c.hBlank = spanOf(cr(2), blankEnd, kHorizontalBlankReach);
    c.hRetrace = spanOf(cr(4), cr(5) & kRetraceEndMask, kHorizontalRetraceReach);
    c.vTotalField = cr(6) | bit(overflow, kVerticalTotal8, 0x100) | bit(overflow, kVerticalTotal9, 0x200);
    c.vTotal = c.vTotalField + kVerticalTotalBias;
    c.vDisplay = (cr(0x12) | bit(overflow, kDisplayEnd8, 0x100) | bit(overflow, kDisplayEnd9, 0x200)) + 1;
    const int retraceStart =
        cr(0x10) | bit(overflow, kRetraceStart8, 0x100) | bit(overflow, kRetraceStart9, 0x200);
    c.vRetrace = spanOf(retraceStart, cr(0x11) & kVerticalRetraceEndMask, kVerticalRetraceReach);
    // The tenth bit of the blanking start comes from CR09, not from the overflow register as for
    // the other vertical counters.
    const int blankStart = cr(0x15) | bit(overflow, kBlankStart8, 0x100) | bit(cr(9), kBlankStart9, 0x200);
    c.vBlank = spanOf(blankStart, cr(0x16), kVerticalBlankReach);
    return c;
}

// Takes 0 or 1 only. Any other value would give the 28 MHz clock, so callers first make sure that
// the select is below 2.
double masterClock(int select) { return select == 0 ? kClock25 : kClock28; }

// A number with the decimals it needs, at most `decimals`: 25.175, 28.322, 30, 12.5875.
std::string number(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // Zeros are stripped only behind a decimal point, or a whole number such as 30 would become 3.
    // For 30.0000 the zeros go first and then the bare point.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

std::string fixed2(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

int ModeTiming::lineRepeat() const {
    // Double scanning shows each scan line twice, in text and in graphics alike.
    const int doubled = doubleScan ? 2 : 1;
    if (!graphics) return doubled;
    // In graphics, a row whose scan lines outnumber the different memory lines repeats them: 2
    // scan lines over 1 memory line give a repeat of 2, or 4 with double scan. In text the scan
    // lines of a row show successive lines of the glyph, so they are no repeats.
    return std::max(1, scanLinesPerRow / linesInRow) * doubled;
}

std::string megahertz(double clock) { return number(clock, 4); }

std::string_view entryRegisterName(std::size_t offset) {
    // Bytes before the sequencer registers, such as the character height, have no register name
    // and give an empty view, as does an offset past the entry.
    if (offset < kEntrySequencer || offset >= static_cast<std::size_t>(kParameterEntryBytes)) return {};
    return kRegisterNames[offset - kEntrySequencer];
}

// The inverse of entryRegisterName. The match is exact, upper case included; an unknown name gives
// -1, which must be tested before the result serves as an offset.
int entryRegisterOffset(std::string_view name) {
    for (std::size_t i = 0; i < kRegisterNames.size(); ++i)
        if (kRegisterNames[i] == name) return static_cast<int>(i + kEntrySequencer);
    return -1;
}

// Reads the cell and row layout first, then the counters, the clock and its rates, and last the
// picture size, which needs lineRepeat and so the row fields set before it. The extended flag is
// the caller's and is only stored here; it does not change the decoding.
ModeTiming decodeModeTiming(ParameterEntryBytes e, bool extended) {
    ModeTiming t;
    t.extended = extended;
    t.unused = std::all_of(e.begin(), e.end(), [](std::uint8_t b) { return b == 0; });
    // An entry of zeros returns early with its other fields at their defaults, so users of a
    // ModeTiming test unused before they read the rest.
    if (t.unused) return t;
    const std::uint8_t sr1 = e[kEntrySequencer];
    const std::uint8_t misc = e[kEntryMisc];
    t.graphics = (e[kEntryGraphics + 6] & kGraphicsMode) != 0;
    t.cellWidth = (sr1 & kEightDotCell) != 0 ? 8 : 9;
    t.charHeight = e[kEntryCharHeight];
    // The register holds the row's scan lines less 1, so the result lies between 1 and 32.
    t.scanLinesPerRow = (e[crtc(9)] & kMaxScanLineMask) + 1;
    t.doubleScan = (e[crtc(9)] & kDoubleScan) != 0;
    t.lineClockHalved = (e[crtc(0x17)] & kLineClockHalf) != 0;
    t.pixelTwoDots = (e[kEntryAttribute + 0x10] & kEightBitColour) != 0;
    const std::uint8_t modeControl = e[crtc(0x17)];
    // Each clear bit doubles the number of scan lines with memory of their own: both set give 1,
    // one clear 2, both clear 4. The row's height caps it, since a row of 1 scan line cannot show
    // 2. The result is at least 1, which keeps the division in lineRepeat valid.
    t.linesInRow = std::min(t.scanLinesPerRow, ((modeControl & kRowScanToAddress13Off) != 0 ? 1 : 2) *
                                                   ((modeControl & kRowScanToAddress14Off) != 0 ? 1 : 2));

    const CrtcCounts c = countsOf(e);
    t.horizontalTotalField = c.hTotalField;
    t.verticalTotalField = c.vTotalField;
    t.horizontalTotal = c.hTotal;
    t.horizontalDisplay = c.hDisplay;
    t.horizontalBlank = c.hBlank;
    t.horizontalRetrace = c.hRetrace;
    // With the line clock halved one vertical count lasts two scan lines, so totals, display end
    // and spans are all doubled. A display count of 200 becomes 400 lines.
    const int lines = t.lineClockHalved ? 2 : 1;
    auto scaled = [&](TimingSpan s) { return TimingSpan {s.start * lines, s.end * lines}; };
    t.verticalTotal = c.vTotal * lines;
    t.verticalDisplay = c.vDisplay * lines;
    t.verticalBlank = scaled(c.vBlank);
    t.verticalRetrace = scaled(c.vRetrace);

    t.clockSelect = (misc & kClockSelectMask) >> kClockSelectShift;
    t.clockHalved = (sr1 & kHalfDotClock) != 0;
    // Selects 2 and 3 name clocks whose frequency the entry does not tell. The clock and the rates
    // then keep their defaults and must not be read as results.
    t.clockKnown = t.clockSelect < 2;
    t.hsyncNegative = (misc & kHsyncNegative) != 0;
    t.vsyncNegative = (misc & kVsyncNegative) != 0;
    if (t.clockKnown) {
        // The rates follow from the dot clock by division. At 25.175 MHz, 800 dots per line give
        // 31.47 kHz, and 449 lines give 70.09 Hz.
        t.dotClockMHz = masterClock(t.clockSelect) / (t.clockHalved ? 2 : 1);
        t.lineRateKHz = t.dotClockMHz * 1000.0 / t.horizontalTotalDots();
        if (t.verticalTotal > 0) t.refreshHz = t.lineRateKHz * 1000.0 / t.verticalTotal;
    }

    // The picture in pixels rather than dots and scan lines: 640 dots at two dots a pixel make
    // 320, and 400 lines with a repeat of 2 make 200.
    t.activeWidth = t.horizontalDisplayDots() / (t.pixelTwoDots ? 2 : 1);
    t.activeHeight = t.verticalDisplay / t.lineRepeat();

    if (t.clockKnown) {
        // The standard timings count dots of the undivided clock. A halved clock makes each dot
        // last twice as long, so 400 dots of the entry compare as 800.
        const int halving = t.clockHalved ? 2 : 1;
        for (const StandardTiming& s : StandardTimings) {
            // The clocks are compared as doubles for exact equality, so a table row matches only
            // if it holds the very value that masterClock returns.
            if (s.clockMHz == masterClock(t.clockSelect) && s.totalDots == t.horizontalTotalDots() * halving &&
                s.totalLines == t.verticalTotal && s.activeDots == t.horizontalDisplayDots() * halving &&
                s.activeLines == t.verticalDisplay && s.hsyncNegative == t.hsyncNegative &&
                s.vsyncNegative == t.vsyncNegative) {
                // Points into the StandardTimings table and is not owned. The first matching row
                // wins, so the table's order matters if two rows are alike.
                t.standard = &s;
                break;
            }
        }
    }
    return t;
}

// Gathers the problems instead of stopping at the first, each under the register to look at. An
// unused or extended entry gives an empty list, which there means not checked. Vertical values are
// in scan lines, after any doubling for CR17.
std::vector<TimingProblem> checkModeTiming(const ModeTiming& t) {
    std::vector<TimingProblem> out;
    if (t.unused || t.extended) return out;
    auto add = [&](std::string_view reg, std::string text) { out.push_back({reg, std::move(text)}); };
    auto n = [](int v) { return std::to_string(v); };

    // Tests the stored field, because the decoded total has the bias added and is never 0.
    if (t.horizontalTotalField == 0) add("CR00", "the horizontal total is zero: no picture");
    if (t.verticalTotalField == 0) add("CR06", "the vertical total is zero: no picture");
    // A display end equal to the total is accepted, as it is a count of characters. The starts
    // below are positions, and the counter runs from 0 to the total less 1, so a start equal to
    // the total is already out of reach.
    if (t.horizontalDisplay > t.horizontalTotal)
        add("CR01", "the display ends at character " + n(t.horizontalDisplay) + ", after the horizontal total of " +
                        n(t.horizontalTotal) + ": no picture");
    if (t.horizontalBlank.start >= t.horizontalTotal)
        add("CR02", "the horizontal blanking starts at character " + n(t.horizontalBlank.start) +
                        ", after the total of " + n(t.horizontalTotal) + ": it never starts");
    if (t.horizontalRetrace.start >= t.horizontalTotal)
        add("CR04", "the horizontal retrace starts at character " + n(t.horizontalRetrace.start) +
                        ", after the total of " + n(t.horizontalTotal) + ": no picture");
    if (t.verticalDisplay > t.verticalTotal)
        add("CR12", "the display ends at line " + n(t.verticalDisplay) + ", after the vertical total of " +
                        n(t.verticalTotal) + ": no picture");
    if (t.verticalBlank.start >= t.verticalTotal)
        add("CR15", "the vertical blanking starts at line " + n(t.verticalBlank.start) + ", after the total of " +
                        n(t.verticalTotal) + ": it never starts");
    if (t.verticalRetrace.start >= t.verticalTotal)
        add("CR10", "the vertical retrace starts at line " + n(t.verticalRetrace.start) + ", after the total of " +
                        n(t.verticalTotal) + ": no picture");
    if (t.clockKnown) {
        // Both limits themselves are accepted. The refresh rate is tested only when the line rate
        // passes, so one wrong horizontal total is not reported a second time as a bad refresh
        // rate. The texts repeat the limits as words and must change along with the constants.
        if (t.lineRateKHz < kMinLineRateKHz || t.lineRateKHz > kMaxLineRateKHz)
            add("CR00", "the line rate of " + fixed2(t.lineRateKHz) + " kHz lies outside 24 to 100 kHz: no picture");
        else if (t.refreshHz < kMinRefreshHz || t.refreshHz > kMaxRefreshHz)
            add("CR06", "the refresh rate of " + fixed2(t.refreshHz) + " Hz lies outside 40 to 150 Hz: no picture");
    }
    return out;
}

std::string timingSummary(const ModeTiming& t) {
    if (t.unused) return "unused";
    if (!t.clockKnown) return "extended clock";
    return fixed2(t.refreshHz) + " Hz";
}

std::string timingLine(const ModeTiming& t) {
    if (t.unused) return "unused";
    // The dot area is given in dots of the undivided clock: 40 cells of 8 dots at half clock
    // appear as 640. The clock shown after it is the halved one.
    const int halving = t.clockHalved ? 2 : 1;
    std::string s = std::to_string(t.activeWidth) + "x" + std::to_string(t.activeHeight) + " on " +
                    std::to_string(t.horizontalDisplayDots() * halving) + "x" + std::to_string(t.verticalDisplay) +
                    " dots, ";
    if (t.clockKnown)
        s += number(t.dotClockMHz, 4) + " MHz, " + fixed2(t.lineRateKHz) + " kHz, " + fixed2(t.refreshHz) + " Hz";
    else
        s += "extended clock " + std::to_string(t.clockSelect);
    s += t.hsyncNegative ? ", -hsync" : ", +hsync";
    s += t.vsyncNegative ? " -vsync" : " +vsync";
    return s;
}

std::vector<TimingFact> timingFacts(const ModeTiming& t) {
    std::vector<TimingFact> f;
    if (t.unused) return f;
    // Turns a span into text in the unit that the scale selects: the cell width takes characters
    // to dots, 1 leaves lines as they are.
    auto span = [](TimingSpan s, int scale) {
        return std::to_string(s.start * scale) + " to " + std::to_string(s.end * scale);
    };
    // Used for the area only. The horizontal total, blanking and retrace below stay in the entry's
    // own dots, so these three compare with one another but not with the area when the clock is
    // halved.
    const int halving = t.clockHalved ? 2 : 1;
    f.push_back({"refresh", t.clockKnown ? fixed2(t.refreshHz) + " Hz" : "unknown"});
    f.push_back({"line rate", t.clockKnown ? fixed2(t.lineRateKHz) + " kHz" : "unknown"});
    // Without a known clock the select number takes the frequency's place, so the list has the
    // same facts in the same order for each entry in use.
    f.push_back({"dot clock", t.clockKnown ? megahertz(t.dotClockMHz) + " MHz" : "extended clock " + std::to_string(t.clockSelect)});
    f.push_back({"kind", t.graphics ? "graphics" : "text"});
    f.push_back({"cell", std::to_string(t.cellWidth) + "x" + std::to_string(t.charHeight)});
    f.push_back({"area", std::to_string(t.activeWidth) + "x" + std::to_string(t.activeHeight) + " on " +
                             std::to_string(t.horizontalDisplayDots() * halving) + "x" +
                             std::to_string(t.verticalDisplay) + " dots"});
    f.push_back({"polarities", std::string(t.hsyncNegative ? "-hsync" : "+hsync") + (t.vsyncNegative ? " -vsync" : " +vsync")});
    f.push_back({"horizontal total", std::to_string(t.horizontalTotalDots()) + " dots"});
    f.push_back({"horizontal blanking", span(t.horizontalBlank, t.cellWidth)});
    f.push_back({"horizontal retrace", span(t.horizontalRetrace, t.cellWidth)});
    f.push_back({"vertical total", std::to_string(t.verticalTotal) + " lines"});
    f.push_back({"vertical blanking", span(t.verticalBlank, 1)});
    f.push_back({"vertical retrace", span(t.verticalRetrace, 1)});
    return f;
}

namespace {

struct Modeline {
    double clock = 0;
    // As typed, in dots and lines; timingEdits converts them to characters and, where the entry
    // needs it, to pairs of lines.
    std::array<int, 8> v {};  // hdisp hsyncstart hsyncend htotal vdisp vsyncstart vsyncend vtotal
    // Empty when the text does not give that polarity, in which case the entry keeps its own.
    std::optional<bool> hsyncNegative, vsyncNegative;
};

// Compares without regard to the case of a. Only a is lowered, so b must be given in lower case.
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// A clock typed as digits with at most one decimal point, above 0 and up to 1000 MHz.
bool parseMegahertz(std::string_view text, double& clock) {
    constexpr double kMaxClock = 1000;
    constexpr std::size_t kMaxDigits = 12;
    double value = 0, scale = 1;
    bool point = false, digits = false;
    // The limit counts characters, the decimal point included, and bounds the value before the
    // range test below.
    if (text.empty() || text.size() > kMaxDigits) return false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (point) {
                // Each digit behind the point weighs a tenth of the one before: 25.175 is summed
                // as 25 + 0.1 + 0.07 + 0.005.
                scale /= 10;
                value += (c - '0') * scale;
            } else {
                value = value * 10 + (c - '0');
            }
        } else {
            return false;
        }
    }
    // A lone point has no digit and is refused here. The result is stored only on success, so a
    // refused text leaves the caller's clock as it was.
    if (!digits || !(value > 0) || value > kMaxClock) return false;
    clock = value;
    return true;
}

constexpr std::string_view kModelineForm =
    "a timing is the pixel clock in MHz and eight numbers (display end, sync start, sync end and "
    "total, horizontal then vertical), then +hsync or -hsync and +vsync or -vsync";

// Returns an empty string on success, else the reason for the refusal; the Modeline may then be
// partly filled and must not be used.
std::string parseModeline(std::string_view text, Modeline& m) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') ++i;
        // Separators at the end of the text produce an empty word, which is not kept.
        if (i > start) words.push_back(text.substr(start, i - start));
        // Eleven words are the most that a timing can have: the clock, eight numbers and two
        // polarities. Stopping here also bounds the list for a long text.
        if (words.size() > 11) return std::string(kModelineForm);
    }
    if (words.size() < 9) return std::string(kModelineForm);
    if (!parseMegahertz(words[0], m.clock))
        return "the pixel clock \"" + std::string(words[0]) + "\" is not a number of MHz";
    for (std::size_t k = 0; k < 8; ++k) {
        const std::string_view w = words[k + 1];
        int value = 0;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), value);
        // from_chars stops at the first character that is no digit, so the end pointer is tested
        // too: 640x would otherwise pass as 640. The upper limit keeps later arithmetic far from
        // overflow.
        if (r.ec != std::errc() || r.ptr != w.data() + w.size() || value < 0 || value > 100000)
            return "\"" + std::string(w) + "\" is not a count of dots or lines; " + std::string(kModelineForm);
        m.v[k] = value;
    }
    // The polarities may come in either order or be left out. If one is given twice, the last word
    // counts.
    for (std::size_t k = 9; k < words.size(); ++k) {
        const std::string_view w = words[k];
        if (sameWord(w, "+hsync"))
            m.hsyncNegative = false;
        else if (sameWord(w, "-hsync"))
            m.hsyncNegative = true;
        else if (sameWord(w, "+vsync"))
            m.vsyncNegative = false;
        else if (sameWord(w, "-vsync"))
            m.vsyncNegative = true;
        else
            return "\"" + std::string(w) + "\" is not +hsync, -hsync, +vsync or -vsync";
    }
    return {};
}

// Blanking that keeps the entry's borders (start less display end, total less end) where
// the new timing leaves room around its retrace, else spans from display end to the last
// count of the total.
TimingSpan newBlank(TimingSpan oldBlank, int oldDisplay, int oldTotal, int display, int total, TimingSpan retrace,
                    int reach) {
    // The old borders in counts; a negative one means that the old blanking overlapped the display
    // or ran past the total, and it is not carried over.
    const int before = oldBlank.start - oldDisplay;
    const int after = oldTotal - oldBlank.end;
    const TimingSpan kept {display + before, total - after};
    // With an old display of 80, total of 100 and blanking from 80 to 98, the borders are 0 and 2;
    // a new display of 90 and total of 112 then give 90 to 110. That is kept only if the retrace
    // lies inside it and its length stays below the reach, beyond which the end field would be
    // ambiguous.
    if (before >= 0 && after >= 0 && kept.start <= retrace.start && retrace.end <= kept.end &&
        kept.end - kept.start < reach && kept.end <= total)
        return kept;
    // The length is capped at one count less than the reach, because the end field holds only the
    // low bits: display 80 and total 100 give 80 to 99.
    return {display, std::min(total - 1, display + reach - 1)};
}

}  // namespace

// Each test returns at once with a refusal and no changes, so a caller looks at the refusal first.
// Clock, cell width and line counting are taken from the entry, not from the text: the same timing
// may suit one entry and be refused for another.
TimingEdit timingEdits(ParameterEntryBytes e, std::string_view modeline) {
    TimingEdit edit;
    Modeline m;
    if (std::string why = parseModeline(modeline, m); !why.empty()) {
        edit.refusal = std::move(why);
        return edit;
    }
    const std::uint8_t sr1 = e[kEntrySequencer];
    const bool halved = (sr1 & kHalfDotClock) != 0;
    const int cell = (sr1 & kEightDotCell) != 0 ? 8 : 9;
    const bool lineHalf = (e[crtc(0x17)] & kLineClockHalf) != 0;

    int select = -1;
    for (int s = 0; s < 2; ++s) {
        const double clock = masterClock(s) / (halved ? 2 : 1);
        // A typed clock only selects a standard one and is not stored itself. Half a percent of
        // 25.175 MHz is about 0.126, so 25.2 selects that clock, and the real rates follow from
        // 25.175.
        if (std::fabs(m.clock - clock) <= clock * kClockTolerance) select = s;
    }
    if (select < 0) {
        const double d = halved ? 2 : 1;
        edit.refusal = "the pixel clock of " + number(m.clock, 4) + " MHz is none of the standard clocks " +
                       number(kClock25 / d, 4) + " MHz and " + number(kClock28 / d, 4) + " MHz within 0.5 %" +
                       (halved ? " (this entry halves the clock: SR01 bit 3)" : "");
        return edit;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        // The registers count whole characters, so a remainder cannot be stored: 720 dots are 80
        // cells of 9, while 640 leaves 1 over and is refused.
        if (m.v[k] % cell != 0) {
            edit.refusal = "the horizontal values must be multiples of this entry's " + std::to_string(cell) +
                           "-dot character cell: " + std::to_string(m.v[k]) + " is not";
            return edit;
        }
    }
    const int hd = m.v[0] / cell, hss = m.v[1] / cell, hse = m.v[2] / cell, ht = m.v[3] / cell;
    std::array<int, 4> vert {m.v[4], m.v[5], m.v[6], m.v[7]};
    // Brings the lines to the unit of the entry's counters, the reverse of the doubling in
    // decodeModeTiming: 400 lines become a count of 200. All vertical limits below apply to these
    // halved counts.
    if (lineHalf) {
        for (int& v : vert) {
            if (v % 2 != 0) {
                edit.refusal = "this entry counts lines in pairs (CR17 bit 2): the vertical values must be even, " +
                               std::to_string(v) + " is not";
                return edit;
            }
            v /= 2;
        }
    }
    const int vd = vert[0], vss = vert[1], vse = vert[2], vt = vert[3];
    // A sync may start right at the display end and may end right at the total, but it must last
    // at least one count. The test runs on characters and line counts, after the conversion.
    if (!(hd > 0 && hd <= hss && hss < hse && hse <= ht) || !(vd > 0 && vd <= vss && vss < vse && vse <= vt)) {
        edit.refusal = "the values must rise: display end, then sync start, sync end and total, each after the one "
                       "before";
        return edit;
    }
    // The field is 8 bits wide, so the total lies between 6 and 260 characters, or 48 and 2080
    // dots with a cell of 8. The lower limit keeps the stored field above 0, which checkModeTiming
    // reports as no picture.
    if (ht - kHorizontalTotalBias > kMaxHorizontalField || ht < kHorizontalTotalBias + 1) {
        edit.refusal = "the horizontal total of " + std::to_string(m.v[3]) + " dots lies outside the " +
                       std::to_string((kHorizontalTotalBias + 1) * cell) + " to " +
                       std::to_string((kMaxHorizontalField + kHorizontalTotalBias) * cell) +
                       " that the registers hold with this cell";
        return edit;
    }
    // The end fields keep 5 and 4 low bits, so a longer sync would be read back shortened: 33
    // characters would decode as 1.
    if (hse - hss >= kHorizontalRetraceReach || vse - vss >= kVerticalRetraceReach) {
        edit.refusal = "the sync is longer than the registers hold: at most " +
                       std::to_string(kHorizontalRetraceReach - 1) + " characters and " +
                       std::to_string(kVerticalRetraceReach - 1) + " lines";
        return edit;
    }
    // Ten bits and the bias of 2 allow at most 1025 counts. The message quotes the total as typed,
    // before any halving.
    if (vt - kVerticalTotalBias > kMaxVerticalField) {
        edit.refusal = "the vertical total of " + std::to_string(m.v[7]) + " lines is more than the registers hold";
        return edit;
    }

    // Uses the raw counters instead of a ModeTiming, because vd and vt are already in counter
    // units; scaled lines would distort the borders.
    const CrtcCounts old = countsOf(e);
    const TimingSpan hb = newBlank(old.hBlank, old.hDisplay, old.hTotal, hd, ht, {hss, hse}, kHorizontalBlankReach);
    const TimingSpan vb = newBlank(old.vBlank, old.vDisplay, old.vTotal, vd, vt, {vss, vse}, kVerticalBlankReach);
    if (hb.start > kMaxHorizontalField || vb.start > kMaxVerticalField) {
        edit.refusal = "the blanking starts beyond what the registers hold";
        return edit;
    }

    // Works on a copy, so that the original bytes stay at hand for the comparison at the end.
    std::array<std::uint8_t, kParameterEntryBytes> n {};
    std::copy(e.begin(), e.end(), n.begin());
    // Narrows to one byte, so higher bits must be placed in other registers by the caller. Where a
    // register also holds unrelated bits, its old value is masked in: CR03 keeps bits 7-5, CR05
    // bits 6-5, CR07 the line compare bit, CR09 all but bit 5 and CR11 its upper four bits.
    auto set = [&](int index, int value) { n[crtc(index)] = static_cast<std::uint8_t>(value); };
    // Moves one bit of a counter to its place in an overflow register: the mask if the bit is set,
    // else 0.
    auto bitOf = [](int value, int bit, int mask) { return ((value >> bit) & 1) != 0 ? mask : 0; };
    // The stored values, less their biases. A total of 525 is stored as 523 or 20Bh: 0Bh goes to
    // CR06, bit 9 sets 20h in CR07, and bit 8 is clear.
    const int vtField = vt - kVerticalTotalBias;
    const int vdField = vd - 1;
    set(0, ht - kHorizontalTotalBias);
    set(1, hd - 1);
    set(2, hb.start);
    set(3, (n[crtc(3)] & ~kBlankEndLowMask) | (hb.end & kBlankEndLowMask));
    set(4, hss);
    set(5, (n[crtc(5)] & ~(kBlankEndBit5 | kRetraceEndMask)) | bitOf(hb.end, 5, kBlankEndBit5) |
               (hse & kRetraceEndMask));
    set(6, vtField & 0xFF);
    set(7, (n[crtc(7)] & kLineCompare8) | bitOf(vtField, 8, kVerticalTotal8) | bitOf(vdField, 8, kDisplayEnd8) |
               bitOf(vss, 8, kRetraceStart8) | bitOf(vb.start, 8, kBlankStart8) |
               bitOf(vtField, 9, kVerticalTotal9) | bitOf(vdField, 9, kDisplayEnd9) |
               bitOf(vss, 9, kRetraceStart9));
    set(9, (n[crtc(9)] & ~kBlankStart9) | bitOf(vb.start, 9, kBlankStart9));
    set(0x10, vss & 0xFF);
    set(0x11, (n[crtc(0x11)] & ~kVerticalRetraceEndMask) | (vse & kVerticalRetraceEndMask));
    set(0x12, vdField & 0xFF);
    set(0x15, vb.start & 0xFF);
    set(0x16, vb.end & 0xFF);
    std::uint8_t misc = n[kEntryMisc];
    // Only the clock select is always rewritten. The polarity bits change only when the text named
    // them, and the remaining bits of MISC stay as they are.
    misc = static_cast<std::uint8_t>((misc & ~kClockSelectMask) | (select << kClockSelectShift));
    if (m.hsyncNegative) misc = static_cast<std::uint8_t>((misc & ~kHsyncNegative) | (*m.hsyncNegative ? kHsyncNegative : 0));
    if (m.vsyncNegative) misc = static_cast<std::uint8_t>((misc & ~kVsyncNegative) | (*m.vsyncNegative ? kVsyncNegative : 0));
    n[kEntryMisc] = misc;

    // Lists only bytes that really differ, so a timing equal to the entry's own can give an empty
    // list without a refusal. The bytes before the sequencer registers are not touched above, so
    // the comparison starts behind them.
    for (std::size_t i = kEntrySequencer; i < n.size(); ++i)
        if (n[i] != e[i]) edit.changes.push_back({entryRegisterName(i), i, n[i]});
    return edit;
}

}  // namespace kesta
