// The register group sections: one per exported group, entry by entry.
#include <string>

#include "bios/directory.h"
#include "bios/register_layout.h"
#include "datafile/values.h"
#include "driver/context.h"
#include "export/export.h"

namespace kesta {

namespace {

std::string_view registerLabel(const BiosImage& image, const RegisterOffsets& r) {
    if (r.indexAt == 0) return "XX";
    if (r.portAt == 0) return "ER";
    std::uint16_t port = image.readWord(r.portAt);
    std::uint8_t low = static_cast<std::uint8_t>(port);
    if (low == 0xC4) return "SR";
    if (low == 0xD4 || port == 0x3B4) return "CR";
    if (low == 0xCE) return "GR";
    return "xx";
}

ErrorCode exportEntry(Context& ctx, const RegisterGroup& g, int j) {
    const bool legacy = ctx.image.legacyXmodeLayout;
    std::string value;
    if (g.entryCount > 1)
        if (ErrorCode rc = writeLine(ctx, {"REM\t", g.groupName, " table entry ", std::to_string(j + 1),
                                           "\n", "\n"});
            rc != err::ok)
            return rc;
    for (int k = 0; k < g.fieldCount; ++k) {
        const FieldDescriptor& field = g.groupFields[static_cast<std::size_t>(k)];
        formatValue(ctx.image, field.fieldType,
                    entryFieldOffset(g, legacy, j, k, FieldWhat::namedField), 0, value);
        if (ErrorCode rc = writeLine(ctx, {field.fieldName, "=[", value, "]", "\n"}); rc != err::ok)
            return rc;
    }
    const int others = g.headerBytes - g.fieldBytes;
    if (others < 0) return err::badConfigTable;
    const std::uint16_t extra = entryFieldOffset(g, legacy, j, 0, FieldWhat::extraBytes);
    for (int m = 0; m < others; ++m) {
        formatValue(ctx.image, HEX_BYTE, static_cast<std::uint16_t>(extra + m), 0, value);
        if (ErrorCode rc = writeLine(ctx, {g.groupName, "_OTHER_BYTE_",
                                           formatNumber(static_cast<std::uint16_t>(m + 1), 10),
                                           "=[", value, "]", "\n"});
            rc != err::ok)
            return rc;
    }
    if (ErrorCode rc = writeLine(ctx, {g.groupName, "_CONFIG_TABLE", ":", "\n"}); rc != err::ok)
        return rc;
    for (int k = 0; k < g.registerCount; ++k) {
        RegisterOffsets r = registerOffsets(g, legacy, j, k);
        std::uint8_t byte = ctx.image.readByte(r.valueAt);
        std::uint16_t index = r.indexAt != 0 ? ctx.image.readByte(r.indexAt)
                                             : static_cast<std::uint16_t>(k + 1);
        std::uint8_t mask = r.maskAt != 0 ? ctx.image.readByte(r.maskAt) : 0;
        if (ErrorCode rc = writeLine(ctx, {"\t", registerLabel(ctx.image, r),
                                           upperCase(formatNumber(index, 16)), "=[",
                                           formatBinaryByte(byte, mask), "]", "\n"});
            rc != err::ok)
            return rc;
    }
    return writeLine(ctx, {"\t", "ERXX", "=[", "---------", "]", "\n", "\n"});
}

}  // namespace

ErrorCode exportRegisterGroups(Context& ctx) {
    std::size_t g = 0;
    for (; g < kGroupSlotCount && !ctx.dir.slots[g].groupName.empty(); ++g) {
        const RegisterGroup& group = ctx.dir.slots[g];
        if ((group.groupFlags & 0x01) == 0) continue;
        if (ErrorCode rc = writeLine(ctx, {"%%%\t", group.groupName, " ", "\n"}); rc != err::ok)
            return rc;
        if (ErrorCode rc = writeLine(ctx, {"REM\t", "\n", "REM\t", group.groupDescription, "\n",
                                           "REM\t", "\n", "\n"});
            rc != err::ok)
            return rc;
        for (int j = 0; j < group.entryCount; ++j)
            if (ErrorCode rc = exportEntry(ctx, group, j); rc != err::ok) return rc;
        if (ErrorCode rc = writeLine(ctx, {"\n", "\n"}); rc != err::ok) return rc;
    }
    // The slots must keep one free: a full set means a malformed directory.
    return g == kGroupSlotCount ? err::badConfigTable : err::ok;
}

}  // namespace kesta
