// Fixed texts of the data file that more than one part of the program writes.
#pragma once

#include <string_view>

namespace kesta {

// The program's version, as the banner shows it and the data file records it.
inline constexpr std::string_view kProgramVersion = "2.10 \xE1" "1";

}  // namespace kesta
