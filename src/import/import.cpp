#include "import/import.h"

#include <array>
#include <utility>

#include "bios/write_back.h"
#include "datafile/values.h"
#include "driver/context.h"

namespace kesta {

namespace {

constexpr std::string_view kSeparators = " \t=:[]\n";

// One entry per byte value, so that splitting a line looks each character up once.
constexpr std::array<bool, 256> kIsSeparator = [] {
    std::array<bool, 256> table {};
    for (char c : kSeparators) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool isSeparator(char c) { return kIsSeparator[static_cast<unsigned char>(c)]; }

constexpr std::array<char, 256> kUpperCaseTable = [] {
    std::array<char, 256> table {};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<char>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
    return table;
}();

char upperCaseChar(char c) { return kUpperCaseTable[static_cast<unsigned char>(c)]; }

enum SectionBits : unsigned { parmSeen = 1, fontSeen = 2, itemSeen = 4 };

// Splits the raw line into its words, upper-cased into lineBuffer at the same places; the
// tokens look into lineBuffer. The bytes between the words are not copied, and a comment is
// split no further than its first word, REM.
void tokenize(ImportState& imp) {
    imp.lineTokens.clear();
    imp.lineBuffer.resize(imp.importRawLine.size());
    // Plain pointers: a store through a char may alias anything, the strings' own fields too.
    const char* const raw = imp.importRawLine.data();
    char* const upper = imp.lineBuffer.data();
    const std::size_t size = imp.importRawLine.size();
    std::size_t pos = 0;
    while (imp.lineTokens.size() <= ImportState::kMaxTokens) {
        while (pos < size && isSeparator(raw[pos])) ++pos;
        if (pos == size) break;
        std::size_t end = pos;
        for (; end < size && !isSeparator(raw[end]); ++end) upper[end] = upperCaseChar(raw[end]);
        imp.lineTokens.emplace_back(upper + pos, end - pos);
        if (imp.lineTokens.size() == 1 && imp.lineTokens[0] == "REM") break;
        pos = end;
    }
}

}  // namespace

bool readRawLine(Context& ctx, std::string& line) {
    if (!ctx.run.dataIn->readLine(line, ImportState::kMaxLineChars)) return false;
    ++ctx.imp.importLineNumber;
    ctx.imp.importRawLine = line;
    return true;
}

ErrorCode readDataLine(Context& ctx) {
    ImportState& imp = ctx.imp;
    if (imp.lineHeld) {
        imp.lineHeld = false;
        return err::ok;
    }
    for (;;) {
        bool got = ctx.run.dataIn->readLine(imp.lineBuffer, ImportState::kMaxLineChars);
        ++imp.importLineNumber;  // every attempt counts, the one at the end too
        if (!got) {
            imp.lineTokens.clear();
            return err::endOfFile;
        }
        // The line read becomes the raw line of the report; a read at the end of the file
        // leaves the last one there.
        std::swap(imp.importRawLine, imp.lineBuffer);
        tokenize(imp);
        if (imp.lineTokens.empty() || imp.lineTokens[0] == "REM") continue;
        return imp.lineTokens.size() > ImportState::kMaxTokens ? err::invalidInput : err::ok;
    }
}

ErrorCode readTopLevelLine(Context& ctx) {
    if (ErrorCode rc = readDataLine(ctx); rc != err::ok) return rc;
    if (ctx.imp.token(0) != "%%%") return err::invalidInput;
    if (ctx.imp.token(1) == "END_OEM_DATA") {
        ctx.imp.endOfDataSeen = true;
        return err::endOfDataLine;
    }
    return err::headingLine;
}

ErrorCode classifyHeading(const Context& ctx, std::string_view keyword, SectionKind& kind,
                          int& index) {
    if (keyword.empty()) return err::unrecognizedToken;
    if (findItemTypeByKeyword(keyword, index)) {
        kind = SectionKind::itemType;
        return err::ok;
    }
    // Only groups that the BIOS lists can be imported; the data file's
    // headings are upper case, so the names are compared in upper case.
    for (std::size_t i = 0; i < kGroupSlotCount; ++i) {
        const RegisterGroup& g = ctx.dir.slots[i];
        if (g.listed && !g.groupName.empty() && upperCase(g.groupName) == keyword) {
            kind = SectionKind::registerGroup;
            index = static_cast<int>(i);
            return err::ok;
        }
    }
    if (keyword == "PARM") {
        kind = SectionKind::parameters;
        return err::ok;
    }
    if (keyword == "FONT") {
        kind = SectionKind::fonts;
        return err::ok;
    }
    return err::unrecognizedToken;
}

ErrorCode parseLineValue(const Context& ctx, int type, std::uint16_t& value) {
    if (!ctx.imp.hasToken(1)) return err::invalidInput;
    return parseValue(ctx.imp.token(1), type, value);
}

ErrorCode runImport(Context& ctx) {
    ImportState& imp = ctx.imp;
    showProgress(ctx, -1, 10);
    for (;;) {
        ErrorCode r = readTopLevelLine(ctx);
        if (r == err::endOfDataLine) break;
        if (r == err::endOfFile) return err::noEndOfData;
        if (r == err::invalidInput && continuesStrings(ctx)) {
            imp.lineHeld = true;
            r = importFurtherStrings(ctx);
            if (r == err::endOfFile) return err::noEndOfData;
            if (r != err::ok) return r;
            continue;
        }
        if (r != err::headingLine) return r;
        SectionKind kind {};
        int index = 0;
        if (ErrorCode rc = classifyHeading(ctx, imp.token(1), kind, index); rc != err::ok) return rc;
        switch (kind) {
        case SectionKind::itemType:
            imp.sectionsSeen |= itemSeen;
            r = importOemItems(ctx, index);
            if (r == err::ok) showProgress(ctx, -2, 2);
            break;
        case SectionKind::registerGroup:
            r = importRegisterGroup(ctx, index);
            if (r == err::ok) showProgress(ctx, -2, 2);
            break;
        case SectionKind::parameters:
            imp.sectionsSeen |= parmSeen;
            r = importParameterTables(ctx);
            break;
        case SectionKind::fonts:
            imp.sectionsSeen |= fontSeen;
            r = importFonts(ctx);
            break;
        }
        // A data file that ends inside a section lacks its end line as well.
        if (r == err::endOfFile) return err::noEndOfData;
        if (r != err::ok) return r;
    }
    if ((imp.sectionsSeen & itemSeen) != 0 && (imp.sectionsSeen & parmSeen) == 0)
        showProgress(ctx, -1, 35);
    if ((imp.sectionsSeen & fontSeen) == 0) showProgress(ctx, -1, 60);
    return writeBackImage(ctx);
}

}  // namespace kesta
