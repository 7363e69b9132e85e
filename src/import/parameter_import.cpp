// The PARM section: the standard table's 29 entries, then the extended ones.
#include "bios/catalogue.h"
#include "datafile/values.h"
#include "import/sections.h"

namespace kesta {

namespace {

constexpr int kValueLinesPerEntry = 63;
constexpr int kNamedLines = 4;

ErrorCode importParameterTable(ImportContext& im, int count, std::uint16_t base) {
    std::uint16_t p = base;
    for (int e = 0; e < count; ++e) {
        for (int v = 0; v < kValueLinesPerEntry; ++v) {
            if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
            // Only the first four lines of an entry are known by name; the
            // rest are taken by position.
            if (v < kNamedLines &&
                im.in.token(0) != ParameterFieldList[static_cast<std::size_t>(v)].parmName)
                return err::parameterData;
            const ItemType type = v == 3 ? ParameterFieldList[3].parmType : ParameterFieldList[0].parmType;
            std::uint16_t value = 0;
            if (ErrorCode rc = parseLineValue(im.in, type, value); rc != err::ok) return rc;
            if (ErrorCode rc = storeValue(im.image, p, 0, type, value); rc != err::ok) return rc;
            p = static_cast<std::uint16_t>(p + (v == 3 ? 2 : 1));
        }
    }
    return err::ok;
}

}  // namespace

ErrorCode importParameterTables(ImportContext& im) {
    const Directory& dir = im.dir;
    im.progress.showProgress(-1, 35);
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (!im.in.token(0).starts_with("STANDARD_PARM")) return err::parameterHeading;
    if (ErrorCode rc = importParameterTable(im, kStandardModeCount, dir.standardParmOffset);
        rc != err::ok)
        return rc;
    im.progress.showProgress(-1, 44);
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (!im.in.token(0).starts_with("EXTENDED_PARM")) return err::parameterHeading;
    return importParameterTable(im, dir.extendedEntryCount(), dir.extendedParmOffset);
}

}  // namespace kesta
