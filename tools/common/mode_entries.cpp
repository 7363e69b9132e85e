#include "mode_entries.h"

#include <map>

#include "bios/directory.h"
#include "bios/image.h"
#include "bios/mode_timing.h"
#include "datafile/grammar.h"
#include "datafile/value_report.h"
#include "datafile/values.h"
#include "hex_text.h"

namespace kesta::tools {

namespace {

std::array<std::uint8_t, kParameterEntryBytes> entryBytes(const BiosImage& image, std::uint16_t at) {
    std::array<std::uint8_t, kParameterEntryBytes> bytes {};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = image.readByte(static_cast<std::uint16_t>(at + i));
    return bytes;
}

// The byte of an entry that a value named `name` begins at, and its type; -1 for none.
int valueOffset(std::string_view name, ItemType& type) {
    type = ItemType::HEX_BYTE;
    for (const ParameterField& f : ParameterFieldList) {
        if (f.valueCount == 1 && f.parmName == name) {
            type = f.parmType;
            return f.entryOffset;
        }
    }
    return entryRegisterOffset(name);
}

}  // namespace

std::vector<ModeEntry> modeEntries(const BiosImage& image, const Directory& dir) {
    std::vector<ModeEntry> out;
    for (std::size_t i = 0; i < kStandardModeCount; ++i) {
        ModeEntry e;
        e.entry = "standard mode " + std::string(StandardModeLabels[i]);
        e.label = "mode " + std::string(StandardModeLabels[i]);
        e.bytes = entryBytes(image, static_cast<std::uint16_t>(dir.standardParmOffset + i * kParameterEntryBytes));
        out.push_back(std::move(e));
    }
    const int extended = dir.extendedEntryCount();
    for (int i = 0; i < extended; ++i) {
        ModeEntry e;
        e.entry = "extended " + std::to_string(i + 1);
        const auto k = static_cast<std::size_t>(i);
        // The extended entries are titled by their XMODE mode number where each has one.
        const bool numbered = (dir.slots[kXmodeSlot].groupFlags & kGroupHasModeCount) == 0 && k < dir.xmodeNumbers.size();
        e.label = numbered ? "mode " + formatNumber(dir.xmodeNumbers[k], 16) : e.entry;
        e.extended = true;
        e.bytes = entryBytes(image, static_cast<std::uint16_t>(dir.extendedParmOffset + k * kParameterEntryBytes));
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<ModeEntry> modeEntries(const std::vector<NamedValue>& values) {
    std::vector<ModeEntry> out;
    std::vector<std::size_t> counts;  // the values of each entry read
    std::map<std::string, std::size_t, std::less<>> index;
    for (const NamedValue& v : values) {
        if (v.section != grammar::kParameterSection) continue;
        ItemType type {};
        const int at = valueOffset(v.name, type);
        if (at < 0) continue;
        auto [it, fresh] = index.emplace(v.entry, out.size());
        if (fresh) {
            ModeEntry e;
            e.entry = v.entry;
            e.label = std::string(modeName(v.entry));
            e.extended = !v.entry.starts_with("standard");
            out.push_back(std::move(e));
            counts.push_back(0);
        }
        ++counts[it->second];
        // The reader parses a line once it is upper-cased.
        std::string text = v.value;
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        std::uint16_t value = 0;
        if (parseValue(text, type, value) != err::ok) continue;
        ModeEntry& e = out[it->second];
        e.bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value & 0xFF);
        if (type == ItemType::HEX_WORD) e.bytes[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    // An entry that a file ends in the middle of has no timing to tell.
    std::vector<ModeEntry> whole;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (counts[i] == grammar::kParameterLines) whole.push_back(std::move(out[i]));
    return whole;
}

}  // namespace kesta::tools
