// What the values of a 64-byte parameter entry mean, as the VGA hardware
// references describe the standard registers: each register's name and the
// fields of its bits. Values that no public reference describes (the OEM
// items, the chip's own registers) are told only by their type and place.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kesta {

// One field of a register's bits: its name and its bits, from `highBit` down to `lowBit`.
struct RegisterBits {
    std::string_view name;
    int highBit;
    int lowBit;
};

struct StandardRegister {
    std::string_view label;  // as the data file names it: SR01, MISC, CR09, AR10, GR06
    std::string_view title;  // its standard name: "Maximum Scan Line"
    std::span<const RegisterBits> fields;
};

// The standard register of a parameter entry's value named `label`, or null (COLUMNS,
// ROWS, CHAR_HEIGHT and PAGE_SIZE are the BIOS's own values, not registers).
[[nodiscard]] const StandardRegister* findStandardRegister(std::string_view label);

// A parameter entry's value explained: "Maximum Scan Line: double scan 0, line compare bit 9 1,
// vertical blank start bit 9 0, maximum scan line 15". Names the four values before the
// registers by what the BIOS's parameter table holds there. None for a label that is not one
// of a parameter entry's 63 values.
[[nodiscard]] std::optional<std::string> explainParameterValue(std::string_view label, unsigned value);

// What is told of a value that no public reference describes: "HEX_BYTE at image offset 1A2Bh;
// no public reference describes its meaning".
[[nodiscard]] std::string typeAndPlace(std::string_view typeKeyword, unsigned imageOffset);

}  // namespace kesta
