// The PARM section: the standard and the extended video-mode parameter tables.
#include <span>
#include <string>

#include "bios/catalogue.h"
#include "datafile/grammar.h"
#include "datafile/values.h"
#include "export/sections.h"

namespace kesta {

namespace {

enum class TableKind { standard, extended };

// The wording depends on the table: a standard mode's label, a running entry number when the group
// has kGroupHasModeCount, or else the mode number from the directory. Only the second case
// advances runningNumber.
void writeEntryComment(const ExportContext& ex, TableKind kind, int i, std::uint8_t flags,
                       std::uint16_t& runningNumber) {
    if (kind == TableKind::standard) {
        ex.out.writeLine({grammar::kCommentStart, "mode ", StandardModeLabels[static_cast<std::size_t>(i)],
                    " standard parameter", "\n", "\n"});
    } else if ((flags & kGroupHasModeCount) != 0) {
        ex.out.writeLine({grammar::kCommentStart, "entry ", formatNumber(runningNumber++, 16),
                    " standard parameter for extended mode", "\n", "\n"});
    } else {
        const std::vector<std::uint16_t>& modes = ex.dir.xmodeNumbers;
        // The directory may list fewer modes than there are entries; an entry beyond the list is
        // shown with mode 0.
        std::uint16_t mode = static_cast<std::size_t>(i) < modes.size()
                                 ? modes[static_cast<std::size_t>(i)]
                                 : 0;
        ex.out.writeLine({grammar::kCommentStart, "mode ", formatNumber(mode, 16), " standard parameter", "\n", "\n"});
    }
}

// How the report names an entry: the standard mode's label, or the extended entry's number.
std::string entryName(TableKind kind, int i) {
    // The label is looked up by the entry's index without a bounds check, so the count of standard
    // modes must not exceed the labels.
    if (kind == TableKind::standard)
        return "standard mode " + std::string(StandardModeLabels[static_cast<std::size_t>(i)]);
    return "extended " + std::to_string(i + 1);
}

// Writes one table, entry by entry, with the fields in the order of ParameterFieldList. Here,
// offset is the start of the current entry and moves on by kParameterEntryBytes after each one.
void exportParameterTable(const ExportContext& ex, TableKind kind, int count,
                          std::uint16_t offset, std::uint8_t flags) {
    const bool standard = kind == TableKind::standard;
    DataFileWriter& out = ex.out;
    out.writeLine({grammar::kCommentStart, "\n", grammar::kCommentStart,
             standard ? "Standard VGA modes Parameter tables" : "Extended video modes Parameter tables",
             "\n", grammar::kCommentStart, "\n"});
    out.writeLine({standard ? grammar::kStandardTable : grammar::kExtendedTable, grammar::kConfigTable, grammar::kSubheadingEnd, "\n", "\n"});
    // The numbers in the comments start at 2 while the report counts from 1: the first extended
    // entry is "extended 1" to the observer but is numbered 2 in its comment.
    std::uint16_t runningNumber = 2;
    std::string value, entry;
    // A failed writer is noticed between entries, so the entry in hand is still gone through to
    // its end. The failure itself is returned by the caller of the section.
    for (int i = 0; i < count && !out.failed(); ++i) {
        writeEntryComment(ex, kind, i, flags, runningNumber);
        // Built once per entry and only for a report; without a reporter it stays empty and is not
        // used.
        if (ex.reporter != nullptr) entry = entryName(kind, i);
        for (const ParameterField& field : ParameterFieldList) {
            auto at = static_cast<std::uint16_t>(offset + field.entryOffset);
            // A single value is formatted and reported at the full width of its type. A field with
            // several values becomes one line per value, named by the field's name and an index.
            if (field.valueCount == 1) {
                formatValue(ex.image, field.parmType, at, 0, value);
                if (ex.reporter != nullptr)
                    ex.reporter->report(ex.image, grammar::kParameterSection, entry, field.parmName, value, at,
                                        valueWidth(field.parmType));
                out.writeLine({grammar::kIndent, field.parmName, grammar::kValueOpen, value, grammar::kValueClose, "\n"});
            } else {
                // The address moves by one byte per value, so a field with several values must be
                // made of single bytes. With firstIndex 0, the value for k = 3 lies three bytes
                // into the field and is labelled with index 3.
                for (int k = 0; k < field.valueCount; ++k) {
                    formatValue(ex.image, field.parmType, static_cast<std::uint16_t>(at + k), 0,
                                value);
                    char index[4];
                    // Only the first digits characters of the buffer are filled in for use, so the
                    // index is passed on with its length.
                    const std::size_t digits = formatIndex(
                        static_cast<std::uint16_t>(field.firstIndex + k), std::span<char, 4>(index));
                    if (ex.reporter != nullptr)
                        ex.reporter->report(
                            ex.image, grammar::kParameterSection, entry,
                            std::string(field.parmName).append(index, digits), value,
                            static_cast<std::uint16_t>(at + k), 1);
                    out.writeLine({grammar::kIndent, field.parmName, std::string_view(index, digits), grammar::kValueOpen,
                                   value, "]", "\n"});
                }
            }
            if (field.blankLineAfter) out.write("\n");
        }
        out.write("\n");
        offset = static_cast<std::uint16_t>(offset + kParameterEntryBytes);
    }
}

}  // namespace

ErrorCode exportParameterTables(const ExportContext& ex) {
    const Directory& dir = ex.dir;
    ex.out.writeLine({grammar::kHeadingStart, grammar::kParameterSection, grammar::kHeadingEnd, "\n"});
    // The flags are 0 here because the table's kind settles the wording before any flag is tested.
    exportParameterTable(ex, TableKind::standard, dir.standardModeCount, dir.standardParmOffset, 0);
    // A code other than ok ends the section here, before the extended table is begun.
    if (ErrorCode rc = stepProgress(ex, 2, 1); rc != err::ok) return rc;
    // The flags of the kXmodeSlot group decide how the comments above the extended entries are
    // worded.
    exportParameterTable(ex, TableKind::extended, dir.extendedEntryCount(), dir.extendedParmOffset,
                         dir.slots[kXmodeSlot].groupFlags);
    return err::ok;
}

}  // namespace kesta
