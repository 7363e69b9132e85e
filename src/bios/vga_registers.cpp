/*
 * Turns the raw values of a video parameter entry into readable text. Small constant tables split
 * each register into named bit fields, and kRegisters joins a label and a title to one of those
 * tables. explainParameterValue words the BIOS's own four values itself, and for other labels
 * finds the row through findStandardRegister and walks its fields, so correcting a register's
 * wording or bits means editing a table, not code. Fields are told in table order, from the high
 * bits down, and bits that no field covers are left out of the text.
 */
#include "bios/vga_registers.h"

#include <array>
#include <cstdio>

namespace kesta {

namespace {

using Bits = RegisterBits;

// Sequencer.
constexpr Bits kClockingMode[] = {{"screen off", 5, 5}, {"shift four", 4, 4}, {"dot clock halved", 3, 3},
                                  {"shift load", 2, 2}, {"8-dot characters", 0, 0}};
constexpr Bits kMapMask[] = {{"planes written", 3, 0}};
// Each map number has three bits that do not lie together, so its top bit is told as a field of
// its own. For 2Ch the text gives map A bit 2 as 1 and map A as 3, which together select map 4 + 3
// = 7.
constexpr Bits kCharacterMapSelect[] = {{"map A bit 2", 5, 5}, {"map B bit 2", 4, 4}, {"map A", 3, 2}, {"map B", 1, 0}};
constexpr Bits kMemoryMode[] = {{"chain four", 3, 3}, {"odd/even off", 2, 2}, {"extended memory", 1, 1}};
// Miscellaneous output.
constexpr Bits kMiscOutput[] = {{"vertical sync negative", 7, 7}, {"horizontal sync negative", 6, 6},
                                {"odd/even page", 5, 5},          {"clock select", 3, 2},
                                {"RAM enable", 1, 1},             {"colour I/O addresses", 0, 0}};
// CRT controller.
constexpr Bits kHorizontalTotal[] = {{"horizontal total", 7, 0}};
constexpr Bits kEndHorizontalDisplay[] = {{"display end", 7, 0}};
constexpr Bits kStartHorizontalBlanking[] = {{"blanking start", 7, 0}};
// The blanking end is a six-bit number whose bit 5 lies in CR05. With 82h here and bit 7 of CR05
// set, the end is 32 + 2 = 34. The text of one register cannot show the joined number, hence the
// bit ranges in the names.
constexpr Bits kEndHorizontalBlanking[] = {{"vertical retrace access", 7, 7}, {"display enable skew", 6, 5},
                                           {"blanking end bits 4-0", 4, 0}};
constexpr Bits kStartHorizontalRetrace[] = {{"retrace start", 7, 0}};
constexpr Bits kEndHorizontalRetrace[] = {{"blanking end bit 5", 7, 7}, {"retrace skew", 6, 5}, {"retrace end", 4, 0}};
constexpr Bits kVerticalTotal[] = {{"vertical total bits 7-0", 7, 0}};
// Vertical positions need ten bits, and this register gathers bits that do not fit in their own
// registers. With CR12 at 8Fh and 1Fh here, bit 1 adds 100h and bit 6 adds nothing, so the display
// end is 18Fh, or 399, the last of 400 lines.
constexpr Bits kOverflow[] = {{"vertical retrace start bit 9", 7, 7}, {"vertical display end bit 9", 6, 6},
                              {"vertical total bit 9", 5, 5},         {"line compare bit 8", 4, 4},
                              {"vertical blank start bit 8", 3, 3},   {"vertical retrace start bit 8", 2, 2},
                              {"vertical display end bit 8", 1, 1},   {"vertical total bit 8", 0, 0}};
constexpr Bits kPresetRowScan[] = {{"byte panning", 6, 5}, {"preset row scan", 4, 0}};
// Two of the tenth bits are kept here, beside the character height. 4Fh reads as line compare bit
// 9 set and a maximum scan line of 15, which means 16 lines to a character row, since the count
// starts at 0.
constexpr Bits kMaximumScanLine[] = {{"double scan", 7, 7}, {"line compare bit 9", 6, 6},
                                     {"vertical blank start bit 9", 5, 5}, {"maximum scan line", 4, 0}};
constexpr Bits kCursorStart[] = {{"cursor off", 5, 5}, {"cursor start line", 4, 0}};
constexpr Bits kCursorEnd[] = {{"cursor skew", 6, 5}, {"cursor end line", 4, 0}};
// The high and low halves of the start address, and of the cursor location below, are separate
// registers; each is explained alone, so the names carry the bit range.
constexpr Bits kStartAddressHigh[] = {{"start address bits 15-8", 7, 0}};
constexpr Bits kStartAddressLow[] = {{"start address bits 7-0", 7, 0}};
constexpr Bits kCursorLocationHigh[] = {{"cursor location bits 15-8", 7, 0}};
constexpr Bits kCursorLocationLow[] = {{"cursor location bits 7-0", 7, 0}};
constexpr Bits kVerticalRetraceStart[] = {{"vertical retrace start bits 7-0", 7, 0}};
// While bit 7 is set the hardware ignores writes to CR00 to CR07, except for the line compare bit
// in CR07. The retrace end holds just the low four bits of the line at which the retrace stops, so
// it is not a line number by itself.
constexpr Bits kVerticalRetraceEnd[] = {{"protect CR00-CR07", 7, 7}, {"bandwidth", 6, 6},
                                        {"disable vertical interrupt", 5, 5}, {"clear vertical interrupt", 4, 4},
                                        {"vertical retrace end", 3, 0}};
constexpr Bits kVerticalDisplayEnd[] = {{"vertical display end bits 7-0", 7, 0}};
constexpr Bits kOffset[] = {{"offset", 7, 0}};
constexpr Bits kUnderlineLocation[] = {{"double-word addressing", 6, 6}, {"count by four", 5, 5},
                                       {"underline line", 4, 0}};
constexpr Bits kStartVerticalBlanking[] = {{"vertical blank start bits 7-0", 7, 0}};
constexpr Bits kEndVerticalBlanking[] = {{"vertical blank end", 7, 0}};
// Bit 4 has no field here, so a value that differs in that bit alone gives the same text.
constexpr Bits kModeControl[] = {{"sync enable", 7, 7},          {"byte mode", 6, 6},
                                 {"address wrap", 5, 5},         {"count by two", 3, 3},
                                 {"line counter halved", 2, 2},  {"select row scan counter", 1, 1},
                                 {"compatibility mode support", 0, 0}};
// The full line compare takes bit 8 from CR07 and bit 9 from CR09: FFh here with both set is 3FFh,
// or 1023, beyond the last line of a 400-line picture, so the screen is not split.
constexpr Bits kLineCompare[] = {{"line compare bits 7-0", 7, 0}};
// Attribute controller.
constexpr Bits kPalette[] = {{"colour", 5, 0}};
// Bit 2 is the one mode3LineGraphics tests in sign_on.cpp. A value of 0Ch sets blink and line
// graphics and leaves the other fields 0.
constexpr Bits kAttributeMode[] = {{"palette bits 5-4 select", 7, 7}, {"8-bit colour", 6, 6},
                                   {"pixel panning mode", 5, 5},      {"blink", 3, 3},
                                   {"line graphics", 2, 2},           {"monochrome", 1, 1},
                                   {"graphics", 0, 0}};
constexpr Bits kOverscanColour[] = {{"overscan colour", 7, 0}};
constexpr Bits kColourPlaneEnable[] = {{"video status select", 5, 4}, {"planes shown", 3, 0}};
constexpr Bits kPixelPanning[] = {{"pixel shift", 3, 0}};
// Graphics controller.
constexpr Bits kSetReset[] = {{"set/reset", 3, 0}};
constexpr Bits kEnableSetReset[] = {{"enable set/reset", 3, 0}};
constexpr Bits kColourCompare[] = {{"colour compare", 3, 0}};
constexpr Bits kDataRotate[] = {{"logical operation", 4, 3}, {"rotate count", 2, 0}};
constexpr Bits kReadMapSelect[] = {{"read map", 1, 0}};
// Bit 2 belongs to no field, so the write mode is read from bits 1 and 0 alone.
constexpr Bits kGraphicsMode[] = {{"256-colour shift", 6, 6}, {"interleaved shift", 5, 5}, {"host odd/even", 4, 4},
                                  {"read mode", 3, 3},        {"write mode", 1, 0}};
constexpr Bits kMiscGraphics[] = {{"memory map", 3, 2}, {"chain odd/even", 1, 1}, {"graphics", 0, 0}};
constexpr Bits kColourDontCare[] = {{"colour don't care", 3, 0}};
constexpr Bits kBitMask[] = {{"bit mask", 7, 0}};

// The size is fixed at 59: 4 sequencer registers, 1 miscellaneous, 25 CRT, 20 attribute and 9
// graphics. One row too many fails to compile, but one too few compiles and leaves an empty row at
// the end, which an empty label would match. The sixteen palette rows share one field table. Each
// row's span points into the constant arrays above and copies nothing.
constexpr std::array<StandardRegister, 59> kRegisters = {{
    {"SR01", "Clocking Mode", kClockingMode},
    {"SR02", "Map Mask", kMapMask},
    {"SR03", "Character Map Select", kCharacterMapSelect},
    {"SR04", "Memory Mode", kMemoryMode},
    {"MISC", "Miscellaneous Output", kMiscOutput},
    {"CR00", "Horizontal Total", kHorizontalTotal},
    {"CR01", "End Horizontal Display", kEndHorizontalDisplay},
    {"CR02", "Start Horizontal Blanking", kStartHorizontalBlanking},
    {"CR03", "End Horizontal Blanking", kEndHorizontalBlanking},
    {"CR04", "Start Horizontal Retrace", kStartHorizontalRetrace},
    {"CR05", "End Horizontal Retrace", kEndHorizontalRetrace},
    {"CR06", "Vertical Total", kVerticalTotal},
    {"CR07", "Overflow", kOverflow},
    {"CR08", "Preset Row Scan", kPresetRowScan},
    {"CR09", "Maximum Scan Line", kMaximumScanLine},
    {"CR0A", "Cursor Start", kCursorStart},
    {"CR0B", "Cursor End", kCursorEnd},
    {"CR0C", "Start Address High", kStartAddressHigh},
    {"CR0D", "Start Address Low", kStartAddressLow},
    {"CR0E", "Cursor Location High", kCursorLocationHigh},
    {"CR0F", "Cursor Location Low", kCursorLocationLow},
    {"CR10", "Vertical Retrace Start", kVerticalRetraceStart},
    {"CR11", "Vertical Retrace End", kVerticalRetraceEnd},
    {"CR12", "Vertical Display End", kVerticalDisplayEnd},
    {"CR13", "Offset", kOffset},
    {"CR14", "Underline Location", kUnderlineLocation},
    {"CR15", "Start Vertical Blanking", kStartVerticalBlanking},
    {"CR16", "End Vertical Blanking", kEndVerticalBlanking},
    {"CR17", "CRTC Mode Control", kModeControl},
    {"CR18", "Line Compare", kLineCompare},
    {"AR00", "Palette 0", kPalette},
    {"AR01", "Palette 1", kPalette},
    {"AR02", "Palette 2", kPalette},
    {"AR03", "Palette 3", kPalette},
    {"AR04", "Palette 4", kPalette},
    {"AR05", "Palette 5", kPalette},
    {"AR06", "Palette 6", kPalette},
    {"AR07", "Palette 7", kPalette},
    {"AR08", "Palette 8", kPalette},
    {"AR09", "Palette 9", kPalette},
    {"AR0A", "Palette A", kPalette},
    {"AR0B", "Palette B", kPalette},
    {"AR0C", "Palette C", kPalette},
    {"AR0D", "Palette D", kPalette},
    {"AR0E", "Palette E", kPalette},
    {"AR0F", "Palette F", kPalette},
    {"AR10", "Attribute Mode Control", kAttributeMode},
    {"AR11", "Overscan Color", kOverscanColour},
    {"AR12", "Color Plane Enable", kColourPlaneEnable},
    {"AR13", "Horizontal Pixel Panning", kPixelPanning},
    {"GR00", "Set/Reset", kSetReset},
    {"GR01", "Enable Set/Reset", kEnableSetReset},
    {"GR02", "Color Compare", kColourCompare},
    {"GR03", "Data Rotate", kDataRotate},
    {"GR04", "Read Map Select", kReadMapSelect},
    {"GR05", "Graphics Mode", kGraphicsMode},
    {"GR06", "Miscellaneous Graphics", kMiscGraphics},
    {"GR07", "Color Don't Care", kColourDontCare},
    {"GR08", "Bit Mask", kBitMask},
}};

// Gives "Columns: 80" when `meaning` is empty and "Rows less one: 24 (25 rows)" otherwise, so no
// empty brackets appear.
std::string withCode(std::string_view name, unsigned value, std::string_view meaning) {
    std::string s(name);
    s += ": ";
    s += std::to_string(value);
    if (!meaning.empty()) {
        s += " (";
        s += meaning;
        s += ")";
    }
    return s;
}

}  // namespace

// Matches the whole label with its case: "CR09" is found, "cr09" is not. The pointer leads into
// the constant table, so it stays valid for the whole run and the caller must not free it.
const StandardRegister* findStandardRegister(std::string_view label) {
    for (const StandardRegister& r : kRegisters)
        if (r.label == label) return &r;
    return nullptr;
}

std::optional<std::string> explainParameterValue(std::string_view label, unsigned value) {
    // The four values before the registers, as the BIOS's video parameter table holds them.
    if (label == "COLUMNS") return withCode("Columns", value & 0xFF, "");
    // The mask comes before the addition, so a stored FFh gives 256 rows and does not wrap to 0.
    if (label == "ROWS") return withCode("Rows less one", value & 0xFF, std::to_string((value & 0xFF) + 1) + " rows");
    if (label == "CHAR_HEIGHT") return withCode("Character height", value & 0xFF, "scan lines");
    // The page size is the one 16-bit value among these, hence the wider mask.
    if (label == "PAGE_SIZE") return withCode("Page size", value & 0xFFFF, "bytes");
    const StandardRegister* r = findStandardRegister(label);
    // An unknown label gives no text at all, which lets the caller tell it apart from a register
    // whose fields are all 0.
    if (r == nullptr) return std::nullopt;
    std::string s(r->title);
    s += ":";
    bool first = true;
    for (const RegisterBits& f : r->fields) {
        const unsigned width = static_cast<unsigned>(f.highBit - f.lowBit + 1);
        // Moves the field down to bit 0 and masks it to its width. For CR09 at 4Fh, the maximum
        // scan line has bits 4 to 0, so the width is 5, the mask 1Fh and the field 15; line
        // compare bit 9 gives (4Fh >> 6) & 1 = 1. Any bits of `value` above the register's eight
        // are dropped here too, as no field reaches them.
        const unsigned field = (value >> f.lowBit) & ((1u << width) - 1);
        s += first ? " " : ", ";
        first = false;
        s += f.name;
        s += " ";
        s += std::to_string(field);
        // The clock select's two standard clocks are the only ones every VGA has.
        if (label == "MISC" && f.name == "clock select")
            s += field == 0 ? " (25.175 MHz)" : field == 1 ? " (28.322 MHz)" : " (extended clock)";
    }
    return s;
}

// The wording does not depend on the type, so callers must keep this for values that
// findStandardRegister and the four BIOS names do not cover.
std::string typeAndPlace(std::string_view typeKeyword, unsigned imageOffset) {
    char offset[16];
    // The mask keeps the offset to four digits: 1A2Bh stays as it is, 12345h becomes 2345h, and
    // 2Bh is padded to 002Bh.
    std::snprintf(offset, sizeof offset, "%04Xh", imageOffset & 0xFFFF);
    return std::string(typeKeyword) + " at image offset " + offset + "; no public reference describes its meaning";
}

}  // namespace kesta
