// What kesta-info tells about a BIOS binary file or a data file, gathered
// once and shown as text or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "mode_entries.h"

namespace kesta {
struct BiosImage;
class DataFileReader;
class DosLineReader;
}  // namespace kesta

namespace kesta::info {

struct ItemCount {
    std::string type;  // BIN_BYTE ...
    std::uint16_t offset = 0;
    std::uint16_t count = 0;
};

// A STRING entry's room, as the import measures it: the text and its NUL
// must fit the entry's count, and each line of the sign-on message is
// stored with CR LF.
struct StringRoom {
    std::string name;  // CUSTOMER_SIGN_ON_MSG, OTHER_STRING_01
    std::uint16_t offset = 0;
    std::uint16_t count = 0;
    int maxLines = 1;
    std::vector<int> charsForLines;  // [k - 1]: the characters that fit on k lines
    std::string storedText;
    bool tooLong = false;  // the import refuses the entry (code 17)
};

struct GroupInfo {
    std::string name;
    bool listed = false;
    bool exported = false;
    std::uint8_t flags = 0;
    std::uint8_t layout = 0;
    int entries = 0;
    int registers = 0;
    int headerBytes = 0;
    int fieldCount = 0;
};

struct FontSummary {
    std::string keyword;
    std::string description;
    std::uint16_t offset = 0;
    int characters = 0;
    int rows = 0;
    bool supplement = false;
};

struct BiosInfo {
    std::int64_t fileSize = 0;
    std::uint32_t loaded = 0;
    std::uint8_t sizeByte = 0;
    std::uint32_t imageSize = 0;
    bool checksumGood = false;
    std::uint8_t checksumSum = 0;
    std::uint16_t checksumOffset = 0;
    bool configured = false;
    std::string versionText;
    std::string chipList;
    bool legacyXmodeLayout = false;
    std::vector<ItemCount> items;
    std::vector<StringRoom> strings;
    std::vector<GroupInfo> groups;
    int standardEntries = 0;
    std::uint16_t standardOffset = 0;
    int extendedEntries = 0;
    std::uint16_t extendedOffset = 0;
    std::vector<std::uint16_t> xmodeNumbers;
    std::vector<FontSummary> fonts;
};

// A file that kesta refuses: its code, the reason and the bytes looked at.
struct Refusal {
    ErrorCode code = err::ok;
    std::string tool;  // "kesta -b" or "kesta -i"
    std::string reason;
};

struct DataSection {
    std::string keyword;
    int values = 0;
    int entries = 0;
};

struct DataInfo {
    std::vector<std::string> identification;  // the identification block's lines
    std::vector<DataSection> sections;
    std::vector<StringRoom> strings;  // the texts it holds: name, text, lines
    int glyphs = 0;
    bool complete = false;
};

enum class InfoKind { bios, data };

struct InfoReport {
    InfoKind kind = InfoKind::bios;
    std::string name;
    BiosInfo bios;   // what could be read, also of a refused file
    DataInfo data;
    std::vector<Refusal> refusals;
    bool readable = false;  // the directory could be read
    // The parameter entries, whole: of a readable BIOS, or as a data file holds them.
    std::vector<tools::ModeEntry> modes;
};

// A BIOS image as loadImageFile or loadImageBytes left it, with their code.
void describeBios(BiosImage& image, ErrorCode loaded, InfoReport& report);
// A data file: `in` reads it for its values (and stays at the line of a
// refusal), `head` from its start for the identification block.
[[nodiscard]] ErrorCode describeData(DataFileReader& in, DosLineReader& head, InfoReport& report);

[[nodiscard]] std::string renderText(const InfoReport& report);
[[nodiscard]] std::string renderJson(const InfoReport& report);
// --modes: the timing of each parameter entry.
[[nodiscard]] std::string renderModesText(const InfoReport& report);
[[nodiscard]] std::string renderModesJson(const InfoReport& report);

}  // namespace kesta::info
