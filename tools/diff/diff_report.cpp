#include "diff_report.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>

#include "bios/mode_timing.h"
#include "datafile/grammar.h"
#include "bios/catalogue.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "bios/write_back.h"
#include "core/progress.h"
#include "core/text_sink.h"
#include "datafile/reader.h"
#include "datafile/value_notes.h"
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

namespace {

// Takes an export's text and keeps none of it: only its report is wanted.
class DiscardSink final : public TextSink {
public:
    [[nodiscard]] bool write(std::string_view) override { return true; }
};

}  // namespace

ErrorCode exportValues(const BiosImage& image, const Directory& dir, std::vector<NamedValue>& values) {
    DiscardSink sink;
    NoProgress quiet;
    tools::ValueList list(values);
    ExportRequest request {ExportBits::all, {}, {}};
    request.observer = &list;
    return runExport(image, dir, request, sink, quiet);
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
        if (text.size() > kMaxExportText - text_.size()) {
            overflowed_ = true;
            return false;
        }
        text_.append(text);
        return true;
    }
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] bool overflowed() const { return overflowed_; }

private:
    static constexpr std::size_t kExportRoom = 2 << 20;
    std::string text_;
    bool overflowed_ = false;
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

// The export of `selection`, cut into chunks; each value it writes goes to `values`.
ErrorCode exportChunks(const BiosImage& image, const Directory& dir, ExportBits selection,
                       bool partial, ChunkedText& out, std::vector<NamedValue>& values, DiffReport& report) {
    NoProgress quiet;
    tools::ValueList list(values, kMaxComparedValues);
    ExportRequest request {selection, {}, {}};
    request.observer = &list;
    const ErrorCode rc = runExport(image, dir, request, out.sink, quiet);
    if (list.overflowed() || out.sink.overflowed()) {
        report.tooManyValues = true;
        return err::outOfMemory;
    }
    if (rc != err::ok) return rc;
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

namespace {

// The dry run's view of the import's report: each value stored, against what the image held
// there before. Only the values that differ, or whose typed text the stored value does not
// give back, are kept.
class DryRunValues final : public ValueObserver {
public:
    DryRunValues(const BiosImage& before, DiffReport& report) : before_(before), report_(report) {}

    void value(const ReportedValue& v) override {
        if (report_.differences.size() >= kMaxComparedValues || report_.notes.size() >= kMaxComparedValues) {
            report_.tooManyValues = true;
            return;
        }
        if (hasWarning(v)) {
            const ValueWarnings w = warningsOf(v);
            for (int i = 0; i < w.count; ++i) report_.notes.push_back(w.items[i]);
        }
        // A section of more than one entry names the entry of each difference, as a comparison
        // of two images or two data files names it.
        if (v.entry != "1" && v.section != grammar::kParameterSection && v.section != grammar::kFontSection &&
            v.section != lastNoted_) {
            report_.sectionsWithEntries.insert(std::string(v.section));
            lastNoted_ = std::string(v.section);
        }
        if (v.bytes.empty()) return;  // an empty string block stores nothing
        const ValueForm form = tools::formOf(v);
        const std::string now = shown(v, v.bytes);
        std::string was;
        if (form == ValueForm::string) {
            was = tools::shownText(before_.readText(v.offset, false, grammar::kMaxStringBytes));
        } else {
            old_.resize(v.bytes.size());
            for (std::size_t i = 0; i < old_.size(); ++i)
                old_[i] = before_.readByte(static_cast<std::uint16_t>(v.offset + i));
            was = shown(v, old_);
        }
        const bool typed = form != ValueForm::string && !v.text.empty() && !tools::sameValue(v.text, now, form);
        if (!typed && tools::sameText(was, now, form)) return;
        Difference d {std::string(v.section), std::string(v.entry), std::string(v.name), was, now,
                      typed ? std::string(v.text) : std::string(), true, true, typed, form, {}};
        if (form == ValueForm::glyph) d.rows = differingRows(d.oldValue, d.newValue);
        report_.differences.push_back(std::move(d));
    }

    // The warnings of a standard mode's timing, as kesta -i gives them.
    [[nodiscard]] bool wantsEntries() const override { return true; }
    void parameterEntry(const ReportedEntry& e) override {
        for (ValueWarning& w : timingWarningsOf(e)) report_.notes.push_back(std::move(w));
    }

private:
    // A value's bytes as the export writes them.
    static std::string shown(const ReportedValue& v, std::span<const std::uint8_t> bytes) {
        switch (tools::formOf(v)) {
        case ValueForm::glyph:
            return tools::glyphText(bytes);
        case ValueForm::string:
            return tools::shownText({reinterpret_cast<const char*>(bytes.data()), bytes.empty() ? 0 : bytes.size() - 1});
        default:
            break;
        }
        const std::uint16_t value = bytes.size() > 1 ? static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8) : bytes[0];
        return storedText(v.type, value, v.mask);
    }

    const BiosImage& before_;
    DiffReport& report_;
    std::vector<std::uint8_t> old_;
    std::string lastNoted_;  // the section last noted as one of several entries
};

}  // namespace

std::vector<TimingChange> timingChanges(const std::vector<tools::ModeEntry>& before,
                                        const std::vector<tools::ModeEntry>& after) {
    std::vector<TimingChange> out;
    std::map<std::string, const tools::ModeEntry*, std::less<>> old;
    for (const tools::ModeEntry& e : before) old.emplace(e.entry, &e);
    for (const tools::ModeEntry& e : after) {
        const auto it = old.find(e.entry);
        if (it == old.end() || it->second->bytes == e.bytes) continue;
        const ModeTiming a = decodeModeTiming(it->second->bytes, it->second->extended);
        const ModeTiming b = decodeModeTiming(e.bytes, e.extended);
        std::string was = timingSummary(a), now = timingSummary(b);
        if (was == now) {
            // The same rate: the facts of the timing that differ, by name.
            was.clear();
            now.clear();
            const std::vector<TimingFact> x = timingFacts(a), y = timingFacts(b);
            for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
                if (x[i].text == y[i].text) continue;
                if (!was.empty()) was += ", ", now += ", ";
                was += std::string(x[i].name) + " " + x[i].text;
                now += std::string(y[i].name) + " " + y[i].text;
            }
            if (was.empty()) continue;
        }
        out.push_back({e.entry, e.label, std::move(was), std::move(now)});
    }
    return out;
}

ErrorCode dryRun(const tools::LoadedBios& bios, DataFileReader& importReader, BiosImage& patched,
                 DiffReport& report) {
    report.mode = DiffMode::dryRun;
    patched = bios.image.copy();
    NoProgress quiet;
    DryRunValues values(bios.image, report);
    if (ErrorCode rc = runImport(importReader, bios.dir, patched, quiet, &values); rc != err::ok)
        return rc;
    if (report.tooManyValues) return err::outOfMemory;
    sealImage(patched);
    report.timings = timingChanges(tools::modeEntries(bios.image, bios.dir), tools::modeEntries(patched, bios.dir));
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
    // Both leave out the same parts; the values come from the export's report.
    ChunkedText a, b;
    std::vector<NamedValue> beforeValues, afterValues;
    if (ErrorCode rc = exportChunks(before.image, beforeParts.dir, beforeParts.selection, false, a, beforeValues, report);
        rc != err::ok)
        return rc;
    if (ErrorCode rc = exportChunks(after.image, afterParts.dir, afterParts.selection, false, b, afterValues, report);
        rc != err::ok)
        return rc;
    report.differences = compareValues(beforeValues, afterValues, nullptr);
    report.timings = timingChanges(tools::modeEntries(before.image, before.dir), tools::modeEntries(after.image, after.dir));
    noteEntries(beforeValues, report.sectionsWithEntries);
    noteEntries(afterValues, report.sectionsWithEntries);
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
    // Each read as the import reads it without a BIOS: what it holds, by name, as typed.
    DataFileLine where;
    failed = &before;
    tools::ValueList beforeList(beforeValues, kMaxComparedValues), afterList(afterValues, kMaxComparedValues);
    if (ErrorCode rc = checkDataFileAlone(before, &beforeList, where); rc != err::ok) return rc;
    failed = &after;
    if (ErrorCode rc = checkDataFileAlone(after, &afterList, where); rc != err::ok) return rc;
    failed = nullptr;
    if (beforeList.overflowed() || afterList.overflowed()) {
        report.tooManyValues = true;
        return err::outOfMemory;
    }
    report.differences = compareValues(beforeValues, afterValues, nullptr);
    report.timings = timingChanges(tools::modeEntries(beforeValues), tools::modeEntries(afterValues));
    noteEntries(beforeValues, report.sectionsWithEntries);
    noteEntries(afterValues, report.sectionsWithEntries);
    noteSections(beforeValues, report.oldSections);
    noteSections(afterValues, report.newSections);
    return err::ok;
}

}  // namespace kesta::diff
