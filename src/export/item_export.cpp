// The OEM item sections: one per entry of the BIOS's OEM item table.
#include <array>
#include <span>
#include <string>

#include "bios/catalogue.h"
#include "datafile/grammar.h"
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

std::uint32_t lineEnds(std::string_view text) {
    std::uint32_t lines = 0;
    for (char c : text) lines += c == '\n' ? 1u : 0u;
    return lines;
}

// A stored text's bytes, as the report gives them.
std::span<const std::uint8_t> textBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The lines a text takes in a string block: one more than its line ends when
// its last line has no end of its own (END then follows on that line).
std::uint32_t textLines(std::string_view text) {
    return lineEnds(text) + (text.empty() || text.ends_with('\n') ? 0u : 1u);
}

void writeTypeHeading(DataFileWriter& out, const ItemTypeInfo& info) {
    out.writeLine({grammar::kCommentStart, "DATA FORMAT : ", info.typeText, "\n"});
    out.writeLine({grammar::kHeadingStart, info.typeKeyword, grammar::kHeadingEnd, "\n"});
}

// A string block's text as the data file holds it: each stored CR LF is one line end, which
// the text stream writes as CR LF, so that an editor that rewrites line ends changes nothing
// and the import, which ends every line with CR LF, stores the same bytes.
std::string blockText(std::string_view stored) {
    std::string text;
    text.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (!(stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')) text.push_back(stored[i]);
    return text;
}

void exportString(const ExportContext& ex, const ItemTypeInfo& info, const OemItemEntry& entry,
                  StringExportState& s) {
    DataFileWriter& out = ex.out;
    if (s.headingPending) {
        s.headingPending = false;
        writeTypeHeading(out, info);
    }
    ++s.stringIndex;
    const std::uint16_t offset = ex.dir.stringOffset(entry.offset);
    if (s.stringIndex <= info.namedCount) {
        if (s.namedCommentPending) {
            s.namedCommentPending = false;
            writeComment(out, info.namedText);
        }
        std::string text = ex.image.readText(offset, false, kWindowSize);
        std::string_view name = info.itemNames[static_cast<std::size_t>(s.stringIndex - 1)];
        // The text begins on the line after BEGIN and runs to the line of END.
        if (ex.reporter != nullptr)
            ex.reporter->report(info.typeKeyword, "1", name, text, textBytes(text), offset, 2,
                                textLines(text));
        out.writeLine({name, grammar::kSubheadingEnd, "\n", grammar::kStringBegin, "\n", blockText(text), grammar::kStringEnd, "\n",
                       "\n", "\n"});
        return;
    }
    if (s.otherCommentPending) {
        s.otherCommentPending = false;
        writeComment(out, info.otherText);
    }
    std::string text = ex.image.readText(offset, false, entry.count);
    std::string number = formatItemNumber(static_cast<unsigned>(s.otherNumber++));
    if (ex.reporter != nullptr) {
        std::string name = std::string(info.otherKeyword) + "_" + number;
        ex.reporter->report(info.typeKeyword, "1", name, text, textBytes(text), offset, 1,
                            1 + lineEnds(text));
    }
    out.writeLine({info.otherKeyword, "_", number, grammar::kSubheadingEnd, "\n", grammar::kIndent, grammar::kValueOpen, text, grammar::kValueClose, "\n", "\n"});
}

void reportItem(const ExportContext& ex, const ItemTypeInfo& info, const OemItemEntry& entry,
                int sectionNumber, int i, std::string_view name, std::string_view value) {
    const std::size_t width = valueWidth(info.typeCode);
    const auto offset = static_cast<std::uint16_t>(entry.offset + width * static_cast<std::size_t>(i));
    ex.reporter->report(ex.image, info.typeKeyword, std::to_string(sectionNumber), name, value,
                        offset, width);
}

void exportValues(const ExportContext& ex, const ItemTypeInfo& info, const OemItemEntry& entry,
                  int sectionNumber) {
    DataFileWriter& out = ex.out;
    writeTypeHeading(out, info);
    // A type without a description shortens its comment to two REM lines;
    // the next line end closes the second of them.
    if (info.namedText.empty())
        out.writeLine({grammar::kCommentStart, "\n", grammar::kCommentStart});
    else
        writeComment(out, info.namedText);
    std::string value;
    const int count = entry.count;
    if (info.namedCount <= count) {
        for (int i = 0; i < info.namedCount; ++i) {
            formatValue(ex.image, info.typeCode, entry.offset, i, value);
            std::string_view name = info.itemNames[static_cast<std::size_t>(i)];
            if (ex.reporter != nullptr) reportItem(ex, info, entry, sectionNumber, i, name, value);
            out.writeLine({name, grammar::kValueOpen, value, grammar::kValueClose, "\n"});
        }
        out.writeLine({"\n", "\n"});
    }
    if (count - info.namedCount > 0) {
        writeComment(out, info.otherText);
        for (int i = info.namedCount, n = 1; i < count; ++i, ++n) {
            formatValue(ex.image, info.typeCode, entry.offset, i, value);
            const std::string number = formatItemNumber(static_cast<unsigned>(n));
            if (ex.reporter != nullptr)
                reportItem(ex, info, entry, sectionNumber, i,
                           std::string(info.otherKeyword) + "_" + number, value);
            out.writeLine({info.otherKeyword, "_", number, grammar::kValueOpen, value, grammar::kValueClose, "\n"});
        }
    }
    out.writeLine({"\n", "\n"});
}

}  // namespace

ErrorCode exportOemItems(const ExportContext& ex) {
    StringExportState strings;
    std::array<int, 256> sectionsOfType {};
    for (const OemItemEntry& entry : oemItemTable(ex.image)) {
        if (entry.count == 0) continue;
        int row = 0;
        const ItemTypeInfo* info = findItemTypeByCode(entry.type, row);
        if (info == nullptr) return err::badOemData;
        if (entry.type == itemTypeCode(ItemType::STRING))
            exportString(ex, *info, entry, strings);
        else
            exportValues(ex, *info, entry, ++sectionsOfType[entry.type]);
    }
    return err::ok;
}

}  // namespace kesta
