#include "diff_report.h"

#include <unordered_map>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "bios/write_back.h"
#include "core/progress.h"
#include "core/text_sink.h"
#include "datafile/reader.h"
#include "export/export.h"
#include "import/import.h"
#include "text_chunks.h"
#include "tool_files.h"

namespace kesta::diff {

namespace {

// The rows of a glyph's value, one word each.
std::vector<std::string_view> glyphRows(std::string_view value) {
    std::vector<std::string_view> rows;
    while (!value.empty()) {
        const std::size_t blank = value.find(' ');
        rows.push_back(value.substr(0, blank));
        if (blank == std::string_view::npos) break;
        value.remove_prefix(blank + 1);
    }
    return rows;
}

std::vector<int> differingRows(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> ra = glyphRows(a), rb = glyphRows(b);
    std::vector<int> rows;
    for (std::size_t i = 0; i < std::max(ra.size(), rb.size()); ++i)
        if (i >= ra.size() || i >= rb.size() || !tools::sameText(ra[i], rb[i], ValueForm::glyph)) rows.push_back(static_cast<int>(i));
    return rows;
}

Difference makeDifference(const NamedValue* before, const NamedValue* after) {
    const NamedValue& v = before != nullptr ? *before : *after;
    Difference d {v.section, v.entry, v.name, {}, {}, {}, before != nullptr, after != nullptr,
                  false, v.form, {}};
    if (before != nullptr) d.oldValue = before->value;
    if (after != nullptr) d.newValue = after->value;
    if (v.form == ValueForm::glyph) d.rows = differingRows(d.oldValue, d.newValue);
    return d;
}

// A value that cannot be read back the same, so the data file and the image disagree.
bool typedDiffers(const NamedValue* typed, const NamedValue* after) {
    return typed != nullptr && after != nullptr &&
           !tools::sameValue(typed->value, after->value, after->form);
}

std::unordered_map<std::string, std::size_t> indexByKey(const std::vector<std::string>& keys) {
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) index.emplace(keys[i], i);
    return index;
}

void noteEntries(const std::vector<NamedValue>& values, std::set<std::string>& sections) {
    for (const NamedValue& v : values)
        if (v.entry != "1" && (v.section != "PARM" && v.section != "FONT")) sections.insert(v.section);
}

std::uint32_t declaredSize(const BiosImage& image) {
    return image.imageSize == 0 ? kWindowSize : image.imageSize;
}

}  // namespace

std::vector<Difference> compareValues(const std::vector<NamedValue>& before,
                                      const std::vector<NamedValue>& after,
                                      const std::vector<NamedValue>* typed) {
    const std::vector<std::string> beforeKeys = tools::valueKeys(before);
    const std::vector<std::string> afterKeys = tools::valueKeys(after);
    const auto afterIndex = indexByKey(afterKeys);
    std::unordered_map<std::string, std::size_t> typedIndex;
    std::vector<std::string> typedKeys;
    if (typed != nullptr) {
        typedKeys = tools::valueKeys(*typed);
        typedIndex = indexByKey(typedKeys);
    }
    auto typedFor = [&](const std::string& key) -> const NamedValue* {
        if (typed == nullptr) return nullptr;
        auto it = typedIndex.find(key);
        return it == typedIndex.end() ? nullptr : &(*typed)[it->second];
    };

    std::vector<Difference> out;
    std::vector<bool> matched(after.size(), false);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const NamedValue* b = &before[i];
        const NamedValue* a = nullptr;
        if (auto it = afterIndex.find(beforeKeys[i]); it != afterIndex.end()) {
            a = &after[it->second];
            matched[it->second] = true;
        }
        const NamedValue* t = typedFor(beforeKeys[i]);
        const bool changed = a == nullptr || !tools::sameText(a->value, b->value, b->form);
        const bool typedOff = typedDiffers(t, a);
        if (!changed && !typedOff) continue;
        Difference d = makeDifference(b, a);
        if (typedOff) {
            d.hasTyped = true;
            d.typed = t->value;
        }
        out.push_back(std::move(d));
    }
    for (std::size_t i = 0; i < after.size(); ++i)
        if (!matched[i]) out.push_back(makeDifference(nullptr, &after[i]));
    return out;
}

ByteSummary compareBytes(const BiosImage& a, const BiosImage& b) {
    ByteSummary s;
    const std::uint32_t end = std::max(a.loaded, b.loaded);
    const std::uint8_t* pa = a.bytes->data();
    const std::uint8_t* pb = b.bytes->data();
    for (std::uint32_t i = 0; i < end; ++i) {
        const std::uint8_t x = i < a.loaded ? pa[i] : 0, y = i < b.loaded ? pb[i] : 0;
        if (x == y) continue;
        if (s.count++ == 0) s.first = i;
        s.last = i;
    }
    return s;
}

ImageFacts imageFacts(const BiosImage& image) {
    ImageFacts f;
    f.fileSize = image.biosFileSize;
    f.imageSize = declaredSize(image);
    f.checksumOffset = static_cast<std::uint16_t>(f.imageSize - 1);
    f.checksumByte = image.readByte(f.checksumOffset);
    f.checksumGood = checksumHolds(std::span<const std::uint8_t>(image.bytes->data(), image.loaded),
                                   image.imageSize);
    f.configured = configuredMarkSet(image);
    return f;
}

bool DiffReport::differs() const {
    if (!differences.empty()) return true;
    return mode == DiffMode::biosFiles && bytes.count != 0;
}

ErrorCode exportText(const BiosImage& image, const Directory& dir, std::string& text) {
    StringSink sink;
    NoProgress quiet;
    // The same header for every image, so that only the values differ.
    const ExportRequest request {selectAll, {}, {}};
    if (ErrorCode rc = exportDataFile(image, dir, request, sink, quiet); rc != err::ok) return rc;
    text = sink.text();
    return err::ok;
}

ErrorCode exportValues(const std::string& text, std::vector<NamedValue>& values) {
    tools::ExportLineSource source(text);
    DataFileReader reader(source);
    return tools::readNamedValues(reader, tools::StringEnd::exportText, values);
}

namespace {

// A text with its chunks, found by key.
struct ChunkedText {
    std::string text;
    std::vector<tools::TextChunk> chunks;
    std::unordered_map<std::string, const tools::TextChunk*> byKey;

    void split() {
        chunks = tools::splitChunks(text);
        for (const tools::TextChunk& c : chunks) byKey.emplace(c.key, &c);
    }
    [[nodiscard]] const tools::TextChunk* find(const std::string& key) const {
        auto it = byKey.find(key);
        return it == byKey.end() ? nullptr : it->second;
    }
};

// Values, by name, of the chunks in which the texts differ: where the old
// and the new text agree, and the data file (if any) agrees with the new
// one, there is nothing to tell, and nothing is read.
struct ChangedValues {
    std::vector<NamedValue> before, after, typed;
    std::set<std::string> sectionsWithEntries;
};

ErrorCode readChanged(const ChunkedText& a, const ChunkedText& b, const ChunkedText* d,
                      tools::StringEnd typedRule, ChangedValues& out) {
    std::set<std::string> done;
    auto visit = [&](const tools::TextChunk& chunk) -> ErrorCode {
        if (!done.insert(chunk.key).second) return err::ok;
        if (chunk.occurrence > 1) out.sectionsWithEntries.insert(chunk.section);
        const tools::TextChunk* ca = a.find(chunk.key);
        const tools::TextChunk* cb = b.find(chunk.key);
        const tools::TextChunk* cd = d != nullptr ? d->find(chunk.key) : nullptr;
        if (ca != nullptr && cb != nullptr && ca->text == cb->text && (cd == nullptr || cd->text == cb->text))
            return err::ok;
        if (ca != nullptr)
            if (ErrorCode rc = tools::readChunkValues(*ca, tools::StringEnd::exportText, out.before); rc != err::ok)
                return rc;
        if (cb != nullptr)
            if (ErrorCode rc = tools::readChunkValues(*cb, tools::StringEnd::exportText, out.after); rc != err::ok)
                return rc;
        if (cd != nullptr)
            if (ErrorCode rc = tools::readChunkValues(*cd, typedRule, out.typed); rc != err::ok) return rc;
        return err::ok;
    };
    for (const auto* text : {&a, &b, d})
        if (text != nullptr)
            for (const tools::TextChunk& chunk : text->chunks)
                if (ErrorCode rc = visit(chunk); rc != err::ok) return rc;
    noteEntries(out.before, out.sectionsWithEntries);
    noteEntries(out.after, out.sectionsWithEntries);
    return err::ok;
}

ErrorCode exportChunks(const BiosImage& image, const Directory& dir, ChunkedText& out) {
    if (ErrorCode rc = exportText(image, dir, out.text); rc != err::ok) return rc;
    out.split();
    return err::ok;
}

// Whether two directories put the OEM data at the same places, so that the
// data of one image can be imported into the other.
bool sameLayout(const Directory& a, const Directory& b) {
    for (std::size_t i = 0; i < kItemTypeCount; ++i)
        if (a.items[i].biosOffset != b.items[i].biosOffset || a.items[i].biosCount != b.items[i].biosCount)
            return false;
    for (std::size_t i = 0; i < kGroupSlotCount; ++i) {
        const RegisterGroup &x = a.slots[i], &y = b.slots[i];
        if (x.groupName != y.groupName || x.listed != y.listed || x.entryCount != y.entryCount ||
            x.registerCount != y.registerCount || x.groupFlags != y.groupFlags ||
            x.headerBytes != y.headerBytes || x.registerListOffset != y.registerListOffset ||
            x.valueTableOffset != y.valueTableOffset || x.groupModeCount != y.groupModeCount)
            return false;
    }
    return a.fontOffsets == b.fontOffsets && a.versionTextOffset == b.versionTextOffset &&
           a.standardParmOffset == b.standardParmOffset && a.extendedParmOffset == b.extendedParmOffset &&
           a.extendedModeCount == b.extendedModeCount && a.directoryModeCount == b.directoryModeCount &&
           a.singleChipList == b.singleChipList;
}

// The part of the new export that an import needs to bring the old image's
// data to the new values: every OEM item section (the k-th section of a type
// goes to the k-th entry, so none may be left out), and the other sections
// that differ, the FONT section whole.
std::string changedSections(const ChunkedText& a, const ChunkedText& b) {
    bool fontsDiffer = false;
    for (const tools::TextChunk& c : b.chunks) {
        const tools::TextChunk* ca = a.find(c.key);
        if (c.section == "FONT" && (ca == nullptr || ca->text != c.text)) fontsDiffer = true;
    }
    std::string text;
    for (const tools::TextChunk& c : b.chunks) {
        int row = 0;
        const tools::TextChunk* ca = a.find(c.key);
        const bool wanted = c.section == "FONT" ? fontsDiffer
                                                : findItemTypeByKeyword(c.section, row) ||
                                                      ca == nullptr || ca->text != c.text;
        if (wanted) text += c.text;
    }
    return text + "%%%\tEND_OEM_DATA \n";
}

}  // namespace

ErrorCode dryRun(const tools::LoadedBios& bios, DataFileReader& importReader, LineSource& typedSource,
                 BiosImage& patched, DiffReport& report) {
    report.mode = DiffMode::dryRun;
    patched = bios.image.copy();
    NoProgress quiet;
    if (ErrorCode rc = importDataFile(importReader, bios.dir, patched, quiet); rc != err::ok)
        return rc;
    markConfigured(patched);
    fixChecksum(patched);

    ChunkedText before, after, typed;
    if (ErrorCode rc = exportChunks(bios.image, bios.dir, before); rc != err::ok) return rc;
    if (ErrorCode rc = exportChunks(patched, bios.dir, after); rc != err::ok) return rc;
    // The import has read this file through; here it only tells what was typed.
    std::string line;
    while (typedSource.readLine(line, DataFileReader::kMaxLineChars)) typed.text += line;
    typed.split();
    ChangedValues values;
    if (ErrorCode rc = readChanged(before, after, &typed, tools::StringEnd::importRule, values);
        rc != err::ok)
        return rc;
    report.differences = compareValues(values.before, values.after, &values.typed);
    report.sectionsWithEntries = std::move(values.sectionsWithEntries);
    report.oldFacts = imageFacts(bios.image);
    report.newFacts = imageFacts(patched);
    report.bytes = compareBytes(bios.image, patched);
    return err::ok;
}

ErrorCode compareImages(const tools::LoadedBios& before, const tools::LoadedBios& after,
                        DiffReport& report) {
    report.mode = DiffMode::biosFiles;
    ChunkedText a, b;
    if (ErrorCode rc = exportChunks(before.image, before.dir, a); rc != err::ok) return rc;
    if (ErrorCode rc = exportChunks(after.image, after.dir, b); rc != err::ok) return rc;
    ChangedValues values;
    if (ErrorCode rc = readChanged(a, b, nullptr, tools::StringEnd::exportText, values); rc != err::ok)
        return rc;
    report.differences = compareValues(values.before, values.after, nullptr);
    report.sectionsWithEntries = std::move(values.sectionsWithEntries);
    report.oldFacts = imageFacts(before.image);
    report.newFacts = imageFacts(after.image);

    // The new image's data imported into a copy of the old one makes every
    // byte that a data file covers equal; what still differs lies outside.
    report.layoutsDiffer = !sameLayout(before.dir, after.dir);
    if (!report.layoutsDiffer) {
        BiosImage merged = before.image.copy();
        const std::string text = changedSections(a, b);
        tools::ExportLineSource source(text);
        DataFileReader reader(source);
        NoProgress quiet;
        report.layoutsDiffer = importDataFile(reader, before.dir, merged, quiet) != err::ok;
        if (!report.layoutsDiffer) report.bytes = compareBytes(merged, after.image);
    }
    if (report.layoutsDiffer) report.bytes = compareBytes(before.image, after.image);
    return err::ok;
}

ErrorCode compareDataFiles(DataFileReader& before, DataFileReader& after, DiffReport& report,
                           DataFileReader*& failed) {
    report.mode = DiffMode::dataFiles;
    std::vector<NamedValue> beforeValues, afterValues;
    failed = &before;
    if (ErrorCode rc = tools::readNamedValues(before, tools::StringEnd::importRule, beforeValues);
        rc != err::ok)
        return rc;
    failed = &after;
    if (ErrorCode rc = tools::readNamedValues(after, tools::StringEnd::importRule, afterValues);
        rc != err::ok)
        return rc;
    failed = nullptr;
    report.differences = compareValues(beforeValues, afterValues, nullptr);
    noteEntries(beforeValues, report.sectionsWithEntries);
    noteEntries(afterValues, report.sectionsWithEntries);
    return err::ok;
}

}  // namespace kesta::diff
