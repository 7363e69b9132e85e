// Numbers as the tools print them: lower-case hexadecimal of a fixed width,
// and image offsets as four digits and "h" (0038h).
#pragma once

#include <cstdint>
#include <string>

namespace kesta::tools {

[[nodiscard]] inline std::string hexDigits(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

[[nodiscard]] inline std::string offsetText(std::uint32_t offset) { return hexDigits(offset, 4) + "h"; }

}  // namespace kesta::tools
