// The PARM section: the standard and the extended video-mode parameter tables.
#include <string>

#include "bios/catalogue.h"
#include "datafile/values.h"
#include "driver/context.h"
#include "export/export.h"

namespace kesta {

namespace {

enum TableKind { standardTable = 1, extendedTable = 2 };

ErrorCode exportParameterTable(Context& ctx, TableKind kind, int count, std::uint16_t offset,
                               std::uint8_t flags) {
    const bool standard = kind == standardTable;
    if (ErrorCode rc = writeLine(ctx, {"REM\t", "\n", "REM\t",
                                       standard ? "Standard VGA modes Parameter tables"
                                                : "Extended video modes Parameter tables",
                                       "\n", "REM\t", "\n"});
        rc != err::ok)
        return rc;
    if (ErrorCode rc = writeLine(ctx, {standard ? "STANDARD_PARM" : "EXTENDED_PARM",
                                       "_CONFIG_TABLE", ":", "\n", "\n"});
        rc != err::ok)
        return rc;
    std::uint16_t runningNumber = 2;
    std::string value;
    for (int i = 0; i < count; ++i) {
        ErrorCode rc;
        if (standard) {
            rc = writeLine(ctx, {"REM\t", "mode ", StandardModeLabels[static_cast<std::size_t>(i)],
                                 " standard parameter", "\n", "\n"});
        } else if ((flags & 0x20) != 0) {
            rc = writeLine(ctx, {"REM\t", "entry ", formatNumber(runningNumber++, 16),
                                 " standard parameter for extended mode", "\n", "\n"});
        } else {
            std::uint16_t mode = static_cast<std::size_t>(i) < ctx.dir.xmodeNumbers.size()
                                     ? ctx.dir.xmodeNumbers[static_cast<std::size_t>(i)]
                                     : 0;
            rc = writeLine(ctx, {"REM\t", "mode ", formatNumber(mode, 16), " standard parameter",
                                 "\n", "\n"});
        }
        if (rc != err::ok) return rc;
        for (const ParameterField& field : ParameterFieldList) {
            auto at = static_cast<std::uint16_t>(offset + field.entryOffset);
            if (field.valueCount == 1) {
                formatValue(ctx.image, field.parmType, at, 0, value);
                if (ErrorCode r = writeLine(ctx, {"\t", field.parmName, "=[", value, "]", "\n"});
                    r != err::ok)
                    return r;
            } else {
                for (int k = 0; k < field.valueCount; ++k) {
                    formatValue(ctx.image, field.parmType, static_cast<std::uint16_t>(at + k), 0,
                                value);
                    std::string index = upperCase(
                        formatNumber(static_cast<std::uint16_t>(field.firstIndex + k), 16));
                    if (ErrorCode r =
                            writeLine(ctx, {"\t", field.parmName, index, "=[", value, "]", "\n"});
                        r != err::ok)
                        return r;
                }
            }
            if (field.blankLineAfter)
                if (ErrorCode r = writeLine(ctx, {"\n"}); r != err::ok) return r;
        }
        if (ErrorCode r = writeLine(ctx, {"\n"}); r != err::ok) return r;
        offset = static_cast<std::uint16_t>(offset + kParameterEntryBytes);
    }
    return err::ok;
}

}  // namespace

ErrorCode exportParameterTables(Context& ctx) {
    const Directory& dir = ctx.dir;
    if (ErrorCode rc = writeLine(ctx, {"%%%\t", "PARM", " ", "\n"}); rc != err::ok) return rc;
    if (ErrorCode rc = exportParameterTable(ctx, standardTable, dir.standardModeCount,
                                            dir.standardParmOffset, 0);
        rc != err::ok)
        return rc;
    showProgress(ctx, 2, 1);
    return exportParameterTable(ctx, extendedTable, dir.extendedEntryCount(),
                                dir.extendedParmOffset, dir.slots[1].groupFlags);
}

}  // namespace kesta
