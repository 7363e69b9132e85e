// A register group section: entry by entry, its fields, further header bytes,
// the config table line, the registers and the closing ERXX line.
#include <limits>
#include <string>

#include "bios/directory.h"
#include "bios/register_layout.h"
#include "datafile/grammar.h"
#include "datafile/value_notes.h"
#include "datafile/values.h"
#include "import/sections.h"

namespace kesta {

namespace {

// Tells the observer of a value of entry j stored from the current line.
void reportValue(const ImportContext& im, std::string_view section, int j, std::string_view name,
                 ItemType type, std::uint16_t at, std::uint16_t value, ReportedValue& v) {
    ShortName entry;
    entry.addNumber(static_cast<unsigned>(j + 1));
    v.section = section;
    v.entry = entry.view();
    v.name = name;
    reportStored(im.in, *im.observer, v, type, im.in.typedToken(1), at, value);
}

void reportField(const ImportContext& im, std::string_view section, int j, std::string_view name,
                 ItemType type, std::uint16_t at, std::uint16_t value) {
    // A field's name is checked: only its value can give a warning.
    const ValueNote note = noteOfValue(im.in.token(1), type, value);
    if (!im.everyValue && note == ValueNote::none) return;
    ReportedValue v;
    v.note = note;
    reportValue(im, section, j, name, type, at, value, v);
}

// Whether an upper-cased value is the export's text of `value` under `mask`: bits 7 to 4, '-',
// bits 3 to 0, an X for each masked bit.
bool isExportedBits(std::string_view text, std::uint8_t value, std::uint8_t mask) {
    if (text.size() != 9 || text[4] != '-') return false;
    for (std::size_t at = 0, bit = 7; at < 9; ++at) {
        if (at == 4) continue;
        const char want = (mask >> bit & 1) != 0 ? 'X' : (value >> bit & 1) != 0 ? '1' : '0';
        if (text[at] != want) return false;
        --bit;
    }
    return true;
}

// Tells the observer of register r of entry j, stored from the current line: always when it
// wants every value, else only when the line gives a warning. An unedited line is the export's
// text, its label and its bits with an x for each masked bit, and is told apart at once.
void reportRegister(const ImportContext& im, std::string_view section, int j, int r, const RegisterOffsets& at,
                    std::uint8_t mask, std::uint16_t stored) {
    const BiosImage& image = im.image;
    const auto number = static_cast<std::uint16_t>(at.indexAt != 0 ? image.readByte(at.indexAt) : r + 1);
    std::array<char, 6> label {};
    registerLabel(image, at).copy(label.data(), 2);
    const std::size_t labelSize = 2 + formatIndex(number, std::span<char, 4>(label.data() + 2, 4));
    const std::string_view name(label.data(), labelSize);
    if (!im.everyValue && sameLetters(im.in.token(0), name) &&
        isExportedBits(im.in.token(1), static_cast<std::uint8_t>(stored), mask))
        return;
    ReportedValue v;
    v.mask = mask;
    v.byPosition = true;
    v.note = noteOfRegister(im.in.token(1), static_cast<std::uint8_t>(stored), mask);
    reportValue(im, section, j, name, ItemType::BIN_BYTE, at.valueAt, stored, v);
}

// The refusal of the line read last in entry j, which `expected` (when known) should begin.
ErrorCode refuseEntryLine(const ImportContext& im, ErrorCode rc, std::string_view section, int j,
                          std::string_view expected) {
    ShortName entry;
    entry.addNumber(static_cast<unsigned>(j + 1));
    return refuseLine(im, rc, {section, entry.view(), expected});
}

// A group's section as its readers see it: its name as headings give it, its named fields, and
// the BIOS's record of it, which read alone there is none of.
struct GroupShape {
    std::string name;
    std::span<const FieldDescriptor> fields;
    const RegisterGroup* group = nullptr;
};

// Whether the current line opens an entry of a group read alone: its first field, its first
// further header byte or its config table line.
bool opensEntry(const DataFileReader& in, const GroupShape& shape) {
    const std::string_view word = in.token(0), group = shape.name;
    if (!shape.fields.empty() && word == shape.fields[0].fieldName) return true;
    return word.size() > group.size() && word.starts_with(group) &&
           (word.substr(group.size()) == grammar::kConfigTable ||
            word.substr(group.size()).starts_with(grammar::kOtherByte));
}

// Entry j: its named fields, its further header bytes (with a BIOS as many as its header has
// beyond the fields; alone while they come), its config table line, its registers (with a
// BIOS as many as the group has; alone up to the ERXX line) and the ERXX line.
ErrorCode importEntry(ImportContext& im, const GroupShape& shape, int j) {
    BiosImage& image = im.image;
    const bool legacy = image.legacyXmodeLayout;
    const std::string& name = shape.name;
    const RegisterGroup* g = shape.group;
    for (std::size_t k = 0; k < shape.fields.size(); ++k) {
        const FieldDescriptor& field = shape.fields[k];
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        if (im.in.token(0) != field.fieldName) return refuseEntryLine(im, err::tableSubheading, name, j, field.fieldName);
        std::uint16_t value = 0;
        if (ErrorCode rc = parseLineValue(im.in, field.fieldType, value); rc != err::ok) return rc;
        std::uint16_t at = 0;
        if (g != nullptr) {
            at = entryFieldOffset(*g, legacy, j, static_cast<int>(k), FieldWhat::namedField);
            if (ErrorCode rc = storeValue(image, at, 0, field.fieldType, value); rc != err::ok) return rc;
        }
        if (im.observer != nullptr) reportField(im, name, j, field.fieldName, field.fieldType, at, value);
    }
    const int others = g != nullptr ? g->headerBytes - g->fieldBytes : std::numeric_limits<int>::max();
    if (others < 0) return err::badConfigTable;
    const std::uint16_t base = g != nullptr ? entryFieldOffset(*g, legacy, j, 0, FieldWhat::extraBytes) : 0;
    for (int m = 0; m < others; ++m) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        const std::string other = name + std::string(grammar::kOtherByte) +
                                  formatNumber(static_cast<std::uint16_t>(m + 1), 10);
        if (im.in.token(0) != other) {
            if (g == nullptr) {
                im.in.hold();  // the config table line, as it should be
                break;
            }
            return refuseEntryLine(im, err::tableSubheading, name, j, other);
        }
        std::uint16_t value = 0;
        if (ErrorCode rc = parseLineValue(im.in, ItemType::HEX_BYTE, value); rc != err::ok) return rc;
        const auto at = g != nullptr ? static_cast<std::uint16_t>(base + m) : std::uint16_t {0};
        if (g != nullptr)
            if (ErrorCode rc = storeValue(image, at, 0, ItemType::HEX_BYTE, value); rc != err::ok) return rc;
        if (im.observer != nullptr) reportField(im, name, j, other, ItemType::HEX_BYTE, at, value);
    }
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (const std::string table = name + std::string(grammar::kConfigTable); im.in.token(0) != table)
        return refuseEntryLine(im, err::tableSubheading, name, j, table);
    const int registers = g != nullptr ? g->registerCount : std::numeric_limits<int>::max();
    for (int r = 0; r < registers; ++r) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        if (im.in.token(0) == grammar::kRegistersEnd) {
            if (g == nullptr) return err::ok;
            return refuseEntryLine(im, err::missingRegister, name, j, {});
        }
        // Read alone, a heading where a register or the ERXX line is due: the entry has no end.
        if (g == nullptr && im.in.token(0) == grammar::kHeadingMarker)
            return refuseEntryLine(im, err::erxxExpected, name, j, grammar::kRegistersEnd);
        std::uint16_t value = 0;
        if (ErrorCode rc = parseLineValue(im.in, ItemType::BIN_BYTE, value); rc != err::ok) return rc;
        if (g == nullptr) {
            // Without the BIOS a register is known by its label alone, and its mask is unknown.
            if (im.observer != nullptr) {
                ReportedValue v;
                v.byPosition = true;
                reportValue(im, name, j, im.in.token(0), ItemType::BIN_BYTE, 0, value, v);
            }
            continue;
        }
        RegisterOffsets at = registerOffsets(*g, legacy, j, r);
        std::uint8_t old = image.readByte(at.valueAt);
        std::uint8_t mask = at.maskAt != 0 ? image.readByte(at.maskAt) : 0;
        // Bits set in the mask keep the image's value.
        std::uint16_t merged = at.indexAt != 0
                                   ? static_cast<std::uint16_t>((old & mask) | (value & ~mask))
                                   : value;
        if (ErrorCode rc = storeValue(image, at.valueAt, 0, ItemType::BIN_BYTE, merged); rc != err::ok)
            return rc;
        if (im.observer != nullptr) reportRegister(im, name, j, r, at, at.indexAt != 0 ? mask : 0, merged);
    }
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    return im.in.token(0) == grammar::kRegistersEnd
               ? err::ok
               : refuseEntryLine(im, err::erxxExpected, name, j, grammar::kRegistersEnd);
}

}  // namespace

ErrorCode importRegisterGroup(ImportContext& im, int slot) {
    const RegisterGroup& g = im.dir.slots[static_cast<std::size_t>(slot)];
    const GroupShape shape {upperCase(g.groupName), g.groupFields.first(static_cast<std::size_t>(g.fieldCount)), &g};
    for (int j = 0; j < g.entryCount; ++j)
        if (ErrorCode rc = importEntry(im, shape, j); rc != err::ok) return rc;
    return err::ok;
}

ErrorCode readRegisterGroupAlone(ImportContext& im, std::string_view keyword) {
    GroupShape shape {std::string(keyword), {}, nullptr};
    bool builtIn = false;
    for (const GroupCatalogue& c : BuiltInGroups)
        if (c.groupName == keyword) {
            shape.fields = c.groupFields;
            builtIn = true;
        }
    for (int j = 0;; ++j) {
        const std::uint32_t headingLine = im.in.importLineNumber();
        std::string heading;
        if (j == 0 && !builtIn) heading = im.in.importRawLine();
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        im.in.hold();
        if (!opensEntry(im.in, shape)) {
            // A group the catalogue does not name can only come from a BIOS's directory: a
            // section not laid out as one is refused as no BIOS's heading, at the heading.
            if (j == 0 && !builtIn) {
                if (im.refusedHeading != nullptr) *im.refusedHeading = {headingLine, std::move(heading)};
                return err::unrecognizedToken;
            }
            return err::ok;
        }
        if (ErrorCode rc = importEntry(im, shape, j); rc != err::ok) return rc;
    }
}

}  // namespace kesta
