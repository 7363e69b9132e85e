// The OEM item sections: one per entry of the BIOS's OEM item table.
#include <string>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "datafile/values.h"
#include "driver/context.h"
#include "export/export.h"

namespace kesta {

namespace {

struct StringExportState {
    int stringIndex = 0;
    int otherNumber = 1;
    bool headingPending = true;
    bool namedCommentPending = true;
    bool otherCommentPending = true;
};

ErrorCode writeComment(Context& ctx, std::string_view text) {
    return writeLine(ctx, {"REM\t", "\n", "REM\t", text, "\n", "REM\t", "\n"});
}

ErrorCode exportString(Context& ctx, const ItemTypeInfo& info, const OemItemEntry& entry,
                       StringExportState& s) {
    if (s.headingPending) {
        s.headingPending = false;
        if (ErrorCode rc = writeLine(ctx, {"REM\tDATA FORMAT : ", info.typeText, "\n"}); rc != err::ok)
            return rc;
        if (ErrorCode rc = writeLine(ctx, {"%%%\t", info.typeKeyword, " ", "\n"}); rc != err::ok)
            return rc;
    }
    ++s.stringIndex;
    // A BIOS for a single chip keeps its strings behind the version text.
    std::uint16_t offset = ctx.dir.singleChipList
                               ? static_cast<std::uint16_t>(ctx.dir.versionTextOffset +
                                                            kStringOffsetFromVersion)
                               : entry.offset;
    if (s.stringIndex <= info.namedCount) {
        if (s.namedCommentPending) {
            s.namedCommentPending = false;
            if (ErrorCode rc = writeComment(ctx, info.namedText); rc != err::ok) return rc;
        }
        std::string text = ctx.image.readText(offset, false, kWindowSize);
        return writeLine(ctx, {info.itemNames[static_cast<std::size_t>(s.stringIndex - 1)], ":",
                               "\n", "BEGIN", "\n", text, "END", "\n", "\n", "\n"});
    }
    if (s.otherCommentPending) {
        s.otherCommentPending = false;
        if (ErrorCode rc = writeComment(ctx, info.otherText); rc != err::ok) return rc;
    }
    std::string text = ctx.image.readText(offset, false, entry.count);
    std::string number = formatNumber(static_cast<std::uint16_t>(s.otherNumber++), 10);
    return writeLine(ctx, {info.otherKeyword, "_", number, ":", "\n", "\t", "=[", text, "]", "\n",
                           "\n"});
}

ErrorCode exportValues(Context& ctx, const ItemTypeInfo& info, const OemItemEntry& entry) {
    if (ErrorCode rc = writeLine(ctx, {"REM\tDATA FORMAT : ", info.typeText, "\n"}); rc != err::ok)
        return rc;
    if (ErrorCode rc = writeLine(ctx, {"%%%\t", info.typeKeyword, " ", "\n"}); rc != err::ok)
        return rc;
    // A type without a description shortens its comment to two REM lines;
    // the next line end closes the second of them.
    ErrorCode rc = info.namedText.empty() ? writeLine(ctx, {"REM\t", "\n", "REM\t"})
                                          : writeComment(ctx, info.namedText);
    if (rc != err::ok) return rc;
    std::string value;
    const int count = entry.count;
    if (info.namedCount <= count) {
        for (int i = 0; i < info.namedCount; ++i) {
            formatValue(ctx.image, entry.type, entry.offset, i, value);
            if (ErrorCode r = writeLine(ctx, {info.itemNames[static_cast<std::size_t>(i)], "=[",
                                              value, "]", "\n"});
                r != err::ok)
                return r;
        }
        if (ErrorCode r = writeLine(ctx, {"\n", "\n"}); r != err::ok) return r;
    }
    if (count - info.namedCount > 0) {
        if (ErrorCode r = writeComment(ctx, info.otherText); r != err::ok) return r;
        for (int i = info.namedCount, n = 1; i < count; ++i, ++n) {
            formatValue(ctx.image, entry.type, entry.offset, i, value);
            if (ErrorCode r = writeLine(ctx, {info.otherKeyword, "_",
                                              formatNumber(static_cast<std::uint16_t>(n), 10),
                                              "=[", value, "]", "\n"});
                r != err::ok)
                return r;
        }
    }
    return writeLine(ctx, {"\n", "\n"});
}

}  // namespace

ErrorCode exportOemItems(Context& ctx) {
    StringExportState strings;
    for (const OemItemEntry& entry : oemItemEntries(ctx.image)) {
        if (entry.count == 0) continue;
        int row = 0;
        const ItemTypeInfo* info = findItemTypeByCode(entry.type, row);
        if (info == nullptr) return err::badOemData;
        ErrorCode rc = entry.type == STRING ? exportString(ctx, *info, entry, strings)
                                            : exportValues(ctx, *info, entry);
        if (rc != err::ok) return rc;
    }
    return err::ok;
}

}  // namespace kesta
