// The timing of a video mode as the standard VGA registers of its 64-byte
// parameter entry set it up: the character cell, the active area, the
// horizontal and vertical totals, blanking and retrace, the dot clock and the
// rates it gives, and the standard timing it matches. Also the checks of a
// timing that no monitor can show, and the register changes that a timing
// typed as an X11 modeline makes.
//
// Only the standard registers take part: a chip's own registers (high bits,
// further clocks) are described by no public reference, so an extended mode's
// timing is decoded from its standard registers alone and marked as such.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bios/catalogue.h"

namespace kesta {

// The 64 bytes of one parameter table entry.
using ParameterEntryBytes = std::span<const std::uint8_t, kParameterEntryBytes>;

// Where the register groups lie in an entry.
inline constexpr std::size_t kEntryColumns = 0;
inline constexpr std::size_t kEntryRows = 1;
inline constexpr std::size_t kEntryCharHeight = 2;
inline constexpr std::size_t kEntryPageSize = 3;
inline constexpr std::size_t kEntrySequencer = 5;  // SR01 .. SR04
inline constexpr std::size_t kEntryMisc = 9;
inline constexpr std::size_t kEntryCrtc = 10;       // CR00 .. CR18
inline constexpr std::size_t kEntryAttribute = 35;  // AR00 .. AR13
inline constexpr std::size_t kEntryGraphics = 55;   // GR00 .. GR08

// The two clocks of every VGA, in MHz, chosen by clock select 0 and 1.
inline constexpr double kClock25 = 25.175;
inline constexpr double kClock28 = 28.322;

// A timing that the VGA references list, matched by clock, totals, active area and
// sync polarities (dots on the wire, before any halving of the clock).
struct StandardTiming {
    std::string_view name;  // "640x480 at 59.94 Hz"
    double clockMHz;
    int activeDots;
    int activeLines;
    int totalDots;
    int totalLines;
    bool hsyncNegative;
    bool vsyncNegative;
};

inline constexpr std::array<StandardTiming, 5> StandardTimings = {{
    {"640x480 at 59.94 Hz", kClock25, 640, 480, 800, 525, true, true},
    {"720x400 at 70.09 Hz", kClock28, 720, 400, 900, 449, true, false},
    {"640x400 at 70.09 Hz", kClock25, 640, 400, 800, 449, true, false},
    {"720x350 at 70.09 Hz", kClock28, 720, 350, 900, 449, false, true},
    {"640x350 at 70.09 Hz", kClock25, 640, 350, 800, 449, false, true},
}};

// One span of a line or a frame: where it starts and where it ends (the
// first character clock or scan line after it).
struct TimingSpan {
    int start = 0;
    int end = 0;
};

struct ModeTiming {
    bool unused = false;    // all 64 bytes zero: no timing
    bool extended = false;  // an extended mode: the chip's own registers also take part
    bool graphics = false;  // GR06 bit 0
    int cellWidth = 8;      // dots of a character clock (SR01 bit 0)
    int charHeight = 0;     // CHAR_HEIGHT
    int scanLinesPerRow = 1;  // CR09's maximum scan line plus one
    bool doubleScan = false;  // CR09 bit 7
    bool lineClockHalved = false;  // CR17 bit 2: the line counter counts every second line
    bool pixelTwoDots = false;     // AR10 bit 6: a 256-colour pixel is two dots
    // The different picture lines within a row of scan lines: 1, or 2 and 4 where CR17 bits 0
    // and 1 put the row scan counter's bits on memory address lines 13 and 14 (CGA and
    // Hercules memory layouts).
    int linesInRow = 1;

    // In character clocks: total, display end, blanking and retrace.
    int horizontalTotal = 0;
    int horizontalDisplay = 0;
    TimingSpan horizontalBlank;
    TimingSpan horizontalRetrace;
    // In scan lines.
    int verticalTotal = 0;
    int verticalDisplay = 0;
    TimingSpan verticalBlank;
    TimingSpan verticalRetrace;
    // The register fields of the totals (CR00, the vertical total's 10 bits).
    int horizontalTotalField = 0;
    int verticalTotalField = 0;

    int clockSelect = 0;       // MISC bits 3-2
    bool clockHalved = false;  // SR01 bit 3
    bool clockKnown = false;   // clock select 0 or 1
    double dotClockMHz = 0;    // after the halving; 0 for an extended clock
    double lineRateKHz = 0;
    double refreshHz = 0;
    bool hsyncNegative = false;  // MISC bit 6
    bool vsyncNegative = false;  // MISC bit 7

    int activeWidth = 0;   // pixels of a picture line
    int activeHeight = 0;  // picture lines
    const StandardTiming* standard = nullptr;

    [[nodiscard]] int horizontalTotalDots() const { return horizontalTotal * cellWidth; }
    [[nodiscard]] int horizontalDisplayDots() const { return horizontalDisplay * cellWidth; }
    // Each picture line is shown on this many scan lines.
    [[nodiscard]] int lineRepeat() const;
};

// The timing of one entry; `extended` marks an extended mode's entry.
[[nodiscard]] ModeTiming decodeModeTiming(ParameterEntryBytes entry, bool extended);

// A timing that cannot work: the register its line is best shown at, and why.
struct TimingProblem {
    std::string_view registerName;  // "CR10"
    std::string text;               // "the vertical retrace starts at line 530, after the total of 525: no picture"
};
// The problems of a standard mode's timing; none for an unused entry or an extended mode.
[[nodiscard]] std::vector<TimingProblem> checkModeTiming(const ModeTiming& timing);

// A clock in MHz with the decimals it needs: "25.175", "12.5875", "30".
[[nodiscard]] std::string megahertz(double clock);

// The timing in a few words: "59.94 Hz", "extended clock", "unused".
[[nodiscard]] std::string timingSummary(const ModeTiming& timing);
// "640x480 on 640x480 dots, 25.175 MHz, 31.47 kHz, 59.94 Hz, -hsync -vsync"
[[nodiscard]] std::string timingLine(const ModeTiming& timing);

// The timing as named facts, for showing what of it changed: ("refresh", "59.94 Hz"),
// ("vertical retrace", "490 to 492"), ... in a fixed order; none for an unused entry.
struct TimingFact {
    std::string_view name;
    std::string text;
};
[[nodiscard]] std::vector<TimingFact> timingFacts(const ModeTiming& timing);

// One register byte that a typed timing changes.
struct RegisterChange {
    std::string_view registerName;  // "CR06", "MISC"
    std::size_t entryOffset = 0;    // its byte in the entry
    std::uint8_t value = 0;
    bool operator==(const RegisterChange&) const = default;
};

struct TimingEdit {
    std::vector<RegisterChange> changes;  // only the bytes that change, in entry order
    std::string refusal;                  // empty when the timing can be set
    [[nodiscard]] bool refused() const { return !refusal.empty(); }
};

// The register changes that give an entry the timing of an X11 modeline's numbers:
// "25.175 640 656 752 800 480 490 492 525 -hsync -vsync". The clock must be a standard
// clock (halved where the entry halves it) within 0.5 %, the horizontal values multiples of
// the entry's cell width. The blanking keeps the entry's borders where there is room, else
// spans display end to total; every other bit of every register keeps its value. A polarity
// not given keeps the entry's.
[[nodiscard]] TimingEdit timingEdits(ParameterEntryBytes entry, std::string_view modeline);

// The name of the register at byte `offset` of an entry (SR01, MISC, CR0A, ...), or empty
// for the bytes before the registers.
[[nodiscard]] std::string_view entryRegisterName(std::size_t offset);
// The entry byte of a register named as the data file names it, or -1.
[[nodiscard]] int entryRegisterOffset(std::string_view name);

}  // namespace kesta
