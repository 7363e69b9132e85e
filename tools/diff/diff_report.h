// What kesta-diff finds: the differences by name between two files, and for
// BIOS images the facts of each and a summary of the bytes that no data file
// covers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/line_source.h"
#include "datafile/reader.h"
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
    // Dry run: the import's warnings, each with its data file line, as kesta -i gives them
    // (where the dry run was asked to keep them).
    std::vector<ValueWarning> notes;
    // Two data files: the sections that each holds, so that a section that
    // only one of them holds can be told in one line.
    SectionSizes oldSections;
    SectionSizes newSections;

    // Differences written as they were found, not held in `differences`.
    std::size_t streamed = 0;

    // diff(1)'s sense: the files differ (status 1).
    [[nodiscard]] bool differs() const;
};

// The values of an image as kesta-diff compares two images: through its settings map, in the
// map's walk, each as the export writes it.
[[nodiscard]] ErrorCode imageValues(const tools::LoadedBios& bios, std::vector<NamedValue>& values);
// The values of an image's whole export, by name, as the export reports them.
[[nodiscard]] ErrorCode exportValues(const BiosImage& image, const Directory& dir, std::vector<NamedValue>& values);

// The import's dry run: the data file read by `importReader` is imported into
// a copy of the image, which is marked and given its checksum as the import
// would write it. A refusal is the import's code, with the reader at the line
// concerned. The differences and the warnings come from the import's report
// of every value it stores, compared with the bytes the image held there.
[[nodiscard]] ErrorCode dryRun(const tools::LoadedBios& bios, DataFileReader& importReader,
                               BiosImage& patched, DiffReport& report);
// The same, each difference handed to `sink` and each warning to `warnings` (when given) as
// the import reports it; the facts of the images are set once the import has ended.
class DifferenceSink;
class WarningSink {
public:
    virtual ~WarningSink() = default;
    virtual void warning(const ValueWarning& w) = 0;
};
[[nodiscard]] ErrorCode dryRun(const tools::LoadedBios& bios, DataFileReader& importReader, BiosImage& patched,
                               DiffReport& report, DifferenceSink& sink, WarningSink* warnings);

// Takes the differences of a comparison one at a time, in the report's order.
class DifferenceSink {
public:
    virtual ~DifferenceSink() = default;
    virtual void difference(Difference&& d) = 0;
};

// Two BIOS images, value by value through their settings maps, each difference handed to
// `sink` as it is found: every fact of the report but the bytes is set before the first.
// Memory holds a group of values of the new image at a time, whatever the images hold.
[[nodiscard]] ErrorCode compareImages(const tools::LoadedBios& before, const tools::LoadedBios& after,
                                      DiffReport& report, DifferenceSink& sink);
// The same, the differences kept in the report.
[[nodiscard]] ErrorCode compareImages(const tools::LoadedBios& before, const tools::LoadedBios& after,
                                      DiffReport& report);

// Reads one of two data files from its start, each time it is asked: 0 the old one, 1 the new
// one. The reader stays valid until the next call for the same file.
class DataFileOpener {
public:
    virtual ~DataFileOpener() = default;
    virtual DataFileReader& open(int file) = 0;
};

// Two data files held in memory, as a DOS text file reads (a byte 1Ah ends the text).
class TextDataFiles final : public DataFileOpener {
public:
    TextDataFiles(std::string_view oldText, std::string_view newText) : texts_ {oldText, newText} {}
    DataFileReader& open(int file) override;

private:
    std::array<std::string_view, 2> texts_;
    std::array<std::unique_ptr<StringSource>, 2> sources_;
    std::array<std::unique_ptr<DataFileReader>, 2> readers_;
};

// Two data files, each read as the import reads it without a BIOS, their values matched by
// section, entry and name: the differences in the old file's order, then the values that only
// the new one holds, handed to `sink` with every fact of the report set before the first. The
// old file's values are held a stretch at a time, each stretch against a reading of the new
// file, so memory stays bounded whatever the files hold. On a refusal `failed` is the reader
// concerned, at its line.
[[nodiscard]] ErrorCode compareDataFiles(DataFileOpener& files, DiffReport& report, DifferenceSink& sink,
                                         DataFileReader*& failed);
// The same, the differences kept in the report.
[[nodiscard]] ErrorCode compareDataFiles(DataFileOpener& files, DiffReport& report, DataFileReader*& failed);

}  // namespace kesta::diff
