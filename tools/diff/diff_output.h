// kesta-diff's two outputs: aligned text grouped by section, and JSON.
#pragma once

#include <string>

#include "color.h"
#include "diff_report.h"

namespace kesta::diff {

// The heading that a difference is grouped under: HEX_BYTE, XMODE entry 2,
// PARM standard mode 3, FONT_8X16N.
[[nodiscard]] std::string groupHeading(const Difference& d, const DiffReport& report);

// A section (or a font) that only one of two data files holds is one line,
// its values listed only when `verbose`.
[[nodiscard]] std::string renderText(const DiffReport& report, const tools::Palette& palette,
                                     bool verbose = false);
// The report as a terminal is to show it: every text that comes from the files or their names
// with its control bytes made visible (cat -v forms), so that the text's own colours remain.
[[nodiscard]] DiffReport visibleReport(DiffReport report);
[[nodiscard]] std::string renderJson(const DiffReport& report);

}  // namespace kesta::diff
