// The PARM section: the standard table's 29 entries, then the extended ones.
#include <array>
#include <cstring>

#include "bios/catalogue.h"
#include "datafile/grammar.h"
#include "datafile/value_notes.h"
#include "datafile/values.h"
#include "import/sections.h"

namespace kesta {

namespace {

using grammar::kNamedParameterLines;
using grammar::kParameterLines;

// The name of entry e of a table in the report: "standard mode 3", "extended 1".
ShortName entryName(bool extended, int e) {
    ShortName name;
    if (extended)
        name.add("extended ").addNumber(static_cast<unsigned>(e + 1));
    else if (static_cast<std::size_t>(e) < kStandardModeCount)
        name.add("standard mode ").add(StandardModeLabels[static_cast<std::size_t>(e)]);
    else
        name.add("standard ").addNumber(static_cast<unsigned>(e + 1));
    return name;
}

// The name comes from the export's table, not from the typed line, so a renamed line is still
// reported under its usual name. `r.entry` is only a view into `entry`, which must therefore
// outlive the call.
void reportLine(const ImportContext& im, const ShortName& entry, int v, ItemType type, std::uint16_t at,
                std::uint16_t value) {
    ReportedValue r;
    r.section = grammar::kParameterSection;
    r.entry = entry.view();
    r.name = grammar::kParameterLineNames[static_cast<std::size_t>(v)].view();
    r.byPosition = v >= kNamedParameterLines;
    r.note = noteOfValue(im.in.token(1), type, value);
    reportStored(im.in, *im.observer, r, type, im.in.typedToken(1), at, value);
}

// Whether a line's name (upper case) is the export's name of line v, which from line 4 on has
// four characters: compared at once.
inline bool sameName(std::string_view word, std::size_t v) {
    const std::string_view name = grammar::kParameterLineNames[v].view();
    // The four-byte copies are valid only when both names have exactly four characters; any other
    // length takes the ordinary comparison, since a shorter word would be read past its end.
    if (word.size() != 4 || name.size() != 4) return word == name;
    std::uint32_t a = 0, b = 0;
    std::memcpy(&a, word.data(), 4);
    std::memcpy(&b, name.data(), 4);
    return a == b;
}

// Tells the observer of an entry whose values are stored: its bytes and their lines.
void reportEntry(const ImportContext& im, bool extended, int e, std::uint16_t base,
                 const std::array<std::uint32_t, kParameterEntryBytes>& lines) {
    std::array<std::uint8_t, kParameterEntryBytes> bytes {};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = im.image.readByte(static_cast<std::uint16_t>(base + i));
    const ShortName entry = entryName(extended, e);
    im.observer->parameterEntry({entry.view(), extended, bytes, lines});
}

// A table of `count` entries at `base`. Read alone, the standard table has its 29 entries and
// the extended one runs while the next line opens an entry. Made for each way of reading, so that
// the import's loop asks nothing of the other.
template <bool kAlone>
ErrorCode importParameterTable(ImportContext& im, int count, std::uint16_t base, bool extended) {
    std::uint16_t p = base;
    constexpr bool store = !kAlone;
    const bool entries = store && im.observer != nullptr && im.observer->wantsEntries();
    const bool untilNoEntry = kAlone && extended;
    std::array<std::uint32_t, kParameterEntryBytes> lines {};
    for (int e = 0; untilNoEntry || e < count; ++e) {
        if (untilNoEntry) {
            if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
            im.in.hold();
            if (im.in.token(0) != ParameterFieldList[0].parmName) return err::ok;
        }
        const std::uint16_t entryStart = p;
        const ShortName entry = im.everyValue ? entryName(extended, e) : ShortName {};
        for (int v = 0; v < kParameterLines; ++v) {
            if (ErrorCode rc = im.in.readValueLine(grammar::kParameterLineOpenings[static_cast<std::size_t>(v)]);
                rc != err::ok)
                return rc;
            // Only the first four lines of an entry are known by name; the
            // rest are taken by position.
            if (v < kNamedParameterLines &&
                im.in.token(0) != ParameterFieldList[static_cast<std::size_t>(v)].parmName)
                return refuseLine(im, err::parameterData,
                                  {grammar::kParameterSection, entryName(extended, e).view(),
                                   ParameterFieldList[static_cast<std::size_t>(v)].parmName});
            const ItemType type = grammar::parameterLineType(v);
            std::uint16_t value = 0;
            if (ErrorCode rc = parseLineValue(im.in, type, value); rc != err::ok) return rc;
            if constexpr (store)
                if (ErrorCode rc = storeValue(im.image, p, 0, type, value); rc != err::ok) return rc;
            if (im.observer != nullptr &&
                (im.everyValue || (type == ItemType::HEX_BYTE && value > 0xFF) ||
                 (v >= kNamedParameterLines && !sameName(im.in.token(0), static_cast<std::size_t>(v)))))
                reportLine(im, im.everyValue ? entry : entryName(extended, e), v, type, store ? p : std::uint16_t {0},
                           value);
            if (entries) {
                const std::size_t at = static_cast<std::uint16_t>(p - entryStart);
                lines[at] = im.in.importLineNumber();
                if (v == 3) lines[at + 1] = lines[at];
            }
            p = static_cast<std::uint16_t>(p + (v == 3 ? 2 : 1));
        }
        if (entries) reportEntry(im, extended, e, entryStart, lines);
    }
    return err::ok;
}

}  // namespace

ErrorCode importParameterTables(ImportContext& im) {
    const Directory& dir = im.dir;
    im.progress.showProgress(-1, 35);
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (!im.in.token(0).starts_with(grammar::kStandardTable)) return err::parameterHeading;
    const auto table = im.alone ? importParameterTable<true> : importParameterTable<false>;
    if (ErrorCode rc = table(im, kStandardModeCount, dir.standardParmOffset, false);
        rc != err::ok)
        return rc;
    im.progress.showProgress(-1, 44);
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (!im.in.token(0).starts_with(grammar::kExtendedTable)) return err::parameterHeading;
    return table(im, dir.extendedEntryCount(), dir.extendedParmOffset, true);
}

}  // namespace kesta
