// The register group sections: one per exported group, entry by entry.
#include <span>
#include <string>

#include "bios/register_layout.h"
#include "datafile/grammar.h"
#include "datafile/values.h"
#include "export/sections.h"

namespace kesta {

namespace {

// Writes one table entry in three parts: the named fields, the header bytes that no field names,
// and the registers with their closing line. All the addresses come from the layout functions,
// which are given the image's legacy flag each time.
ErrorCode exportEntry(const ExportContext& ex, const RegisterGroup& g, int j) {
    const BiosImage& image = ex.image;
    DataFileWriter& out = ex.out;
    const bool legacy = image.legacyXmodeLayout;
    std::string value;
    // The report names the group as the import reads its heading: upper-cased.
    std::string section, entry;
    // Both names are needed only for reports and stay empty without a reporter.
    if (ex.reporter != nullptr) {
        section = upperCase(g.groupName);
        entry = std::to_string(j + 1);
    }
    // A group with a single entry gets no entry comment.
    if (g.entryCount > 1)
        out.writeLine({grammar::kCommentStart, g.groupName, " table entry ", std::to_string(j + 1), "\n", "\n"});
    for (int k = 0; k < g.fieldCount; ++k) {
        const FieldDescriptor& field = g.groupFields[static_cast<std::size_t>(k)];
        const std::uint16_t at = entryFieldOffset(g, legacy, j, k, FieldWhat::namedField);
        formatValue(image, field.fieldType, at, 0, value);
        if (ex.reporter != nullptr)
            ex.reporter->report(image, section, entry, field.fieldName, value, at,
                                valueWidth(field.fieldType));
        out.writeLine({field.fieldName, grammar::kValueOpen, value, grammar::kValueClose, "\n"});
    }
    // A header of 10 bytes whose fields cover 8 leaves two bytes, numbered 1 and 2. Fields that
    // cover more than the header mean a bad table; by then the named fields are already written,
    // but the error keeps the file from being finished.
    const int others = g.headerBytes - g.fieldBytes;
    if (others < 0) return err::badConfigTable;
    const std::uint16_t extra = entryFieldOffset(g, legacy, j, 0, FieldWhat::extraBytes);
    for (int m = 0; m < others; ++m) {
        const auto at = static_cast<std::uint16_t>(extra + m);
        formatValue(image, ItemType::HEX_BYTE, at, 0, value);
        const std::string number = formatItemNumber(static_cast<unsigned>(m + 1));
        // The report uses the upper-cased group name here, while the line in the file keeps the
        // name as the directory has it.
        if (ex.reporter != nullptr)
            ex.reporter->report(image, section, entry, section + std::string(grammar::kOtherByte) + number, value,
                                at, 1);
        out.writeLine({g.groupName, grammar::kOtherByte, number, grammar::kValueOpen, value, grammar::kValueClose, "\n"});
    }
    out.writeLine({g.groupName, grammar::kConfigTable, grammar::kSubheadingEnd, "\n"});
    for (int k = 0; k < g.registerCount; ++k) {
        RegisterOffsets r = registerOffsets(g, legacy, j, k);
        std::uint8_t byte = image.readByte(r.valueAt);
        // An offset of 0 means that the table stores no index for the register, so registers are
        // numbered by position from 1.
        std::uint16_t index =
            r.indexAt != 0 ? image.readByte(r.indexAt) : static_cast<std::uint16_t>(k + 1);
        // Without a stored mask, zero is passed to the formatter.
        std::uint8_t mask = r.maskAt != 0 ? image.readByte(r.maskAt) : 0;
        // "\t", the label, the index, "=[", the bits, "]\n", laid out in place.
        char line[24] = {'\t'};
        // The index is always placed at position 3, so the label has to fill both of its
        // characters.
        registerLabel(image, r).copy(line + 1, 2);
        // An index takes at most four characters, so the longest line is 3 + 4 + 2 + 9 + 2 = 20
        // and fits the buffer.
        std::size_t at = 3 + formatIndex(index, std::span<char, 4>(line + 3, 4));
        line[at++] = '=';
        line[at++] = '[';
        formatBinaryByte(byte, mask, std::span<char, 9>(line + at, 9));
        at += 9;
        line[at++] = ']';
        // The report below counts back from the line's end. With a two-digit index the line is 18
        // characters long: the name is the 4 after the tab, and the value starts at position 7,
        // just after the bracket.
        line[at++] = '\n';
        // The name is the label and index as written; the value its nine characters.
        if (ex.reporter != nullptr)
            ex.reporter->report(image, section, entry, std::string_view(line + 1, at - 14),
                                std::string_view(line + at - 11, 9), r.valueAt, 1);
        out.write(std::string_view(line, at));
    }
    out.writeLine({grammar::kIndent, grammar::kRegistersEnd, grammar::kValueOpen, grammar::kRegistersEndValue, grammar::kValueClose, "\n", "\n"});
    return err::ok;
}

}  // namespace

// Groups fill the slots from the front, and the first slot with an empty name ends the list.
ErrorCode exportRegisterGroups(const ExportContext& ex) {
    std::size_t g = 0;
    for (; g < kGroupSlotCount && !ex.dir.slots[g].groupName.empty(); ++g) {
        const RegisterGroup& group = ex.dir.slots[g];
        // A group that is not exported is passed over but still takes up a slot in the count
        // checked at the end.
        if ((group.groupFlags & kGroupExported) == 0) continue;
        ex.out.writeLine({grammar::kHeadingStart, group.groupName, grammar::kHeadingEnd, "\n"});
        ex.out.writeLine({grammar::kCommentStart, "\n", grammar::kCommentStart, group.groupDescription, "\n", grammar::kCommentStart, "\n", "\n"});
        for (int j = 0; j < group.entryCount; ++j) {
            // A table may hold many thousand lines: a failed write ends it at the next entry.
            if (ex.out.failed()) return err::writeError;
            // The first entry that fails ends the section, and the groups after it are not
            // written.
            if (ErrorCode rc = exportEntry(ex, group, j); rc != err::ok) return rc;
        }
        ex.out.writeLine({"\n", "\n"});
    }
    // The slots must keep one free: a full set means a malformed directory.
    return g == kGroupSlotCount ? err::badConfigTable : err::ok;
}

}  // namespace kesta
