// ASCII letter case, for names that are matched in any letter case: only A-Z and a-z count as
// letters, whatever the bytes above 7Fh of a name taken from a BIOS.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kesta {

[[nodiscard]] constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] inline std::string asciiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

[[nodiscard]] constexpr bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace kesta
