// Text from files as a terminal is to show it.
#pragma once

#include <string>
#include <string_view>

namespace kesta {

// A data file line as a terminal is to show it: its control bytes in the form cat -v gives
// them (^[ for ESC, ^@ for NUL, ^M for CR, ^? for DEL), the tab and the line end as they are.
// Text in UTF-8 and the letters of an 8-bit code page (A0h to FFh) stay readable; the C1
// control bytes 80h to 9Fh, alone or encoded in UTF-8, are shown as cat -v shows them (M-^[).
// The characters that reorder a line on a bidirectional terminal (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) and the separators U+2028 and U+2029 are shown by
// their numbers, as <U+202E>.
[[nodiscard]] std::string visibleLine(std::string_view line);

}  // namespace kesta
