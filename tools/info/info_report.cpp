/*
 * Fills an InfoReport from a BIOS image or from a data file, for the renderers to show.
 * describeBios records the size, checksum and configured mark even of a refused image, then reads
 * the directory; describeDirectory and stringRooms list the contents only when that succeeds.
 * describeData takes the identification lines through one reader, then runs a full reading through
 * another while DataCount receives the values. Failures are added to report.refusals, so one
 * report can hold both findings and refusals.
 */
#include "info_report.h"

#include <algorithm>
#include <map>
#include <span>

#include "core/messages.h"
#include "datafile/grammar.h"
#include "bios/catalogue.h"
#include "bios/directory.h"
#include "bios/font_glyphs.h"
#include "bios/image.h"
#include "bios/write_back.h"
#include "core/line_source.h"
#include "datafile/reader.h"
#include "datafile/values.h"
#include "hex_text.h"
#include "import/import.h"
#include "reported_values.h"

namespace kesta::info {

namespace {

constexpr int kMaxStringLines = 9;
constexpr std::uint16_t kStringLimit = 200;  // the import's buffer: an entry this long is refused
// One less than kStringLimit. It caps the version text and the named strings; the other strings
// are read up to their own count.
constexpr std::size_t kShownTextChars = 199;

// Why loading or reading the image failed, and which bytes say so.
std::string refusalReason(const BiosImage& image, ErrorCode code, std::uint32_t imageSize) {
    switch (code) {
    case err::biosFileRead:
        return "the file holds no whole 1024-byte block (" + std::to_string(image.biosFileSize) +
               " bytes); kesta reads the image in whole blocks";
    case err::biosFileSize:
        // loaded() counts bytes, so the division turns it into blocks: 3072 loaded bytes are
        // reported as 3.
        return "fewer whole 1024-byte blocks could be read (" + std::to_string(image.loaded() / kBlockSize) +
               ") than the file holds";
    case err::notBiosBinary:
        return "the image does not begin with the signature 55h AAh: bytes 0000h and 0001h hold " +
               tools::hexDigits(image.readByte(0), 2) + "h " + tools::hexDigits(image.readByte(1), 2) + "h";
    case err::notMovaraBios:
        return "no maker signature in the image: bytes 0000h to " + tools::offsetText(imageSize - 1) +
               " were searched, the image size that the size byte at 0002h (" +
               tools::hexDigits(image.readByte(kSizeByteOffset), 2) + "h) declares" +
               (imageSize > image.loaded() ? "; bytes past the " + std::to_string(image.loaded()) +
                                               " loaded ones read as 0"
                                         : "");
    default:
        break;
    }
    // Reached by every code without a case of its own, whether it came from loading the image or
    // from readImageDirectory.
    return "the OEM data directory cannot be read (" + messageText(code) + "); its header is at " +
           tools::offsetText(image.readWord(kOemHeaderPointer)) + ", the word at 0004h";
}

// Lists the STRING entries in directory order. The first namedCount of them take their names from
// the item table by position, and the later ones are numbered from 1 after the table's keyword. An
// entry with a count of 0 is skipped before naming, so it uses up neither a name nor a number.
std::vector<StringRoom> stringRooms(const BiosImage& image, const Directory& dir) {
    std::vector<StringRoom> rooms;
    const ItemTypeInfo& info = ItemTypeTable[itemTypeRow(ItemType::STRING)];
    int other = 1;
    for (const OemItemEntry& e : oemItemEntries(image)) {
        if (e.type != itemTypeCode(ItemType::STRING) || e.count == 0) continue;
        StringRoom room;
        // rooms.size() is the index of the room being built, so this test and the name lookup must
        // both come before the push_back at the end of the loop.
        const bool named = rooms.size() < static_cast<std::size_t>(info.namedCount);
        room.name = named ? std::string(info.itemNames[rooms.size()])
                          : std::string(info.otherKeyword) + "_" +
                                formatNumber(static_cast<std::uint16_t>(other++), 10);
        // The room holds the offset after dir.stringOffset, while the items list in
        // describeDirectory keeps the entry's own value.
        room.offset = dir.stringOffset(e.offset);
        room.count = e.count;
        room.storedText = image.readText(room.offset, false, named ? kShownTextChars : e.count);
        if (named) {
            // Every line is stored with CR LF, and the text with its NUL must stay below the count.
            room.tooLong = e.count >= kStringLimit;
            // Replaces the default of 1, so that a count too small for even one line end and the
            // NUL leaves 0 lines and an empty charsForLines.
            room.maxLines = 0;
            for (int k = 1; k <= kMaxStringLines; ++k) {
                // One byte goes to the NUL and two to each line's CR LF. A count of 5 gives 2
                // characters on one line, 0 on two lines and -2 on three, so the loop stops with
                // maxLines at 2. The subtraction is done in int because the result may be
                // negative.
                const int chars = static_cast<int>(e.count) - 1 - 2 * k;
                if (chars < 0) break;
                room.charsForLines.push_back(chars);
                room.maxLines = k;
            }
        } else {
            // One bracketed line, stored without a line end.
            room.charsForLines.push_back(static_cast<int>(e.count) - 1);
        }
        rooms.push_back(std::move(room));
    }
    return rooms;
}

// Needs a directory that was read successfully. The push_back calls fill their structs by
// position, so the order of the values must follow the order of the fields in info_report.h.
void describeDirectory(const BiosImage& image, const Directory& dir, BiosInfo& b) {
    b.versionText = image.readText(dir.versionTextOffset, true, kShownTextChars);
    b.chipList = dir.chipList;
    b.legacyXmodeLayout = image.legacyXmodeLayout;
    for (const OemItemEntry& e : oemItemEntries(image)) {
        int row = 0;
        const ItemTypeInfo* info = findItemTypeByCode(e.type, row);
        // An item code that the table doesn't know is still listed, under its number, so the
        // report leaves out no entry.
        b.items.push_back({info != nullptr ? std::string(info->typeKeyword) : "type " + std::to_string(e.type),
                           e.offset, e.count});
    }
    b.strings = stringRooms(image, dir);
    for (const RegisterGroup& g : dir.slots) {
        // A slot without a name is left out of the report.
        if (g.groupName.empty()) continue;
        b.groups.push_back({g.groupName, g.listed, (g.groupFlags & kGroupExported) != 0, g.groupFlags,
                            layoutFlags(g.layoutKind()), g.entryCount, g.registerCount, g.headerBytes, g.fieldCount});
    }
    b.standardEntries = dir.standardModeCount;
    b.standardOffset = dir.standardParmOffset;
    b.extendedEntries = dir.extendedEntryCount();
    b.extendedOffset = dir.extendedParmOffset;
    b.xmodeNumbers = dir.xmodeNumbers;
    for (std::size_t i = 0; i < kFontCount; ++i) {
        const std::uint16_t offset = dir.fontOffsets[i];
        // kNoOffset marks a font that the directory doesn't give, and it must be skipped before
        // FontGlyphs is asked to count from that offset.
        if (offset == kNoOffset) continue;
        const FontInfo& font = FontInfoTable[i];
        const bool supplement = font.fontKind == FontKind::supplement;
        // The library's locator: a complete font's glyphs, or a supplement font's records.
        const int characters = supplement ? static_cast<int>(FontGlyphs(image, i, offset).count()) : font.glyphCount;
        // The summary's rows field receives glyphBytes, which counts one byte as one row.
        b.fonts.push_back({std::string(font.fontKeyword), std::string(font.fontDescription), offset,
                           characters, font.glyphBytes, supplement});
    }
}

}  // namespace

void describeBios(BiosImage& image, ErrorCode loaded, InfoReport& report) {
    report.kind = InfoKind::bios;
    BiosInfo& b = report.bios;
    b.fileSize = image.biosFileSize;
    b.loaded = image.loaded();
    b.sizeByte = image.readByte(kSizeByteOffset);
    const std::uint16_t declared = declaredImageSize(b.sizeByte);
    // The declared size comes from the size byte, not from the file, so it can be larger than what
    // was loaded. The checksum byte is the last byte of that declared size.
    b.imageSize = imageBytes(declared);
    b.checksumOffset = static_cast<std::uint16_t>(b.imageSize - 1);
    b.checksumSum = imageByteSum(image, b.imageSize);
    b.checksumGood = checksumHolds(image.loadedBytes(), declared);
    b.configured = configuredMarkSet(image);
    // The fields above are filled before this test so that a refused file still shows them. From
    // here on, a return leaves readable false and modes empty.
    if (loaded != err::ok) {
        report.refusals.push_back({loaded, "kesta", refusalReason(image, loaded, b.imageSize)});
        return;
    }
    Directory dir;
    // The directory is read for an export. The conditions that only an import adds are checked
    // further down and don't clear readable.
    if (ErrorCode rc = readImageDirectory(image, dir, ImageUse::exportData); rc != err::ok) {
        report.refusals.push_back({rc, "kesta", refusalReason(image, rc, b.imageSize)});
        return;
    }
    report.readable = true;
    describeDirectory(image, dir, b);
    report.modes = tools::modeEntries(image, dir);
    // An import also rewrites the checksum byte, so the whole declared image must be in the file.
    if (b.checksumOffset >= image.loaded())
        report.refusals.push_back({err::biosFileSize, "kesta -i",
                                   "the declared image size (" + std::to_string(b.imageSize) +
                                       " bytes) runs past the " + std::to_string(image.loaded()) +
                                       " bytes loaded from the file, so the checksum byte at " +
                                       tools::offsetText(b.checksumOffset) + " cannot be written"});
    // Adds one refusal for each such string, so a single image can collect several.
    for (const StringRoom& s : b.strings)
        if (s.tooLong)
            report.refusals.push_back({err::stringTooLongForBios, "kesta -i",
                                       s.name + " has a count of " + std::to_string(s.count) +
                                           ", more than the import's 199 characters"});
}

namespace {

// Counts the values of a data file by section, keeps its strings and gathers its parameter
// entries, as they are reported: each value costs a comparison of its section with the last
// one's, so counting is a small part of reading the file.
class DataCount final : public ValueObserver {
public:
    explicit DataCount(DataInfo& d) : d_(d) {}
    void value(const ReportedValue& r) override {
        // Strings leave early: they are kept as texts and take no part in the section counts, the
        // glyph count or the modes.
        const tools::ValueForm form = tools::formOf(r);
        if (form == tools::ValueForm::string) {
            StringRoom s;
            s.name = std::string(r.name);
            // The text's lines, its last line end aside.
            std::string text = tools::shownText(r.text);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            // Counts the line ends between lines and adds one: "A\nB\n" has lost its last line end
            // by now, so it gives 2. An empty text gives 0.
            s.maxLines = text.empty() ? 0 : 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            s.storedText = std::move(text);
            d_.strings.push_back(std::move(s));
            return;
        }
        modes_.add(r);
        if (form == tools::ValueForm::glyph) ++d_.glyphs;
        // A glyph is counted under its entry's name, other values under their section's.
        const std::string_view key = form == tools::ValueForm::glyph ? r.entry : r.section;
        // A run of values from one section skips the map. last_ is an index, not a pointer,
        // because adding a section may move the vector's elements.
        if (last_ >= d_.sections.size() || d_.sections[last_].keyword != key) {
            auto it = index_.find(key);
            if (it == index_.end()) {
                it = index_.emplace(std::string(key), d_.sections.size()).first;
                d_.sections.push_back({std::string(key), 0, 0});
                // Grows together with d_.sections, since one index serves both. The DataInfo must
                // therefore arrive with no sections.
                lastEntry_.emplace_back();
            }
            last_ = it->second;
        }
        DataSection& s = d_.sections[last_];
        ++s.values;
        // Only a change from the section's last entry counts: values of entries A, A, B make 2
        // entries. The test for 0 counts a first entry whose name is empty, which would otherwise
        // equal the initial empty string.
        if (lastEntry_[last_] != r.entry || s.entries == 0) {
            lastEntry_[last_] = std::string(r.entry);
            ++s.entries;
        }
    }

    [[nodiscard]] std::vector<tools::ModeEntry> modes() const { return modes_.entries(); }

private:
    DataInfo& d_;
    tools::ModeCollector modes_;
    std::map<std::string, std::size_t, std::less<>> index_;
    std::vector<std::string> lastEntry_;  // of each section
    // The starting value is beyond any index, so the first value fails the range test and goes
    // through the map.
    std::size_t last_ = static_cast<std::size_t>(-1);  // the section of the last value
};

}  // namespace

ErrorCode describeData(DataFileReader& in, DosLineReader& head, InfoReport& report) {
    report.kind = InfoKind::data;
    DataInfo& d = report.data;
    // The identification block: its comment lines name a value after the grammar's separator.
    std::string line;
    // Stops at the first heading or when no more lines come. Comment lines without the separator
    // are passed over, as are lines that aren't comments.
    while (head.readLine(line, DataFileReader::kMaxLineChars)) {
        if (grammar::firstWord(line) == grammar::kHeadingMarker) break;
        if (!line.starts_with(grammar::kCommentStart) ||
            line.find(grammar::kIdentificationSeparator) == std::string::npos)
            continue;
        std::string text = line.substr(grammar::kCommentStart.size());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        d.identification.push_back(std::move(text));
    }
    // The file is read as the import reads it, without a BIOS; the values are counted as the
    // reading reports them, so a file of any length is described in the memory its sections'
    // names and its strings take.
    DataCount counted(d);
    DataFileLine where;
    const ErrorCode rc = checkDataFileAlone(in, &counted, where);
    d.complete = rc == err::ok;
    // Taken whether or not the reading succeeded, so a refused file still shows the entries
    // gathered before the refusal.
    report.modes = counted.modes();
    if (!d.complete) {
        // The line's own end is cut from a copy, so that the reason stays on one line.
        std::string text = where.text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        report.refusals.push_back({rc, "kesta -i", messageText(rc) + ", line " + std::to_string(where.number) + ": " + text});
    }
    return rc;
}

}  // namespace kesta::info
