// A register group section: entry by entry, its fields, further header bytes,
// the config table line, the registers and the closing ERXX line.
#include "bios/directory.h"
#include "bios/register_layout.h"
#include "datafile/values.h"
#include "import/sections.h"

namespace kesta {

namespace {

ErrorCode importEntry(ImportContext& im, const RegisterGroup& g, const std::string& name, int j) {
    BiosImage& image = im.image;
    const bool legacy = image.legacyXmodeLayout;
    for (int k = 0; k < g.fieldCount; ++k) {
        const FieldDescriptor& field = g.groupFields[static_cast<std::size_t>(k)];
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        if (im.in.token(0) != field.fieldName) return err::tableSubheading;
        std::uint16_t value = 0;
        if (ErrorCode rc = parseLineValue(im.in, field.fieldType, value); rc != err::ok) return rc;
        if (ErrorCode rc = storeValue(image, entryFieldOffset(g, legacy, j, k, FieldWhat::namedField),
                                      0, field.fieldType, value);
            rc != err::ok)
            return rc;
    }
    const int others = g.headerBytes - g.fieldBytes;
    if (others < 0) return err::badConfigTable;
    const std::uint16_t base = entryFieldOffset(g, legacy, j, 0, FieldWhat::extraBytes);
    for (int m = 0; m < others; ++m) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        if (im.in.token(0) != name + "_OTHER_BYTE_" + formatNumber(static_cast<std::uint16_t>(m + 1), 10))
            return err::tableSubheading;
        std::uint16_t value = 0;
        if (ErrorCode rc = parseLineValue(im.in, ItemType::HEX_BYTE, value); rc != err::ok) return rc;
        if (ErrorCode rc = storeValue(image, static_cast<std::uint16_t>(base + m), 0, ItemType::HEX_BYTE, value);
            rc != err::ok)
            return rc;
    }
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (im.in.token(0) != name + "_CONFIG_TABLE") return err::tableSubheading;
    for (int r = 0; r < g.registerCount; ++r) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        if (im.in.token(0) == "ERXX") return err::missingRegister;
        RegisterOffsets at = registerOffsets(g, legacy, j, r);
        std::uint8_t old = image.readByte(at.valueAt);
        std::uint8_t mask = at.maskAt != 0 ? image.readByte(at.maskAt) : 0;
        std::uint16_t value = 0;
        if (ErrorCode rc = parseLineValue(im.in, ItemType::BIN_BYTE, value); rc != err::ok) return rc;
        // Bits set in the mask keep the image's value.
        std::uint16_t merged = at.indexAt != 0
                                   ? static_cast<std::uint16_t>((old & mask) | (value & ~mask))
                                   : value;
        if (ErrorCode rc = storeValue(image, at.valueAt, 0, ItemType::BIN_BYTE, merged); rc != err::ok)
            return rc;
    }
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    return im.in.token(0) == "ERXX" ? err::ok : err::erxxExpected;
}

}  // namespace

ErrorCode importRegisterGroup(ImportContext& im, int slot) {
    const RegisterGroup& g = im.dir.slots[static_cast<std::size_t>(slot)];
    const std::string name = upperCase(g.groupName);
    for (int j = 0; j < g.entryCount; ++j)
        if (ErrorCode rc = importEntry(im, g, name, j); rc != err::ok) return rc;
    return err::ok;
}

}  // namespace kesta
