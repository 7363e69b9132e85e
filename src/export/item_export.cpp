// The OEM item sections: one per entry of the BIOS's OEM item table.
#include <string>

#include "bios/catalogue.h"
#include "datafile/values.h"
#include "export/sections.h"

namespace kesta {

namespace {

struct StringExportState {
    int stringIndex = 0;
    int otherNumber = 1;
    bool headingPending = true;
    bool namedCommentPending = true;
    bool otherCommentPending = true;
};

void writeTypeHeading(DataFileWriter& out, const ItemTypeInfo& info) {
    out.writeLine({"REM\tDATA FORMAT : ", info.typeText, "\n"});
    out.writeLine({"%%%\t", info.typeKeyword, " ", "\n"});
}

void exportString(const ExportContext& ex, const ItemTypeInfo& info, const OemItemEntry& entry,
                  StringExportState& s) {
    DataFileWriter& out = ex.out;
    if (s.headingPending) {
        s.headingPending = false;
        writeTypeHeading(out, info);
    }
    ++s.stringIndex;
    // A BIOS for a single chip keeps its strings behind the version text.
    std::uint16_t offset = ex.dir.singleChipList
                               ? static_cast<std::uint16_t>(ex.dir.versionTextOffset +
                                                            kStringOffsetFromVersion)
                               : entry.offset;
    if (s.stringIndex <= info.namedCount) {
        if (s.namedCommentPending) {
            s.namedCommentPending = false;
            writeComment(out, info.namedText);
        }
        std::string text = ex.image.readText(offset, false, kWindowSize);
        out.writeLine({info.itemNames[static_cast<std::size_t>(s.stringIndex - 1)], ":", "\n", "BEGIN",
                 "\n", text, "END", "\n", "\n", "\n"});
        return;
    }
    if (s.otherCommentPending) {
        s.otherCommentPending = false;
        writeComment(out, info.otherText);
    }
    std::string text = ex.image.readText(offset, false, entry.count);
    std::string number = formatNumber(static_cast<std::uint16_t>(s.otherNumber++), 10);
    out.writeLine({info.otherKeyword, "_", number, ":", "\n", "\t", "=[", text, "]", "\n", "\n"});
}

void exportValues(const ExportContext& ex, const ItemTypeInfo& info, const OemItemEntry& entry) {
    DataFileWriter& out = ex.out;
    writeTypeHeading(out, info);
    // A type without a description shortens its comment to two REM lines;
    // the next line end closes the second of them.
    if (info.namedText.empty())
        out.writeLine({"REM\t", "\n", "REM\t"});
    else
        writeComment(out, info.namedText);
    std::string value;
    const int count = entry.count;
    if (info.namedCount <= count) {
        for (int i = 0; i < info.namedCount; ++i) {
            formatValue(ex.image, info.typeCode, entry.offset, i, value);
            out.writeLine({info.itemNames[static_cast<std::size_t>(i)], "=[", value, "]", "\n"});
        }
        out.writeLine({"\n", "\n"});
    }
    if (count - info.namedCount > 0) {
        writeComment(out, info.otherText);
        for (int i = info.namedCount, n = 1; i < count; ++i, ++n) {
            formatValue(ex.image, info.typeCode, entry.offset, i, value);
            out.writeLine({info.otherKeyword, "_", formatNumber(static_cast<std::uint16_t>(n), 10), "=[",
                     value, "]", "\n"});
        }
    }
    out.writeLine({"\n", "\n"});
}

}  // namespace

ErrorCode exportOemItems(const ExportContext& ex) {
    StringExportState strings;
    for (const OemItemEntry& entry : oemItemEntries(ex.image)) {
        if (entry.count == 0) continue;
        int row = 0;
        const ItemTypeInfo* info = findItemTypeByCode(entry.type, row);
        if (info == nullptr) return err::badOemData;
        if (entry.type == itemTypeCode(ItemType::STRING))
            exportString(ex, *info, entry, strings);
        else
            exportValues(ex, *info, entry);
    }
    return err::ok;
}

}  // namespace kesta
