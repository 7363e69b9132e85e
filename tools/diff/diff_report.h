// What kesta-diff finds: the differences by name between two files, and for
// BIOS images the facts of each and a summary of the bytes that no data file
// covers.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "datafile/value_notes.h"
#include "mode_entries.h"
#include "reported_values.h"

namespace kesta {
struct BiosImage;
struct Directory;
class DataFileReader;
}  // namespace kesta

namespace kesta::tools {
struct LoadedBios;
}

namespace kesta::diff {

using tools::NamedValue;
using tools::ValueForm;

struct Difference {
    std::string section;
    std::string entry;
    std::string name;
    std::string oldValue;
    std::string newValue;
    std::string typed;  // what the data file holds, where the stored value exports otherwise
    bool hasOld = true;
    bool hasNew = true;
    bool hasTyped = false;
    ValueForm form = ValueForm::text;
    std::vector<int> rows;  // a glyph's rows that differ, from 0

    bool operator==(const Difference&) const = default;
};

// The differences of two lists of values, matched by section, entry and
// name, in the order of `before` and then of what only `after` holds. With
// `typed`, the values of a data file: a value whose text there would not come
// back the same from the stored one is reported too, changed or not.
[[nodiscard]] std::vector<Difference> compareValues(const std::vector<NamedValue>& before,
                                                    const std::vector<NamedValue>& after,
                                                    const std::vector<NamedValue>* typed);

struct ByteSummary {
    std::uint32_t count = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};
// The bytes of the 64 KB window in which two images differ.
[[nodiscard]] ByteSummary compareBytes(const BiosImage& a, const BiosImage& b);

// A byte that the import changes although no value shows a change: a value stored in another
// form than it had (a Y_OR_N byte of 59h stored as 01h).
struct ByteChange {
    std::uint16_t offset = 0;
    std::uint8_t before = 0;
    std::uint8_t after = 0;
};
// How many such bytes a report names; the count tells how many there are.
inline constexpr std::size_t kNamedByteChanges = 16;
struct UnnamedChanges {
    std::uint32_t count = 0;
    std::vector<ByteChange> first;  // at most kNamedByteChanges
};
// The bytes in which `after` differs from `before` once that is marked and given its checksum,
// the checksum byte aside.
[[nodiscard]] UnnamedChanges changesBeyondSeal(const BiosImage& before, const BiosImage& after);

struct ImageFacts {
    std::int64_t fileSize = 0;
    std::uint32_t imageSize = 0;  // declared, 65536 for a size byte of 0
    std::uint16_t checksumOffset = 0;
    std::uint8_t checksumByte = 0;
    bool checksumGood = false;
    bool configured = false;
};
[[nodiscard]] ImageFacts imageFacts(const BiosImage& image);

// A video mode whose timing the changed registers change: "mode 12: 59.94 Hz -> 60.29 Hz".
struct TimingChange {
    std::string entry;  // as the differences name it: "standard mode 12"
    std::string mode;   // "mode 12"
    std::string oldTiming;
    std::string newTiming;
    bool operator==(const TimingChange&) const = default;
};
// The entries of `after` whose timing differs from that of the same entry in `before`: in a
// few words where those differ, else in full.
[[nodiscard]] std::vector<TimingChange> timingChanges(const std::vector<tools::ModeEntry>& before,
                                                      const std::vector<tools::ModeEntry>& after);

enum class DiffMode { dryRun, biosFiles, dataFiles };

// What a data file holds of one section: the number of values of each of its
// entries (fonts), and of all.
struct SectionSize {
    std::map<std::string, std::size_t> entries;
    std::size_t values = 0;
};
using SectionSizes = std::map<std::string, SectionSize>;
void noteSections(const std::vector<NamedValue>& values, SectionSizes& sections);

struct DiffReport {
    DiffMode mode = DiffMode::dataFiles;
    std::string oldName;
    std::string newName;
    // A dry run's word on what NEW is, where not the import's ("what kesta -i would store").
    std::string newNote;
    std::vector<Difference> differences;
    std::vector<TimingChange> timings;  // beside the register changes of their entries
    std::set<std::string> sectionsWithEntries;  // sections of more than one entry
    // Dry run: the image now and after the import; BIOS files: each image.
    ImageFacts oldFacts;
    ImageFacts newFacts;
    // Dry run: every byte that the import changes. BIOS files: the bytes that
    // differ and that no data file covers (all differing bytes when the two
    // images lay out their OEM data differently).
    ByteSummary bytes;
    bool layoutsDiffer = false;
    // Dry run without a difference by name: the bytes that the import still changes.
    UnnamedChanges unnamed;
    // Dry run: the import's warnings, each with its data file line, as kesta -i gives them.
    std::vector<ValueWarning> notes;
    // Two data files: the sections that each holds, so that a section that
    // only one of them holds can be told in one line.
    SectionSizes oldSections;
    SectionSizes newSections;

    // A file held more values (or differences) than kesta-diff keeps: nothing is compared.
    bool tooManyValues = false;

    // diff(1)'s sense: the files differ (status 1).
    [[nodiscard]] bool differs() const;
};

// How many values, and differences, kesta-diff keeps of one file: eight times the settings of
// the largest image that holds every font, and a few tens of MB. A crafted file of more is
// refused (outOfMemory with DiffReport::tooManyValues) rather than filling the memory.
inline constexpr std::size_t kMaxComparedValues = 65536;
// The longest export kept in memory: sixteen times that of a full 64 KB image.
inline constexpr std::size_t kMaxExportText = 16u << 20;

// The whole export of an image, in memory.
[[nodiscard]] ErrorCode exportText(const BiosImage& image, const Directory& dir, std::string& text);
// The values of an image's whole export, by name, as the export reports them.
[[nodiscard]] ErrorCode exportValues(const BiosImage& image, const Directory& dir, std::vector<NamedValue>& values);

// The import's dry run: the data file read by `importReader` is imported into
// a copy of the image, which is marked and given its checksum as the import
// would write it. A refusal is the import's code, with the reader at the line
// concerned. The differences and the warnings come from the import's report
// of every value it stores, compared with the bytes the image held there.
[[nodiscard]] ErrorCode dryRun(const tools::LoadedBios& bios, DataFileReader& importReader,
                               BiosImage& patched, DiffReport& report);

// Two BIOS images.
[[nodiscard]] ErrorCode compareImages(const tools::LoadedBios& before, const tools::LoadedBios& after,
                                      DiffReport& report);

// Two data files; on a refusal `failed` is the reader concerned, at its line.
[[nodiscard]] ErrorCode compareDataFiles(DataFileReader& before, DataFileReader& after,
                                         DiffReport& report, DataFileReader*& failed);

}  // namespace kesta::diff
