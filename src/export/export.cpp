#include "export/export.h"

#include <cstdio>
#include <string>

#include "bios/directory.h"
#include "datafile/values.h"
#include "driver/command_line.h"
#include "driver/context.h"
#include "driver/run.h"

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

template <std::size_t N>
std::string_view pick(const std::string_view (&names)[N], int index) {
    return names[index >= 0 && static_cast<std::size_t>(index) < N ? index : 0];
}

}  // namespace

ErrorCode writeLine(Context& ctx, std::initializer_list<std::string_view> texts) {
    // The output is buffered, so handing it the pieces one by one writes the same bytes as
    // joining them first, without building the joined text.
    for (std::string_view t : texts)
        if (!ctx.run.dataOut->write(t)) return err::writeError;
    return err::ok;
}

std::string formatCreationTime(const LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s %02d %02d:%02d:%02d %04d",
                  pick(kWeekdays, t.weekday).data(), pick(kMonths, t.month).data(), t.day % 100,
                  t.hours % 100, t.minutes % 100, t.seconds % 100, t.year % 10000);
    return text;
}

ErrorCode writeFileHeader(Context& ctx) {
    for (std::string_view line : kHeaderLines)
        if (ErrorCode rc = writeLine(ctx, {line}); rc != err::ok) return rc;
    return writeLine(ctx, {"\n", "\n"});
}

ErrorCode writeIdentification(Context& ctx) {
    const RunState& run = ctx.run;
    // The version text runs to the first CR or LF; a NUL before it ends the
    // text that is written.
    std::string version = ctx.image.readText(ctx.dir.versionTextOffset, true, kWindowSize);
    if (ErrorCode rc = writeLine(ctx, {"REM\t", "\n", "REM\t", "BIOS TYPE/VERSION\t: ", version, "\n"});
        rc != err::ok)
        return rc;
    if (ErrorCode rc = writeLine(ctx, {"REM\t", "KESTA VERSION\t\t: ", kProgramVersion, "\n"});
        rc != err::ok)
        return rc;
    std::uint16_t length = 0;
    std::string chips = joinChipList(ctx.image, ctx.dir, length);
    if (ErrorCode rc = writeLine(ctx, {"REM\t", "BIOS SUPPORTED BY KESTA\t: ", chips, "\n"});
        rc != err::ok)
        return rc;
    std::string source;
    if (run.runMode == exportFromRom)
        source = run.romSegment == kRomSegmentC ? "46E8 ROMBIOS" : "3C3 ROMBIOS";
    else
        source = upperCase(run.biosFileName);
    if (ErrorCode rc = writeLine(ctx, {"REM\t", "OUTPUT DATA FROM\t: ", source, "\n"}); rc != err::ok)
        return rc;
    std::string created = formatCreationTime(ctx.platform.localTime()) + "\n";
    if (ErrorCode rc = writeLine(ctx, {"REM\t", "CREATED AT\t\t: ", created}); rc != err::ok)
        return rc;
    return writeLine(ctx, {"REM\t", "\n", "\n", "\n"});
}

ErrorCode runExport(Context& ctx) {
    const std::uint16_t selection = ctx.run.exportSelection;
    showProgress(ctx, 0, 0);
    if (ErrorCode rc = writeFileHeader(ctx); rc != err::ok) return rc;
    if (ErrorCode rc = writeIdentification(ctx); rc != err::ok) return rc;
    showProgress(ctx, 0, 0);
    if ((selection & selectOem) != 0) {
        if (ErrorCode rc = exportOemItems(ctx); rc != err::ok) return rc;
        if (ErrorCode rc = exportRegisterGroups(ctx); rc != err::ok) return rc;
    }
    showProgress(ctx, 0, 0);
    if ((selection & selectParameters) != 0)
        if (ErrorCode rc = exportParameterTables(ctx); rc != err::ok) return rc;
    showProgress(ctx, 0, 0);
    if ((selection & selectFonts) != 0)
        if (ErrorCode rc = exportFonts(ctx); rc != err::ok) return rc;
    if (ErrorCode rc = writeLine(ctx, {"%%%\t", "END_OEM_DATA", " ", "\n"}); rc != err::ok) return rc;
    // Only a complete data file takes its name.
    if (!ctx.run.dataOut->commit()) return err::writeError;
    showProgress(ctx, 0, 0);
    return err::ok;
}

}  // namespace kesta
