/*
 * Writes the editable data file of a BIOS image to a text sink: a fixed header, an identification
 * block, the sections the request selects, and an end line. One buffering writer and one progress
 * object, bundled in an ExportContext, are shared by the steps, so the order of the calls is the
 * order of the text. The writer keeps its first failure silently; the code here turns it into an
 * error code between sections. With an observer in the request, the value reporter tells it each
 * value's name, text, bytes and line, taking the line from the same writer.
 */
#include "export/export.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "datafile/grammar.h"
#include "datafile/texts.h"
#include "export/sections.h"

namespace kesta {

namespace {

constexpr std::string_view kHeaderLines[] = {
    "REM\n",
    "REM\tThis KESTA-generated text output file allows user to change\n",
    "REM\tthe BIOS configuration.\n",
    "REM\t\n",
    "REM\t- Consult KESTA manual for detailed definition.\n",
    "REM\n",
};

constexpr std::string_view kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An index outside the table, negative or too large, gives the first name, so an odd clock reading
// still yields a readable stamp: weekday 7 becomes Sun.
template <std::size_t N>
std::string_view pick(const std::string_view (&names)[N], int index) {
    return names[index >= 0 && static_cast<std::size_t>(index) < N ? index : 0];
}

// A failure of the writer comes first: it happened before anything a section found after it.
ErrorCode sectionResult(const ExportContext& ex, ErrorCode rc) {
    // An ok from a section does not prove that its text reached the sink: up to a block of it may
    // still wait in the writer and fail at a later flush.
    return ex.out.failed() ? err::writeError : rc;
}

}  // namespace

// The remainders bound each number's width, so the line fits the buffer: year 12031 is written as
// 2031, day 5 as 05.
std::string formatCreationTime(const LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s %02d %02d:%02d:%02d %04d",
                  pick(kWeekdays, t.weekday).data(), pick(kMonths, t.month).data(), t.day % 100,
                  t.hours % 100, t.minutes % 100, t.seconds % 100, t.year % 10000);
    return text;
}

void writeFileHeader(DataFileWriter& out) {
    for (std::string_view line : kHeaderLines) out.write(line);
    out.writeLine({"\n", "\n"});
}

void writeIdentification(const ExportContext& ex, const ExportRequest& request) {
    // The version text runs to the first CR or LF; a NUL before it ends the
    // text that is written.
    std::string version = ex.image.readText(ex.dir.versionTextOffset, true, kWindowSize);
    ex.out.writeLine({grammar::kCommentStart, "\n", grammar::kCommentStart, "BIOS TYPE/VERSION", grammar::kIdentificationSeparator, version, "\n"});
    ex.out.writeLine({grammar::kCommentStart, "KESTA VERSION\t", grammar::kIdentificationSeparator, kProgramVersion, "\n"});
    ex.out.writeLine({grammar::kCommentStart, "BIOS SUPPORTED BY KESTA", grammar::kIdentificationSeparator, ex.dir.chipList, "\n"});
    ex.out.writeLine({grammar::kCommentStart, "OUTPUT DATA FROM", grammar::kIdentificationSeparator, request.sourceLabel, "\n"});
    ex.out.writeLine({grammar::kCommentStart, "CREATED AT\t", grammar::kIdentificationSeparator, formatCreationTime(request.createdAt), "\n"});
    ex.out.writeLine({grammar::kCommentStart, "\n", "\n", "\n"});
}

void ValueReporter::report(std::string_view section, std::string_view entry,
                           std::string_view name, std::string_view text,
                           std::span<const std::uint8_t> bytes, std::uint16_t offset,
                           std::uint32_t linesAhead, std::uint32_t lineCount) const {
    ReportedValue v;
    v.section = section;
    v.entry = entry;
    v.name = name;
    v.label = name;
    v.text = text;
    v.bytes = bytes;
    v.offset = offset;
    v.line = lines.nextLine() + linesAhead;
    v.lineCount = lineCount;
    observer.value(v);
}

void ValueReporter::report(const BiosImage& image, std::string_view section,
                           std::string_view entry, std::string_view name, std::string_view text,
                           std::uint16_t offset, std::size_t byteCount, std::uint32_t linesAhead,
                           std::uint32_t lineCount) const {
    // The observer gets a view of this local copy, so it must not keep it. A value longer than 32
    // bytes is reported by its first 32 only.
    std::array<std::uint8_t, 32> bytes {};
    byteCount = std::min(byteCount, bytes.size());
    for (std::size_t i = 0; i < byteCount; ++i)
        bytes[i] = image.readByte(static_cast<std::uint16_t>(offset + i));
    report(section, entry, name, text, std::span<const std::uint8_t>(bytes.data(), byteCount),
           offset, linesAhead, lineCount);
}

namespace {

// A return before finish() leaves the sink uncompleted and drops what the block still holds, as
// the writer does not flush when destroyed.
ErrorCode writeDataFile(const BiosImage& image, const Directory& dir, const ExportRequest& request,
                        TextSink& sink, Progress& progress) {
    // A reported value's line is counted by the writer, as far as a report asks.
    DataFileWriter out(sink, request.observer != nullptr ? DataFileWriter::Lines::counted
                                                         : DataFileWriter::Lines::uncounted);
    std::optional<ValueReporter> reporter;
    if (request.observer != nullptr) reporter.emplace(ValueReporter {*request.observer, out});
    // The context points into the optional above, which must outlive every section call; without
    // an observer the pointer is null.
    const ExportContext ex {image, dir, out, progress, reporter ? &*reporter : nullptr};
    const ExportBits selection = request.selection;
    progress.showProgress(0, 0);
    writeFileHeader(out);
    writeIdentification(ex, request);
    if (ErrorCode rc = stepProgress(ex, 0, 0); rc != err::ok) return rc;
    if (holds(selection, ExportBits::oem)) {
        if (ErrorCode rc = sectionResult(ex, exportOemItems(ex)); rc != err::ok) return rc;
        if (ErrorCode rc = sectionResult(ex, exportRegisterGroups(ex)); rc != err::ok) return rc;
    }
    // The stage advances even when the section before it was not selected, so each selection
    // passes through the same five steps.
    if (ErrorCode rc = stepProgress(ex, 0, 0); rc != err::ok) return rc;
    if (holds(selection, ExportBits::parameters))
        if (ErrorCode rc = sectionResult(ex, exportParameterTables(ex)); rc != err::ok) return rc;
    if (ErrorCode rc = stepProgress(ex, 0, 0); rc != err::ok) return rc;
    if (holds(selection, ExportBits::fonts))
        if (ErrorCode rc = sectionResult(ex, exportFonts(ex)); rc != err::ok) return rc;
    out.write(grammar::kEndLine);
    // Only a complete data file takes its name.
    out.finish();
    // finish() flushes the last block and can itself fail, so this step has to follow it.
    return stepProgress(ex, 0, 0);
}

}  // namespace

ErrorCode runExport(const BiosImage& image, const Directory& dir,
                         const ExportRequest& request, TextSink& sink, Progress& progress) {
    return writeDataFile(image, dir, request, sink, progress);
}

}  // namespace kesta
