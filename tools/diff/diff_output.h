// kesta-diff's two outputs: aligned text grouped by section, and JSON.
#pragma once

#include <string>

#include "color.h"
#include "diff_report.h"

namespace kesta::diff {

// The heading that a difference is grouped under: HEX_BYTE, XMODE entry 2,
// PARM standard mode 3, FONT_8X16N.
[[nodiscard]] std::string groupHeading(const Difference& d, const DiffReport& report);

[[nodiscard]] std::string renderText(const DiffReport& report, const tools::Palette& palette);
[[nodiscard]] std::string renderJson(const DiffReport& report);

}  // namespace kesta::diff
