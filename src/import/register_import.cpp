// A register group section: entry by entry, its fields, further header bytes,
// the config table line, the registers and the closing ERXX line.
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

ErrorCode importEntry(ImportContext& im, const RegisterGroup& g, const std::string& name, int j) {
    BiosImage& image = im.image;
    const bool legacy = image.legacyXmodeLayout;
    for (int k = 0; k < g.fieldCount; ++k) {
        const FieldDescriptor& field = g.groupFields[static_cast<std::size_t>(k)];
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        if (im.in.token(0) != field.fieldName) return refuseEntryLine(im, err::tableSubheading, name, j, field.fieldName);
        std::uint16_t value = 0;
        if (ErrorCode rc = parseLineValue(im.in, field.fieldType, value); rc != err::ok) return rc;
        const std::uint16_t at = entryFieldOffset(g, legacy, j, k, FieldWhat::namedField);
        if (ErrorCode rc = storeValue(image, at, 0, field.fieldType, value); rc != err::ok) return rc;
        if (im.observer != nullptr) reportField(im, name, j, field.fieldName, field.fieldType, at, value);
    }
    const int others = g.headerBytes - g.fieldBytes;
    if (others < 0) return err::badConfigTable;
    const std::uint16_t base = entryFieldOffset(g, legacy, j, 0, FieldWhat::extraBytes);
    for (int m = 0; m < others; ++m) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        const std::string other = name + std::string(grammar::kOtherByte) +
                                  formatNumber(static_cast<std::uint16_t>(m + 1), 10);
        if (im.in.token(0) != other) return refuseEntryLine(im, err::tableSubheading, name, j, other);
        std::uint16_t value = 0;
        if (ErrorCode rc = parseLineValue(im.in, ItemType::HEX_BYTE, value); rc != err::ok) return rc;
        const auto at = static_cast<std::uint16_t>(base + m);
        if (ErrorCode rc = storeValue(image, at, 0, ItemType::HEX_BYTE, value); rc != err::ok) return rc;
        if (im.observer != nullptr) reportField(im, name, j, other, ItemType::HEX_BYTE, at, value);
    }
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (const std::string table = name + std::string(grammar::kConfigTable); im.in.token(0) != table)
        return refuseEntryLine(im, err::tableSubheading, name, j, table);
    for (int r = 0; r < g.registerCount; ++r) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        if (im.in.token(0) == grammar::kRegistersEnd) return refuseEntryLine(im, err::missingRegister, name, j, {});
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
    const std::string name = upperCase(g.groupName);
    for (int j = 0; j < g.entryCount; ++j)
        if (ErrorCode rc = importEntry(im, g, name, j); rc != err::ok) return rc;
    return err::ok;
}

}  // namespace kesta
