// The timing decoder, its checks, the typed timing and the register explanations, against
// the register values that the VGA references list for modes 3+, 12h and 13h.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "bios/mode_timing.h"
#include "bios/vga_registers.h"

namespace kesta {
namespace {

using Entry = std::array<std::uint8_t, kParameterEntryBytes>;

// The registers of a parameter entry that these tests vary. `cr` is indexed by register number, so
// cr[7] is CR07, but `sr` begins at SR01, so sr[0] is SR01.
struct Registers {
    std::uint8_t columns, rows, charHeight;
    std::array<std::uint8_t, 4> sr;
    std::uint8_t misc;
    std::array<std::uint8_t, 25> cr;
    std::uint8_t ar10;
    std::uint8_t gr05, gr06;
};

// Puts each value at its offset in an entry that starts zeroed, so the registers that `Registers`
// does not carry, such as the palette, stay 0.
Entry entryOf(const Registers& r) {
    Entry e {};
    e[kEntryColumns] = r.columns;
    e[kEntryRows] = r.rows;
    e[kEntryCharHeight] = r.charHeight;
    for (std::size_t i = 0; i < 4; ++i) e[kEntrySequencer + i] = r.sr[i];
    e[kEntryMisc] = r.misc;
    for (std::size_t i = 0; i < 25; ++i) e[kEntryCrtc + i] = r.cr[i];
    e[kEntryAttribute + 0x10] = r.ar10;
    e[kEntryGraphics + 5] = r.gr05;
    e[kEntryGraphics + 6] = r.gr06;
    return e;
}

// The references' register values of the three modes.
const Registers kMode3Plus {0x50, 0x18, 0x10, {0x00, 0x03, 0x00, 0x02}, 0x67,
                            {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                             0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
                            0x0C, 0x10, 0x0E};
// The vertical values are spread over several registers. The total has its low byte 0Bh in CR06
// and bits 8 and 9 in bits 0 and 5 of CR07: 3Eh gives 0 and 1, so 20Bh = 523, and 2 more make 525
// lines. The retrace start is EAh in CR10 with bit 8 from bit 2 of CR07: 1EAh = 490.
const Registers kMode12 {0x50, 0x1D, 0x10, {0x01, 0x0F, 0x00, 0x06}, 0xE3,
                         {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
                         0x01, 0x00, 0x05};
// The low five bits of CR09 are 1, so each row takes two scan lines and the 400 displayed lines
// make 200 picture lines. Each pixel likewise takes two dots: 640 dots make 320 pixels.
const Registers kMode13 {0x28, 0x18, 0x08, {0x01, 0x0F, 0x00, 0x0E}, 0x63,
                         {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
                         0x41, 0x40, 0x05};

// What the decoder must give for one entry. `width` and `height` differ from `displayDots` and
// `displayLines` where pixels or rows are doubled, as in mode 13h.
struct Expected {
    const char* mode;
    const Registers* registers;
    bool graphics;
    int cellWidth;
    int width, height;              // pixels and picture lines
    int totalDots, displayDots;     // in dots of the dot clock
    int totalLines, displayLines;
    TimingSpan vBlank, vRetrace;
    double clock, lineKHz, refreshHz;
    bool hNeg, vNeg;
    const char* standard;
};

// The rates follow from the totals: 28.322 MHz / 900 dots = 31.469 kHz, and that / 449 lines =
// 70.087 Hz. The two flags are horizontal, then vertical polarity, from bits 6 and 7 of MISC: 67h
// has only bit 6 set, hence true, false. Mode 13h matches a 640x400 standard because the match
// goes by the dots sent, not by the pixels.
const Expected kExpected[] = {
    {"3+", &kMode3Plus, false, 9, 720, 400, 900, 720, 449, 400, {406, 441}, {412, 414}, 28.322, 31.469, 70.087,
     true, false, "720x400 at 70.09 Hz"},
    {"12", &kMode12, true, 8, 640, 480, 800, 640, 525, 480, {487, 516}, {490, 492}, 25.175, 31.469, 59.94,
     true, true, "640x480 at 59.94 Hz"},
    {"13", &kMode13, true, 8, 320, 200, 800, 640, 449, 400, {406, 441}, {412, 414}, 25.175, 31.469, 70.087,
     true, false, "640x400 at 70.09 Hz"},
};

// The second argument of decodeModeTiming marks an extended mode; it is false here, so
// checkModeTiming judges these timings in full, and its empty result means something.
TEST(ModeTiming, DecodesTheReferenceModes) {
    for (const Expected& x : kExpected) {
        SCOPED_TRACE(x.mode);
        const Entry e = entryOf(*x.registers);
        const ModeTiming t = decodeModeTiming(e, false);
        EXPECT_FALSE(t.unused);
        EXPECT_EQ(t.graphics, x.graphics);
        EXPECT_EQ(t.cellWidth, x.cellWidth);
        EXPECT_EQ(t.activeWidth, x.width);
        EXPECT_EQ(t.activeHeight, x.height);
        EXPECT_EQ(t.horizontalTotalDots(), x.totalDots);
        EXPECT_EQ(t.horizontalDisplayDots(), x.displayDots);
        EXPECT_EQ(t.verticalTotal, x.totalLines);
        EXPECT_EQ(t.verticalDisplay, x.displayLines);
        EXPECT_EQ(t.verticalBlank.start, x.vBlank.start);
        EXPECT_EQ(t.verticalBlank.end, x.vBlank.end);
        EXPECT_EQ(t.verticalRetrace.start, x.vRetrace.start);
        EXPECT_EQ(t.verticalRetrace.end, x.vRetrace.end);
        EXPECT_TRUE(t.clockKnown);
        EXPECT_DOUBLE_EQ(t.dotClockMHz, x.clock);
        // The expected rates are rounded to three decimals, so they are compared within a
        // tolerance, while the clock must be the exact constant.
        EXPECT_NEAR(t.lineRateKHz, x.lineKHz, 0.001);
        EXPECT_NEAR(t.refreshHz, x.refreshHz, 0.01);
        EXPECT_EQ(t.hsyncNegative, x.hNeg);
        EXPECT_EQ(t.vsyncNegative, x.vNeg);
        ASSERT_NE(t.standard, nullptr);
        EXPECT_EQ(t.standard->name, x.standard);
        EXPECT_TRUE(checkModeTiming(t).empty());
    }
    const ModeTiming m13 = decodeModeTiming(entryOf(kMode13), false);
    EXPECT_EQ(timingLine(m13), "320x200 on 640x400 dots, 25.175 MHz, 31.47 kHz, 70.09 Hz, -hsync +vsync");
    EXPECT_EQ(timingSummary(decodeModeTiming(entryOf(kMode12), false)), "59.94 Hz");
}

TEST(ModeTiming, HalvedClocksExtendedClocksAndUnusedEntries) {
    // Mode 0/1+: 40 columns of 9 dots at half of 28.322 MHz, the 720x400 timing on the wire.
    Registers r = kMode3Plus;
    // Bit 3 halves the dot clock; bit 0 stays clear, which keeps the 9-dot cells.
    r.sr[0] = 0x08;
    // 2Dh = 45, and 5 more make 50 characters or 450 dots. At 14.161 MHz that is again 31.469 kHz,
    // which is why the halved mode still matches the 720x400 standard.
    r.cr[0] = 0x2D;
    r.cr[1] = 0x27;
    ModeTiming t = decodeModeTiming(entryOf(r), false);
    EXPECT_DOUBLE_EQ(t.dotClockMHz, kClock28 / 2);
    EXPECT_EQ(t.activeWidth, 360);
    ASSERT_NE(t.standard, nullptr);
    EXPECT_EQ(t.standard->name, "720x400 at 70.09 Hz");
    // Clock select 2: a chip's clock, unknown; no rates, no match, no rate warning.
    r = kMode12;
    // Differs from mode 12h's E3h in bit 3 alone: bits 3-2 become 10b, clock select 2, and the
    // polarities stay the same.
    r.misc = 0xEB;
    t = decodeModeTiming(entryOf(r), false);
    EXPECT_FALSE(t.clockKnown);
    EXPECT_EQ(t.standard, nullptr);
    EXPECT_EQ(timingSummary(t), "extended clock");
    EXPECT_TRUE(checkModeTiming(t).empty());
    // Other polarities: same totals, no match.
    r = kMode12;
    r.misc = 0x23;
    EXPECT_EQ(decodeModeTiming(entryOf(r), false).standard, nullptr);
    // An entry of zeros counts as unused and draws no warning, unlike the zero vertical total in
    // an otherwise filled entry, which the next test expects to be reported.
    const Entry zero {};
    t = decodeModeTiming(zero, false);
    EXPECT_TRUE(t.unused);
    EXPECT_TRUE(checkModeTiming(t).empty());
    EXPECT_EQ(timingSummary(t), "unused");
}

TEST(ModeTiming, ChecksTimingsThatCannotWork) {
    // One spoilt register of mode 12h and the first problem it must raise. The defaults are mode
    // 12h's own CR07 and CR09; a case replaces them only when its value needs other high bits.
    struct Case {
        const char* what;
        int cr;
        std::uint8_t value;
        const char* reg;
        const char* text;
        std::uint8_t overflow = 0x3E;  // CR07
        std::uint8_t maxScanLine = 0x40;  // CR09
    };
    // Blanking: 0Eh with bit 9 from bit 5 of CR09 (60h) and bit 8 cleared in CR07 (36h) is 20Eh =
    // 526. Display end: 10h with bit 9 from bit 6 of CR07 (7Ch) is 210h = 528, plus 1 is 529. Line
    // rate: FFh + 5 = 260 characters of 8 dots, and 25.175 MHz / 2080 = 12.10 kHz. Refresh: 3FFh +
    // 2 = 1025 lines, and 31.469 kHz / 1025 = 30.70 Hz. A horizontal retrace that starts exactly
    // at the total, 64h = 100, is already refused.
    const Case cases[] = {
        // CR10 12h with CR07's retrace start bit 9 in place of bit 8: line 212h.
        {"vertical retrace", 0x10, 0x12, "CR10",
         "the vertical retrace starts at line 530, after the total of 525: no picture", 0xBA},
        {"vertical blanking", 0x15, 0x0E, "CR15",
         "the vertical blanking starts at line 526, after the total of 525: it never starts", 0x36, 0x60},
        {"vertical display end", 0x12, 0x10, "CR12",
         "the display ends at line 529, after the vertical total of 525: no picture", 0x7C},
        {"horizontal display end", 0x01, 0x70, "CR01",
         "the display ends at character 113, after the horizontal total of 100: no picture"},
        {"horizontal blanking", 0x02, 0x66, "CR02",
         "the horizontal blanking starts at character 102, after the total of 100: it never starts"},
        {"horizontal retrace", 0x04, 0x64, "CR04",
         "the horizontal retrace starts at character 100, after the total of 100: no picture"},
        {"line rate", 0x00, 0xFF, "CR00", "the line rate of 12.10 kHz lies outside 24 to 100 kHz: no picture"},
        {"refresh", 0x06, 0xFF, "CR06", "the refresh rate of 30.70 Hz lies outside 40 to 150 Hz: no picture", 0x3F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Registers r = kMode12;
        // The two writes below come after this one, so a case whose `cr` were 7 or 9 would lose
        // its value; such a case must use the `overflow` or `maxScanLine` field.
        r.cr[static_cast<std::size_t>(c.cr)] = c.value;
        r.cr[7] = c.overflow;
        r.cr[9] = c.maxScanLine;
        const auto problems = checkModeTiming(decodeModeTiming(entryOf(r), false));
        ASSERT_FALSE(problems.empty());
        // Only the first problem is compared, so the order in which checkModeTiming reports
        // problems matters to this test.
        EXPECT_EQ(problems[0].registerName, c.reg);
        EXPECT_EQ(problems[0].text, c.text);
    }
    // Totals of zero.
    Registers r = kMode12;
    // CR06 holds only the low eight bits of the vertical total; CR07 must be cleared too, or its
    // bits 0 and 5 would keep the total above zero.
    r.cr[6] = 0;
    r.cr[7] = 0;
    auto problems = checkModeTiming(decodeModeTiming(entryOf(r), false));
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].text, "the vertical total is zero: no picture");
    // An extended mode's timing is not wholly told by these registers: no warning.
    r.cr[0x10] = 0xFF;
    // `r` still has the zero total that was reported above, so the extended flag alone silences
    // the check.
    EXPECT_TRUE(checkModeTiming(decodeModeTiming(entryOf(r), true)).empty());
}

// Works on its own copy of the entry, so the caller's stays as it was. Changes are written in list
// order, and a refused edit, whose list is empty, changes nothing.
Entry applied(Entry e, const TimingEdit& edit) {
    for (const RegisterChange& c : edit.changes) e[c.entryOffset] = c.value;
    return e;
}

TEST(ModeTiming, TypedModelinesGiveTheReferenceRegisters) {
    // A modeline is the clock in MHz, then display end, sync start, sync end and total for the
    // horizontal, the same four for the vertical, then optional polarities.
    struct Case {
        const Registers* start;
        const char* modeline;
        const Registers* expected;
        const char* standard;
    };
    // Each mode's syncs and polarities are spoilt first: the modeline sets them back.
    const Case cases[] = {
        {&kMode12, "25.175 640 656 752 800 480 490 492 525 -hsync -vsync", &kMode12, "640x480 at 59.94 Hz"},
        {&kMode3Plus, "28.322 720 738 846 900 400 412 414 449 -hsync +vsync", &kMode3Plus, "720x400 at 70.09 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeline);
        Entry e = entryOf(*c.start);
        e[kEntryCrtc + 4] = 0x58;     // horizontal retrace start
        e[kEntryCrtc + 0x10] = 0x20;  // vertical retrace start
        // Inverts both polarity bits whatever they were: E3h becomes 23h, 67h becomes A7h.
        e[kEntryMisc] ^= 0xC0;        // polarities
        const TimingEdit edit = timingEdits(e, c.modeline);
        ASSERT_FALSE(edit.refused()) << edit.refusal;
        const Entry after = applied(e, edit);
        const Entry want = entryOf(*c.expected);
        // CR02 to CR05 are left out because the typed syncs differ from the references: 656 / 8 =
        // 82 characters is 52h in CR04, where the mode 12h table has 54h.
        for (int i : {0x00, 0x01, 0x06, 0x07, 0x09, 0x10, 0x11, 0x12, 0x15, 0x16})
            EXPECT_EQ(after[kEntryCrtc + static_cast<std::size_t>(i)], want[kEntryCrtc + static_cast<std::size_t>(i)])
                << "CR" << std::hex << i;
        EXPECT_EQ(after[kEntryMisc], want[kEntryMisc]);
        const ModeTiming t = decodeModeTiming(after, false);
        ASSERT_NE(t.standard, nullptr);
        EXPECT_EQ(t.standard->name, c.standard);
        // The sync lies where the modeline puts it, a few characters from the references.
        const std::string_view line = c.modeline;
        // Turns the retrace start from characters back into dots and looks for that number in the
        // modeline text: 82 * 8 = 656, or 82 * 9 = 738 with 9-dot cells.
        EXPECT_NE(line.find(std::to_string(t.horizontalRetrace.start * t.cellWidth)), std::string_view::npos);
        // Typed again, nothing changes.
        EXPECT_TRUE(timingEdits(after, c.modeline).changes.empty());
    }
    // Bits outside the timing fields keep their values: CR03's skew, CR11's protect bit.
    Entry e = entryOf(kMode12);
    // Sets the top three bits beside the blanking end in the low five, so a write of the whole
    // byte would show.
    e[kEntryCrtc + 3] = 0xE2;
    e[kEntryCrtc + 0x11] = 0xFC;
    const Entry after = applied(e, timingEdits(e, "25.175 640 656 752 800 480 490 492 525"));
    EXPECT_EQ(after[kEntryCrtc + 3] & 0xE0, 0xE0);
    EXPECT_EQ(after[kEntryCrtc + 0x11] & 0xF0, 0xF0);
    EXPECT_EQ(after[kEntryMisc], 0xE3);  // no polarities typed: the entry's stay
}

TEST(ModeTiming, ModelinesThatCannotBeSet) {
    const Entry m12 = entryOf(kMode12);
    // A null `refusal` means that the modeline must be refused but its wording is not checked.
    struct Case {
        const char* modeline;
        const char* refusal;
    };
    // The cases without a text: one lacks the vertical values; one has a total of 4000 dots = 500
    // characters, where CR00 reaches 255 + 5 = 260; one has a sync of 344 dots = 43 characters,
    // more than the five-bit end field in CR05 can express.
    const Case cases[] = {
        {"31.5 640 656 752 800 480 490 492 525",
         "the pixel clock of 31.5 MHz is none of the standard clocks 25.175 MHz and 28.322 MHz within 0.5 %"},
        {"25.175 640 655 752 800 480 490 492 525",
         "the horizontal values must be multiples of this entry's 8-dot character cell: 655 is not"},
        {"25.175 640 656 752", nullptr},
        {"25.175 640 656 752 800 480 490 492 525 interlace",
         "\"interlace\" is not +hsync, -hsync, +vsync or -vsync"},
        {"25.175 640 656 752 800 480 470 492 525",
         "the values must rise: display end, then sync start, sync end and total, each after the one before"},
        {"25.175 640 656 752 4000 480 490 492 525", nullptr},
        {"25.175 640 656 1000 1200 480 490 492 525", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeline);
        const TimingEdit edit = timingEdits(m12, c.modeline);
        EXPECT_TRUE(edit.refused());
        // A refused edit must carry no changes, so that applying it cannot leave an entry half
        // set.
        EXPECT_TRUE(edit.changes.empty());
        if (c.refusal != nullptr) {
            EXPECT_EQ(edit.refusal, c.refusal);
        }
    }
    // An entry that halves the clock takes the halved clocks, and says so when refused.
    Registers r = kMode12;
    // Bit 3 halves the clock and bit 0 keeps the 8-dot cells.
    r.sr[0] = 0x09;
    const TimingEdit halved = timingEdits(entryOf(r), "25.175 640 656 752 800 480 490 492 525");
    EXPECT_EQ(halved.refusal, "the pixel clock of 25.175 MHz is none of the standard clocks 12.5875 MHz and 14.161 "
                              "MHz within 0.5 % (this entry halves the clock: SR01 bit 3)");
    // With the clock halved, the horizontal values are halved as well: 640 656 752 800 becomes 320
    // 328 376 400, still multiples of 8. 12.59 is accepted for 12.5875 because it lies within 0.5
    // %.
    EXPECT_FALSE(timingEdits(entryOf(r), "12.59 320 328 376 400 480 490 492 525").refused());
}

TEST(VgaRegisters, ExplainsEachFieldOfAStandardRegister) {
    // 4Fh is 0100 1111b: bits 7, 6 and 5 are 0, 1 and 0, and the low five bits are 15. In "line
    // compare bit 9 1" the 9 belongs to the field's name and the 1 is its value.
    EXPECT_EQ(explainParameterValue("CR09", 0x4F),
              "Maximum Scan Line: double scan 0, line compare bit 9 1, vertical blank start bit 9 0, maximum scan line 15");
    EXPECT_EQ(explainParameterValue("MISC", 0x67),
              "Miscellaneous Output: vertical sync negative 0, horizontal sync negative 1, odd/even page 1, clock "
              "select 1 (28.322 MHz), RAM enable 1, colour I/O addresses 1");
    EXPECT_EQ(explainParameterValue("AR0A", 0x3A), "Palette A: colour 58");
    EXPECT_EQ(explainParameterValue("ROWS", 0x18), "Rows less one: 24 (25 rows)");
    // The CRTC registers of an entry end at CR18, so CR19 has no explanation; an unknown name
    // gives no value rather than an empty text.
    EXPECT_EQ(explainParameterValue("CR19", 0), std::nullopt);
    EXPECT_EQ(explainParameterValue("ER31", 0), std::nullopt);
    // Every register of an entry has a standard name, and its fields lie within its byte.
    for (std::size_t at = kEntrySequencer; at < static_cast<std::size_t>(kParameterEntryBytes); ++at) {
        const std::string_view name = entryRegisterName(at);
        SCOPED_TRACE(std::string(name));
        const StandardRegister* r = findStandardRegister(name);
        ASSERT_NE(r, nullptr);
        // Name and offset must convert both ways, since edits and warnings refer to registers by
        // either.
        EXPECT_EQ(entryRegisterOffset(name), static_cast<int>(at));
        unsigned seen = 0;
        for (const RegisterBits& f : r->fields) {
            EXPECT_TRUE(f.lowBit >= 0 && f.lowBit <= f.highBit && f.highBit <= 7);
            // Mask of the field's bits: a field from bit 5 to bit 6 gives 7Fh & ~1Fh = 60h.
            // Gathered in `seen`, the masks reveal overlaps. Gaps are allowed: MISC, for one, has
            // no field for bit 4.
            const unsigned bits = ((1u << (f.highBit + 1)) - 1) & ~((1u << f.lowBit) - 1);
            EXPECT_EQ(seen & bits, 0u) << "fields overlap";
            seen |= bits;
        }
    }
    EXPECT_EQ(typeAndPlace("HEX_BYTE", 0x1a2b), "HEX_BYTE at image offset 1A2Bh; no public reference describes its meaning");
}

}  // namespace
}  // namespace kesta
