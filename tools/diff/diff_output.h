// kesta-diff's two outputs: aligned text grouped by section, and JSON.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "color.h"
#include "diff_report.h"
#include "json_writer.h"

namespace kesta::diff {

// The heading that a difference is grouped under: HEX_BYTE, XMODE entry 2,
// PARM standard mode 3, FONT_8X16N.
[[nodiscard]] std::string groupHeading(const Difference& d, const DiffReport& report);

// A section (or a font) that only one of two data files holds is one line,
// its values listed only when `verbose`.
// The widths to which the text aligns the values: taken over every difference (as shown)
// before the first is written.
struct TextLayout {
    std::size_t nameWidth = 0;
    std::size_t oldWidth = 0;
    void take(const Difference& d, const DiffReport& report, bool verbose);
};

// The text of a report written a difference at a time, appended to `out`, which the caller
// may empty between the calls: begin(), add() for each difference, end(). The report gives
// the names, the sections of several entries and the timings by begin(), and the facts of the
// images by end().
class TextWriter {
public:
    TextWriter(const DiffReport& report, const tools::Palette& palette, bool verbose, TextLayout layout,
               std::string& out);
    void begin();
    void add(const Difference& d);
    void end();

private:
    void closeEntry();

    const DiffReport& r_;
    const tools::Palette& p_;
    bool verbose_;
    TextLayout layout_;
    std::string& out_;
    std::size_t written_ = 0;
    std::set<std::string> told_;  // the sections and fonts told in one line
    std::string heading_;
    std::map<std::string, const TimingChange*, std::less<>> timings_;
    std::string timingEntry_;
};

// The JSON of a report written a difference at a time; take() hands over what is written so far.
class JsonDiffWriter {
public:
    explicit JsonDiffWriter(const DiffReport& report);
    void begin();
    void add(const Difference& d);
    void end();
    [[nodiscard]] std::string take();

private:
    const DiffReport& r_;
    tools::JsonWriter j_;
};

[[nodiscard]] std::string renderText(const DiffReport& report, const tools::Palette& palette,
                                     bool verbose = false);
// The report as a terminal is to show it: every text that comes from the files or their names
// with its control bytes made visible (cat -v forms), so that the text's own colours remain.
[[nodiscard]] DiffReport visibleReport(DiffReport report);
[[nodiscard]] Difference visibleDifference(Difference d);
[[nodiscard]] std::string renderJson(const DiffReport& report);

}  // namespace kesta::diff
