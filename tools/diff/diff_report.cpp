#include "diff_report.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>

#include "datafile/grammar.h"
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

std::vector<int> differingRows(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> ra = tools::glyphRows(a), rb = tools::glyphRows(b);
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
        if (v.entry != "1" && (v.section != grammar::kParameterSection && v.section != grammar::kFontSection)) sections.insert(v.section);
}

}  // namespace

void noteSections(const std::vector<NamedValue>& values, SectionSizes& sections) {
    for (const NamedValue& v : values) {
        SectionSize& size = sections[v.section];
        ++size.entries[v.entry];
        ++size.values;
    }
}

namespace {

bool sameKey(const NamedValue& a, const NamedValue& b) {
    return a.name == b.name && a.entry == b.entry && a.section == b.section;
}

// Whether two lists name the same values in the same order, so that they can
// be matched by position.
bool aligned(const std::vector<NamedValue>& a, const std::vector<NamedValue>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameKey(a[i], b[i])) return false;
    return true;
}

// For each value of `from`, the index of the value of `to` of the same key, or npos.
std::vector<std::size_t> matchByKey(const std::vector<NamedValue>& from, const std::vector<NamedValue>& to) {
    std::vector<std::size_t> match(from.size(), std::string::npos);
    if (aligned(from, to)) {
        for (std::size_t i = 0; i < from.size(); ++i) match[i] = i;
        return match;
    }
    const std::vector<std::string> fromKeys = tools::valueKeys(from);
    const auto toIndex = indexByKey(tools::valueKeys(to));
    for (std::size_t i = 0; i < from.size(); ++i)
        if (auto it = toIndex.find(fromKeys[i]); it != toIndex.end()) match[i] = it->second;
    return match;
}

}  // namespace

std::vector<Difference> compareValues(const std::vector<NamedValue>& before,
                                      const std::vector<NamedValue>& after,
                                      const std::vector<NamedValue>* typed) {
    const std::vector<std::size_t> toAfter = matchByKey(before, after);
    std::vector<std::size_t> afterToTyped;
    if (typed != nullptr) afterToTyped = matchByKey(after, *typed);

    std::vector<Difference> out;
    std::vector<bool> matched(after.size(), false);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const NamedValue* b = &before[i];
        const NamedValue* a = nullptr;
        const NamedValue* t = nullptr;
        if (const std::size_t j = toAfter[i]; j != std::string::npos) {
            a = &after[j];
            matched[j] = true;
            if (typed != nullptr && afterToTyped[j] != std::string::npos) t = &(*typed)[afterToTyped[j]];
        }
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
    const std::span<const std::uint8_t> pa = a.loadedBytes(), pb = b.loadedBytes();
    const std::uint32_t end = std::max(a.loaded(), b.loaded());
    for (std::uint32_t i = 0; i < end; ++i) {
        const std::uint8_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x == y) continue;
        if (s.count++ == 0) s.first = i;
        s.last = i;
    }
    return s;
}

ImageFacts imageFacts(const BiosImage& image) {
    ImageFacts f;
    f.fileSize = image.biosFileSize;
    f.imageSize = imageBytes(image.imageSize);
    f.checksumOffset = static_cast<std::uint16_t>(f.imageSize - 1);
    f.checksumByte = image.readByte(f.checksumOffset);
    f.checksumGood = checksumHolds(image.loadedBytes(),
                                   image.imageSize);
    f.configured = configuredMarkSet(image);
    return f;
}

bool DiffReport::differs() const {
    if (!differences.empty()) return true;
    if (mode == DiffMode::dryRun) return unnamed.count != 0;
    return mode == DiffMode::biosFiles && bytes.count != 0;
}

UnnamedChanges changesBeyondSeal(const BiosImage& before, const BiosImage& after) {
    BiosImage sealed = before.copy();
    sealImage(sealed);
    const std::uint16_t checksumAt = imageFacts(after).checksumOffset;
    UnnamedChanges out;
    const std::uint32_t end = std::max(sealed.loaded(), after.loaded());
    for (std::uint32_t i = 0; i < end; ++i) {
        const auto at = static_cast<std::uint16_t>(i);
        if (at == checksumAt || sealed.readByte(at) == after.readByte(at)) continue;
        if (out.count++ < kNamedByteChanges) out.first.push_back({at, before.readByte(at), after.readByte(at)});
    }
    return out;
}

ErrorCode exportText(const BiosImage& image, const Directory& dir, std::string& text) {
    StringSink sink;
    NoProgress quiet;
    // The same header for every image, so that only the values differ.
    const ExportRequest request {ExportBits::all, {}, {}};
    if (ErrorCode rc = runExport(image, dir, request, sink, quiet); rc != err::ok) return rc;
    text = sink.text();
    return err::ok;
}

ErrorCode exportValues(const std::string& text, std::vector<NamedValue>& values) {
    tools::ExportLineSource source(text);
    DataFileReader reader(source);
    return tools::readNamedValues(reader, tools::StringEnd::exportText, values);
}

namespace {

// A text with its chunks, found by key. A partial export leaves out the
// parts whose bytes are the same in the image it is compared with.
// An export's text in memory, with room for a 64 KB image's whole export
// made at once, so that it is not copied as it grows.
class ExportBuffer final : public TextSink {
public:
    ExportBuffer() { text_.reserve(kExportRoom); }
    [[nodiscard]] bool write(std::string_view text) override {
        text_.append(text);
        return true;
    }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    static constexpr std::size_t kExportRoom = 2 << 20;
    std::string text_;
};

struct ChunkedText {
    ExportBuffer sink;
    std::vector<tools::TextChunk> chunks;
    std::unordered_map<std::string, const tools::TextChunk*> byKey;
    bool partial = false;

    void split(std::string_view text) {
        chunks = tools::splitChunks(text);
        for (const tools::TextChunk& c : chunks) byKey.emplace(c.key, &c);
    }
    [[nodiscard]] const tools::TextChunk* find(const std::string& key) const {
        auto it = byKey.find(key);
        return it == byKey.end() ? nullptr : it->second;
    }
};

// The differences, by name, in the chunks in which the texts differ: where
// the old and the new text agree, and the data file (if any) agrees with the
// new one, there is nothing to tell, and nothing is read. A chunk that a
// partial old export leaves out is the new one's. Chunks are compared one by
// one, in the order of the old text, then the new, then the data file.
struct ChangedValues {
    std::vector<Difference> differences;
    std::set<std::string> sectionsWithEntries;
};

ErrorCode readChanged(const ChunkedText& a, const ChunkedText& b, const ChunkedText* d,
                      tools::StringEnd typedRule, ChangedValues& out) {
    std::set<std::string> done;
    std::vector<NamedValue> before, after, typed;  // of one chunk; their room is kept
    auto visit = [&](const tools::TextChunk& chunk) -> ErrorCode {
        if (!done.insert(chunk.key).second) return err::ok;
        if (chunk.occurrence > 1) out.sectionsWithEntries.insert(chunk.section);
        const tools::TextChunk* cb = b.find(chunk.key);
        const tools::TextChunk* ca = a.find(chunk.key);
        if (ca == nullptr && a.partial) ca = cb;
        const tools::TextChunk* cd = d != nullptr ? d->find(chunk.key) : nullptr;
        const bool sameOld = ca != nullptr && cb != nullptr && ca->text == cb->text;
        const bool sameTyped = cd == nullptr || (cb != nullptr && cd->text == cb->text);
        if (sameOld && sameTyped) return err::ok;
        before.clear();
        after.clear();
        typed.clear();
        if (cb != nullptr)
            if (ErrorCode rc = tools::readChunkValues(*cb, tools::StringEnd::exportText, after); rc != err::ok)
                return rc;
        // A text the same as the new one holds the same values: it is not read again.
        if (!sameOld && ca != nullptr)
            if (ErrorCode rc = tools::readChunkValues(*ca, tools::StringEnd::exportText, before); rc != err::ok)
                return rc;
        if (!sameTyped)
            if (ErrorCode rc = tools::readChunkValues(*cd, typedRule, typed); rc != err::ok) return rc;
        noteEntries(before, out.sectionsWithEntries);
        noteEntries(after, out.sectionsWithEntries);
        std::vector<Difference> found = compareValues(sameOld ? after : before, after, sameTyped ? nullptr : &typed);
        std::move(found.begin(), found.end(), std::back_inserter(out.differences));
        return err::ok;
    };
    for (const auto* text : {&a, &b, d})
        if (text != nullptr)
            for (const tools::TextChunk& chunk : text->chunks)
                if (ErrorCode rc = visit(chunk); rc != err::ok) return rc;
    return err::ok;
}

// The bytes that a font's block of the data file shows: its glyphs, or a
// supplement font's records and the code 0 that ends them (in the longer
// list of the two images).
struct ByteRange {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
};

ByteRange fontBytes(const BiosImage& a, const BiosImage& b, const Directory& dir, std::size_t i) {
    const FontInfo& font = FontInfoTable[i];
    const std::uint16_t offset = dir.fontOffsets[i];
    if (font.fontKind != FontKind::supplement)
        return {offset, static_cast<std::uint32_t>(font.glyphCount * font.glyphBytes)};
    const std::uint32_t records = std::max(countSupplementRecords(a, offset, font.glyphBytes),
                                           countSupplementRecords(b, offset, font.glyphBytes));
    return {offset, records * static_cast<std::uint32_t>(font.glyphBytes + 1) + 1};
}

// The parameter tables: 64 bytes for each standard and each extended entry.
std::array<ByteRange, 2> parameterBytes(const Directory& dir) {
    return {ByteRange {dir.standardParmOffset, static_cast<std::uint32_t>(dir.standardModeCount) * kParameterEntryBytes},
            ByteRange {dir.extendedParmOffset, static_cast<std::uint32_t>(dir.extendedEntryCount()) * kParameterEntryBytes}};
}

// Offsets wrap at 64 KB, as the image's own accessors do.
bool sameBytes(const BiosImage& a, const BiosImage& b, ByteRange r) {
    for (std::uint32_t k = 0; k < r.length && k < kWindowSize; ++k) {
        const auto at = static_cast<std::uint16_t>(r.begin + k);
        if (a.readByte(at) != b.readByte(at)) return false;
    }
    return true;
}

// What an export of either image must hold: the OEM data always, the
// parameter tables and each font only where the two images' bytes differ.
struct ExportParts {
    ExportBits selection = ExportBits::oem;
    Directory dir;
    bool partial = false;  // something is left out
};

ExportParts partsThatDiffer(const BiosImage& a, const BiosImage& b, const Directory& dir) {
    ExportParts parts {ExportBits::oem, dir, false};
    for (ByteRange r : parameterBytes(dir))
        if (!sameBytes(a, b, r)) parts.selection |= ExportBits::parameters;
    bool fontLeftOut = false;
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (dir.fontOffsets[i] == kNoOffset) continue;
        if (sameBytes(a, b, fontBytes(a, b, dir, i))) {
            parts.dir.fontOffsets[i] = kNoOffset;
            fontLeftOut = true;
        } else {
            parts.selection |= ExportBits::fonts;
        }
    }
    parts.partial = parts.selection != ExportBits::all || fontLeftOut;
    return parts;
}

ErrorCode exportChunks(const BiosImage& image, const Directory& dir, ExportBits selection,
                       bool partial, ChunkedText& out) {
    NoProgress quiet;
    const ExportRequest request {selection, {}, {}};
    if (ErrorCode rc = runExport(image, dir, request, out.sink, quiet); rc != err::ok) return rc;
    out.partial = partial;
    out.split(out.sink.text());
    return err::ok;
}

// The part of the new export that an import needs to bring the old image's
// data to the new values: every OEM item section (the k-th section of a type
// goes to the k-th entry, so none may be left out), and the register groups
// and parameter tables that differ. The fonts are copied instead.
std::string changedSections(const ChunkedText& a, const ChunkedText& b) {
    std::string text;
    for (const tools::TextChunk& c : b.chunks) {
        int row = 0;
        const tools::TextChunk* ca = a.find(c.key);
        if (c.section != grammar::kFontSection &&
            (findItemTypeByKeyword(c.section, row) || ca == nullptr || ca->text != c.text))
            text += c.text;
    }
    return text.append(grammar::kEndLine);
}

}  // namespace

ErrorCode dryRun(const tools::LoadedBios& bios, DataFileReader& importReader, std::string& dataBytes,
                 BiosImage& patched, DiffReport& report) {
    report.mode = DiffMode::dryRun;
    patched = bios.image.copy();
    NoProgress quiet;
    if (ErrorCode rc = runImport(importReader, bios.dir, patched, quiet); rc != err::ok)
        return rc;
    sealImage(patched);

    // The image after the import is exported whole, for what the data file
    // holds everywhere; the image before only where the import changed it.
    ChunkedText before, after, typed;
    const ExportParts parts = partsThatDiffer(bios.image, patched, bios.dir);
    if (ErrorCode rc = exportChunks(bios.image, parts.dir, parts.selection, parts.partial, before); rc != err::ok)
        return rc;
    if (ErrorCode rc = exportChunks(patched, bios.dir, ExportBits::all, false, after); rc != err::ok) return rc;
    // The import has read this file through; here it only tells what was typed.
    tools::toDosText(dataBytes);
    typed.split(dataBytes);
    ChangedValues values;
    if (ErrorCode rc = readChanged(before, after, &typed, tools::StringEnd::importRule, values);
        rc != err::ok)
        return rc;
    report.differences = std::move(values.differences);
    report.sectionsWithEntries = std::move(values.sectionsWithEntries);
    report.oldFacts = imageFacts(bios.image);
    report.newFacts = imageFacts(patched);
    report.bytes = compareBytes(bios.image, patched);
    if (report.differences.empty()) report.unnamed = changesBeyondSeal(bios.image, patched);
    return err::ok;
}

ErrorCode compareImages(const tools::LoadedBios& before, const tools::LoadedBios& after,
                        DiffReport& report) {
    report.mode = DiffMode::biosFiles;
    report.layoutsDiffer = !sameLayout(before.dir, after.dir);
    // With the same layout, what is the same byte for byte exports the same.
    ExportParts beforeParts {ExportBits::all, before.dir, false}, afterParts {ExportBits::all, after.dir, false};
    if (!report.layoutsDiffer) {
        beforeParts = partsThatDiffer(before.image, after.image, before.dir);
        afterParts = {beforeParts.selection, after.dir, false};
        afterParts.dir.fontOffsets = beforeParts.dir.fontOffsets;
    }
    ChunkedText a, b;
    if (ErrorCode rc = exportChunks(before.image, beforeParts.dir, beforeParts.selection, false, a); rc != err::ok)
        return rc;
    if (ErrorCode rc = exportChunks(after.image, afterParts.dir, afterParts.selection, false, b); rc != err::ok)
        return rc;
    // Both leave out the same parts, so neither stands in for the other.
    ChangedValues values;
    if (ErrorCode rc = readChanged(a, b, nullptr, tools::StringEnd::exportText, values); rc != err::ok)
        return rc;
    report.differences = std::move(values.differences);
    report.sectionsWithEntries = std::move(values.sectionsWithEntries);
    report.oldFacts = imageFacts(before.image);
    report.newFacts = imageFacts(after.image);

    // The new image's data imported into a copy of the old one, and its
    // fonts copied, make every byte that a data file covers equal; what still
    // differs lies outside.
    if (!report.layoutsDiffer) {
        BiosImage merged = before.image.copy();
        const std::string text = changedSections(a, b);
        tools::ExportLineSource source(text);
        DataFileReader reader(source);
        NoProgress quiet;
        report.layoutsDiffer = runImport(reader, before.dir, merged, quiet) != err::ok;
        for (std::size_t i = 0; i < kFontCount && !report.layoutsDiffer; ++i) {
            if (before.dir.fontOffsets[i] == kNoOffset) continue;
            const ByteRange r = fontBytes(before.image, after.image, before.dir, i);
            for (std::uint32_t k = 0; k < r.length && k < kWindowSize; ++k) {
                const auto at = static_cast<std::uint16_t>(r.begin + k);
                (void)merged.writeByte(at, after.image.readByte(at));
            }
        }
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
    noteSections(beforeValues, report.oldSections);
    noteSections(afterValues, report.newSections);
    return err::ok;
}

}  // namespace kesta::diff
