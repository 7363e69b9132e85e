#include "import/import.h"

#include <algorithm>

#include "datafile/grammar.h"
#include "datafile/values.h"
#include "import/sections.h"

namespace kesta {

namespace {

// The kinds of section that a data file has shown so far, as bits.
constexpr unsigned kParmSeen = 1;
constexpr unsigned kFontSeen = 2;
// Register groups have no bit, as the closing progress calls of runImport do not depend on them.
constexpr unsigned kItemSeen = 4;

// What a line between sections is: a section heading, the end line, or anything else.
enum class TopLine { heading, endOfData, other };

// The next data line between sections, and what it is.
ErrorCode readTopLevelLine(DataFileReader& in, TopLine& line) {
    if (ErrorCode rc = in.readDataLine(); rc != err::ok) return rc;
    if (in.token(0) != grammar::kHeadingMarker)
        line = TopLine::other;
    else
        line = in.token(1) == grammar::kEndOfData ? TopLine::endOfData : TopLine::heading;
    return err::ok;
}

// What a heading's keyword names. Without a directory (a file read alone) any keyword that
// names no item type, PARM or FONT can only be a register group, which a BIOS would tell.
ErrorCode classifyKeyword(const Directory* dir, std::string_view keyword, SectionKind& kind, int& index) {
    if (keyword.empty()) return err::unrecognizedToken;
    if (findItemTypeByKeyword(keyword, index)) {
        kind = SectionKind::itemType;
        return err::ok;
    }
    // Only groups that the BIOS lists can be imported; the data file's
    // headings are upper case, so the names are compared in upper case.
    for (std::size_t i = 0; dir != nullptr && i < kGroupSlotCount; ++i) {
        const RegisterGroup& g = dir->slots[i];
        if (g.listed && !g.groupName.empty() && upperCase(g.groupName) == keyword) {
            kind = SectionKind::registerGroup;
            index = static_cast<int>(i);
            return err::ok;
        }
    }
    if (keyword == grammar::kParameterSection) {
        kind = SectionKind::parameters;
        return err::ok;
    }
    if (keyword == grammar::kFontSection) {
        kind = SectionKind::fonts;
        return err::ok;
    }
    if (dir != nullptr) return err::unrecognizedToken;
    kind = SectionKind::registerGroup;
    return err::ok;
}

ErrorCode importSection(ImportContext& im, unsigned& sectionsSeen) {
    SectionKind kind {};
    int index = 0;
    if (ErrorCode rc = classifyKeyword(im.alone ? nullptr : &im.dir, im.in.token(1), kind, index); rc != err::ok)
        return rc;
    ErrorCode rc = err::ok;
    switch (kind) {
    case SectionKind::itemType:
        sectionsSeen |= kItemSeen;
        rc = importOemItems(im, index);
        if (rc == err::ok) im.progress.showProgress(-2, 2);
        break;
    case SectionKind::registerGroup:
        rc = im.alone ? readRegisterGroupAlone(im, im.in.token(1)) : importRegisterGroup(im, index);
        if (rc == err::ok) im.progress.showProgress(-2, 2);
        break;
    case SectionKind::parameters:
        sectionsSeen |= kParmSeen;
        rc = importParameterTables(im);
        break;
    case SectionKind::fonts:
        sectionsSeen |= kFontSeen;
        rc = importFonts(im);
        break;
    }
    return rc;
}

}  // namespace

ErrorCode classifyHeading(const Directory& dir, std::string_view keyword, SectionKind& kind,
                          int& index) {
    return classifyKeyword(&dir, keyword, kind, index);
}

// Low byte first, as the image stores words: 1234h gives 34h, 12h. For a byte type the size of 1
// leaves the high byte out.
StoredBytes storedBytes(ItemType type, std::uint16_t value) {
    StoredBytes s;
    s.bytes = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    s.size = type == ItemType::BIN_WORD || type == ItemType::DEC_WORD || type == ItemType::HEX_WORD ? 2 : 1;
    return s;
}

// Completes a value whose section, entry, name and note the caller has set. The value's line must
// still be the current one, as the label and line number come from the reader. The bytes are those
// of a local, good only during the observer's call.
void reportStored(const DataFileReader& in, ValueObserver& observer, ReportedValue& v, ItemType type,
                  std::string_view text, std::uint16_t at, std::uint16_t value) {
    const StoredBytes bytes = storedBytes(type, value);
    v.label = in.typedToken(0);
    v.text = text;
    v.bytes = bytes.view();
    v.offset = at;
    v.line = in.importLineNumber();
    v.type = type;
    observer.value(v);
}

// Text beyond the array's room is cut off without an error.
ShortName& ShortName::add(std::string_view text) {
    const std::size_t n = std::min(text.size(), chars.size() - size);
    text.copy(chars.data() + size, n);
    size += n;
    return *this;
}

// The digits are gathered from the last to the first and then copied in reverse. 7 with three
// digits is gathered as 7, 0, 0 and added as 007; 0 still gives one digit. `digits` must not
// exceed the ten places of the buffer.
ShortName& ShortName::addNumber(unsigned number, std::size_t digits) {
    std::array<char, 10> text {};
    std::size_t n = 0;
    do {
        text[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0 || n < digits);
    while (n > 0 && size < chars.size()) chars[size++] = text[--n];
    return *this;
}

ShortName& ShortName::addNumber(OtherNumber n) {
    return add(formatItemNumber(static_cast<unsigned>(n.n)));
}

ErrorCode runImport(DataFileReader& in, const Directory& dir, BiosImage& image,
                    Progress& progress, ValueObserver* observer) {
    ImportContext im {in, dir, image, progress};
    im.observer = observer;
    im.everyValue = observer != nullptr && !observer->warnedOnly();
    return importSections(im);
}

ErrorCode checkDataFileAlone(DataFileReader& in, ValueObserver* observer, DataFileLine& where) {
    // Nothing is read from these nor stored into them: read alone, the file gives the shapes.
    const Directory dir;
    BiosImage image;
    NoProgress quiet;
    ImportContext im {in, dir, image, quiet};
    im.observer = observer;
    im.everyValue = observer != nullptr && !observer->warnedOnly();
    im.alone = true;
    where = {};
    im.refusedHeading = &where;
    const ErrorCode rc = importSections(im);
    if (rc != err::ok && where.number == 0) where = {in.importLineNumber(), std::string(in.importRawLine())};
    return rc;
}

ErrorCode importSections(ImportContext& im) {
    DataFileReader& in = im.in;
    Progress& progress = im.progress;
    unsigned sectionsSeen = 0;
    progress.showProgress(-1, 10);
    for (;;) {
        TopLine line {};
        if (ErrorCode rc = readTopLevelLine(in, line); rc != err::ok) return rc;
        if (line == TopLine::endOfData) break;
        if (line == TopLine::other) {
            if (!continuesStrings(im)) return err::invalidInput;
            in.hold();
            if (ErrorCode rc = importFurtherStrings(im); rc != err::ok) return rc;
            continue;
        }
        if (ErrorCode rc = importSection(im, sectionsSeen); rc != err::ok) return rc;
    }
    if ((sectionsSeen & kItemSeen) != 0 && (sectionsSeen & kParmSeen) == 0) progress.showProgress(-1, 35);
    if ((sectionsSeen & kFontSeen) == 0) progress.showProgress(-1, 60);
    return err::ok;
}

}  // namespace kesta
