#include "diff_report.h"

#include <algorithm>
#include <array>
#include <cstring>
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
#include "settings/settings.h"
#include "bios/settings_map.h"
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




// The first place from `from` on where two runs of bytes differ, `a.size()` for none; a block
// of equal bytes is passed over with one comparison.
std::size_t firstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::size_t from) {
    constexpr std::size_t kBlock = 256;
    std::size_t i = from;
    while (i + kBlock <= a.size() && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
    while (i < a.size() && a[i] == b[i]) ++i;
    return i;
}

// Calls `each` with every place of the loaded bytes where two images differ; past the end of
// the shorter one its bytes count as 0.
template <class Each>
void forEachDifferingByte(const BiosImage& a, const BiosImage& b, Each each) {
    const std::span<const std::uint8_t> pa = a.loadedBytes(), pb = b.loadedBytes();
    const std::size_t common = std::min(pa.size(), pb.size()), end = std::max(pa.size(), pb.size());
    for (std::size_t i = firstDifference(pa.first(common), pb.first(common), 0); i < common;
         i = firstDifference(pa.first(common), pb.first(common), i + 1))
        each(i);
    for (std::size_t i = common; i < end; ++i) {
        const std::uint8_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x != y) each(i);
    }
}

}  // namespace


ByteSummary compareBytes(const BiosImage& a, const BiosImage& b) {
    ByteSummary s;
    forEachDifferingByte(a, b, [&s](std::size_t i) {
        if (s.count++ == 0) s.first = static_cast<std::uint32_t>(i);
        s.last = static_cast<std::uint32_t>(i);
    });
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
    if (!differences.empty() || streamed != 0) return true;
    if (mode == DiffMode::dryRun) return unnamed.count != 0;
    return mode == DiffMode::biosFiles && bytes.count != 0;
}

UnnamedChanges changesBeyondSeal(const BiosImage& before, const BiosImage& after) {
    BiosImage sealed = before.copy();
    sealImage(sealed);
    const std::uint16_t checksumAt = imageFacts(after).checksumOffset;
    UnnamedChanges out;
    forEachDifferingByte(sealed, after, [&](std::size_t i) {
        const auto at = static_cast<std::uint16_t>(i);
        if (at == checksumAt) return;
        if (out.count++ < kNamedByteChanges) out.first.push_back({at, before.readByte(at), after.readByte(at)});
    });
    return out;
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

// The dry run's view of the import's report: each value stored, against what the image held
// there before. Only the values that differ, or whose typed text the stored value does not
// give back, are kept.
class DryRunValues final : public ValueObserver {
public:
    DryRunValues(const BiosImage& before, DiffReport& report, DifferenceSink& sink, WarningSink* warnings)
        : before_(before), report_(report), sink_(sink), warnings_(warnings) {}

    void value(const ReportedValue& v) override {
        if (hasWarning(v) && warnings_ != nullptr) {
            const ValueWarnings w = warningsOf(v);
            for (int i = 0; i < w.count; ++i) warnings_->warning(w.items[i]);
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
        // A glyph typed as eight binary digits a row shows no more than its bytes: where the
        // image held them already, there is nothing to tell, and nothing to format.
        if (form == ValueForm::glyph && v.text.empty() && sameAsBefore(v)) return;
        const std::string now = shown(v, form, v.bytes);
        std::string was;
        bool same = false;  // the image held these bytes already, so its text is the same
        if (form == ValueForm::string) {
            was = tools::shownText(before_.readText(v.offset, false, grammar::kMaxStringBytes));
        } else if (sameAsBefore(v)) {
            same = true;
        } else {
            old_.resize(v.bytes.size());
            for (std::size_t i = 0; i < old_.size(); ++i)
                old_[i] = before_.readByte(static_cast<std::uint16_t>(v.offset + i));
            was = shown(v, form, old_);
        }
        const bool typed = form != ValueForm::string && !v.text.empty() && !tools::sameValue(v.text, now, form);
        if (!typed && (same || tools::sameText(was, now, form))) return;
        if (same) was = now;
        Difference d {std::string(v.section), std::string(v.entry), std::string(v.name), was, now,
                      typed ? std::string(v.text) : std::string(), true, true, typed, form, {}};
        if (form == ValueForm::glyph) d.rows = differingRows(d.oldValue, d.newValue);
        ++count_;
        sink_.difference(std::move(d));
    }

    [[nodiscard]] std::size_t count() const { return count_; }

    // The warnings of a standard mode's timing, as kesta -i gives them.
    [[nodiscard]] bool wantsEntries() const override { return true; }
    void parameterEntry(const ReportedEntry& e) override {
        if (warnings_ == nullptr) return;
        for (const ValueWarning& w : timingWarningsOf(e)) warnings_->warning(w);
    }

private:
    [[nodiscard]] bool sameAsBefore(const ReportedValue& v) const {
        const std::span<const std::uint8_t> held = before_.loadedBytes();
        if (std::size_t {v.offset} + v.bytes.size() <= held.size())
            return std::equal(v.bytes.begin(), v.bytes.end(), held.begin() + v.offset);
        for (std::size_t i = 0; i < v.bytes.size(); ++i)
            if (before_.readByte(static_cast<std::uint16_t>(v.offset + i)) != v.bytes[i]) return false;
        return true;
    }

    // A value's bytes as the export writes them.
    static std::string shown(const ReportedValue& v, ValueForm form, std::span<const std::uint8_t> bytes) {
        switch (form) {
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
    DifferenceSink& sink_;
    WarningSink* warnings_;
    std::size_t count_ = 0;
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
                 DiffReport& report, DifferenceSink& sink, WarningSink* warnings) {
    report.mode = DiffMode::dryRun;
    patched = bios.image.copy();
    NoProgress quiet;
    DryRunValues values(bios.image, report, sink, warnings);
    if (ErrorCode rc = runImport(importReader, bios.dir, patched, quiet, &values); rc != err::ok)
        return rc;
    sealImage(patched);
    report.timings = timingChanges(tools::modeEntries(bios.image, bios.dir), tools::modeEntries(patched, bios.dir));
    report.oldFacts = imageFacts(bios.image);
    report.newFacts = imageFacts(patched);
    report.bytes = compareBytes(bios.image, patched);
    if (values.count() == 0) report.unnamed = changesBeyondSeal(bios.image, patched);
    return err::ok;
}

namespace {

class HeldWarnings final : public WarningSink {
public:
    explicit HeldWarnings(std::vector<ValueWarning>& out) : out_(out) {}
    void warning(const ValueWarning& w) override { out_.push_back(w); }

private:
    std::vector<ValueWarning>& out_;
};

class HeldDifferences final : public DifferenceSink {
public:
    explicit HeldDifferences(std::vector<Difference>& out) : out_(out) {}
    void difference(Difference&& d) override { out_.push_back(std::move(d)); }

private:
    std::vector<Difference>& out_;
};

}  // namespace

ErrorCode dryRun(const tools::LoadedBios& bios, DataFileReader& importReader, BiosImage& patched,
                 DiffReport& report) {
    HeldDifferences held(report.differences);
    HeldWarnings notes(report.notes);
    return dryRun(bios, importReader, patched, report, held, &notes);
}

namespace {

// A value of a map as the export writes it, and how it is compared.
ValueForm formOfValue(const MapValue& v) {
    switch (v.kind) {
    case SettingKind::text: return ValueForm::string;
    case SettingKind::glyph: return ValueForm::glyph;
    case SettingKind::value: break;
    }
    return v.type == ItemType::BIN_BYTE || v.type == ItemType::BIN_WORD ? ValueForm::binary : ValueForm::text;
}

std::string valueText(const BiosImage& image, const MapValue& v) {
    switch (v.kind) {
    case SettingKind::text:
        return tools::shownText(image.readText(v.offset, false, v.textBlock ? kWindowSize : v.room));
    case SettingKind::glyph: {
        std::array<std::uint8_t, 256> rows {};
        const std::size_t count = std::min<std::size_t>(v.length, rows.size());
        for (std::size_t r = 0; r < count; ++r) rows[r] = image.readByte(static_cast<std::uint16_t>(v.offset + r));
        return tools::glyphText(std::span<const std::uint8_t>(rows.data(), count));
    }
    case SettingKind::value: break;
    }
    // As a setting's VALUE, without its brackets.
    std::string text;
    appendSettingValue(image, v, text);
    return text.size() >= 2 ? text.substr(1, text.size() - 2) : text;
}

// Whether a value's bytes, and its mask, are the same in both images: then so is its text.
bool sameValueBytes(const BiosImage& a, const MapValue& va, const BiosImage& b, const MapValue& vb) {
    if (va.kind == SettingKind::text || va.length != vb.length || va.type != vb.type) return false;
    if ((va.maskAt != 0) != (vb.maskAt != 0) || (va.maskAt != 0 && a.readByte(va.maskAt) != b.readByte(vb.maskAt)))
        return false;
    for (std::uint32_t i = 0; i < va.length; ++i)
        if (a.readByte(static_cast<std::uint16_t>(va.offset + i)) != b.readByte(static_cast<std::uint16_t>(vb.offset + i)))
            return false;
    return true;
}

// The values of one group of a map, in order.
class GroupValues final : public MapVisitor {
public:
    explicit GroupValues(std::vector<MapValue>& out) : out_(out) {}
    bool value(const MapValue& v) override {
        out_.push_back(v);
        return true;
    }

private:
    std::vector<MapValue>& out_;
};

// Whether a group of a map holds a value.
class AnyValue final : public MapVisitor {
public:
    bool value(const MapValue&) override {
        found = true;
        return false;
    }
    bool found = false;
};

void noteEntries(const SettingsMap& map, std::set<std::string>& sections) {
    for (std::size_t i = 0; i < map.groups().size(); ++i) {
        const MapGroup& g = map.groups()[i];
        if (g.entry == "1" || g.kind == MapSection::parameters || g.kind == MapSection::fonts ||
            sections.contains(g.section))
            continue;
        AnyValue any;
        (void)map.walkGroup(i, any);
        if (any.found) sections.insert(g.section);
    }
}

std::string nameKey(const MapValue& v) {
    std::string key(v.name());
    if (v.turn > 1) key += "." + std::to_string(v.turn);
    return key;
}

bool sameName(const MapValue& a, const MapValue& b) { return a.turn == b.turn && a.name() == b.name(); }

// Two images' maps compared value by value: each value of the old one's walk with the value
// of the same section, entry and name of the new one, found at the same place of its group
// where the two are laid out alike, else by name; then the values that only the new one holds,
// in its walk's order. Memory holds one group of the new image and a bit for each of its values.
class ImageComparison final : public MapVisitor {
public:
    ImageComparison(const SettingsMap& before, const SettingsMap& after, DifferenceSink& sink, BiosImage* merged)
        : a_(before), b_(after), sink_(sink), merged_(merged), matched_(after.groups().size()) {}

    bool value(const MapValue& v) override {
        if (v.group != loaded_) load(v.group);
        const MapValue* other = nullptr;
        if (afterGroup_ < b_.groups().size()) {
            std::size_t j = v.ordinal;
            if (j >= values_.size() || !sameName(values_[j], v)) {
                if (!indexed_) {
                    for (std::size_t k = 0; k < values_.size(); ++k) byName_.emplace(nameKey(values_[k]), k);
                    indexed_ = true;
                }
                auto it = byName_.find(nameKey(v));
                j = it == byName_.end() ? values_.size() : it->second;
            }
            if (j < values_.size()) {
                other = &values_[j];
                std::vector<bool>& marks = matched_[afterGroup_];
                if (!marks[j]) ++matchedCount_;
                marks[j] = true;
            }
        }
        if (other == nullptr) {
            emit(&v, nullptr);
            return true;
        }
        if (v.kind != SettingKind::text && sameValueBytes(a_.image(), v, b_.image(), *other)) return true;
        emit(&v, other);
        return true;
    }

    // The values that only the new image holds.
    void finish() {
        if (matchedCount_ == b_.countValues()) return;
        class OnlyAfter final : public MapVisitor {
        public:
            explicit OnlyAfter(ImageComparison& c) : c_(c) {}
            bool value(const MapValue& v) override {
                const std::vector<bool>& marks = c_.matched_[v.group];
                if (v.ordinal >= marks.size() || !marks[v.ordinal]) c_.emit(nullptr, &v);
                return true;
            }

        private:
            ImageComparison& c_;
        } only(*this);
        (void)b_.walk(only);
    }

    [[nodiscard]] bool importFailed() const { return importFailed_; }

private:
    void load(std::size_t group) {
        loaded_ = group;
        afterGroup_ = b_.findGroup(a_.groups()[group].place);
        values_.clear();
        byName_.clear();
        indexed_ = false;
        if (afterGroup_ >= b_.groups().size()) return;
        GroupValues collect(values_);
        (void)b_.walkGroup(afterGroup_, collect);
        matched_[afterGroup_].resize(values_.size(), false);
    }

    void emit(const MapValue* before, const MapValue* after) {
        const MapValue& v = before != nullptr ? *before : *after;
        const MapGroup& g = before != nullptr ? a_.groupOf(*before) : b_.groupOf(*after);
        Difference d;
        d.section = g.section;
        d.entry = g.entry;
        d.name = std::string(v.name());
        d.form = formOfValue(v);
        d.hasOld = before != nullptr;
        d.hasNew = after != nullptr;
        if (before != nullptr) d.oldValue = valueText(a_.image(), *before);
        if (after != nullptr) d.newValue = valueText(b_.image(), *after);
        if (before != nullptr && after != nullptr && tools::sameText(d.oldValue, d.newValue, d.form)) return;
        if (d.form == ValueForm::glyph) d.rows = differingRows(d.oldValue, d.newValue);
        if (after != nullptr && merged_ != nullptr) store(*after, d.newValue);
        sink_.difference(std::move(d));
    }

    // The new value stored into the merged image as kesta -i stores its line of the export.
    void store(const MapValue& v, const std::string& text) {
        BiosImage& m = *merged_;
        const BiosImage& from = b_.image();
        auto copy = [&](std::uint16_t at, std::uint32_t count) {
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto place = static_cast<std::uint16_t>(at + i);
                (void)m.writeByte(place, from.readByte(place));
            }
        };
        switch (v.kind) {
        case SettingKind::text:
        case SettingKind::glyph:
            copy(v.offset, v.length);  // the text and its NUL, or the rows (a font is copied whole)
            return;
        case SettingKind::value:
            break;
        }
        TypedValue typed;
        const ErrorCode rc = v.maskAt != 0
                                 ? importTypedRegister(text, m.readByte(v.offset), m.readByte(v.maskAt), v.maskApplies, typed)
                                 : importTypedValue(v.type, text, typed);
        if (rc != err::ok) {
            importFailed_ = true;
            return;
        }
        (void)m.writeByte(v.offset, static_cast<std::uint8_t>(typed.value & 0xFF));
        if (valueWidth(v.type) == 2)
            (void)m.writeByte(static_cast<std::uint16_t>(v.offset + 1), static_cast<std::uint8_t>(typed.value >> 8));
    }

    const SettingsMap& a_;
    const SettingsMap& b_;
    DifferenceSink& sink_;
    BiosImage* merged_;
    std::vector<std::vector<bool>> matched_;  // of each group of the new map, by ordinal
    std::size_t matchedCount_ = 0;
    std::size_t loaded_ = static_cast<std::size_t>(-1);  // the old map's group whose match is held
    std::size_t afterGroup_ = 0;
    std::vector<MapValue> values_;  // of that group in the new map
    std::unordered_map<std::string, std::size_t> byName_;
    bool indexed_ = false;
    bool importFailed_ = false;
};

// The fonts of the new image copied into the merged one, each in the longer extent of the two
// images' (a supplement font's records and the code 0 that ends them).
void copyFonts(const SettingsMap& before, const SettingsMap& after, BiosImage& merged) {
    for (const MapGroup& g : before.groups()) {
        if (g.kind != MapSection::fonts) continue;
        const std::size_t other = after.findGroup(g.place);
        if (other >= after.groups().size()) continue;
        const FontInfo& font = FontInfoTable[static_cast<std::size_t>(g.table)];
        const std::uint32_t count = std::max(g.count, after.groups()[other].count);
        const std::uint32_t length = font.complete() ? count * static_cast<std::uint32_t>(font.glyphBytes)
                                                     : count * static_cast<std::uint32_t>(font.glyphBytes + 1) + 1;
        for (std::uint32_t k = 0; k < length && k < kWindowSize; ++k) {
            const auto at = static_cast<std::uint16_t>(g.offset + k);
            (void)merged.writeByte(at, after.image().readByte(at));
        }
    }
}

// The bytes in which two images differ that the merged image (the old one with what a data
// file of the new one stores) still does not hold as the new one does.
ByteSummary bytesOutside(const BiosImage& before, const BiosImage& after, const BiosImage& merged) {
    ByteSummary s;
    forEachDifferingByte(before, after, [&](std::size_t i) {
        const auto at = static_cast<std::uint16_t>(i);
        if (merged.readByte(at) == after.readByte(at)) return;
        if (s.count++ == 0) s.first = static_cast<std::uint32_t>(i);
        s.last = static_cast<std::uint32_t>(i);
    });
    return s;
}

}  // namespace

ErrorCode imageValues(const tools::LoadedBios& bios, std::vector<NamedValue>& values) {
    SettingsMap map;
    if (ErrorCode rc = map.build(bios.image, bios.dir); rc != err::ok) return rc;
    class Named final : public MapVisitor {
    public:
        Named(const SettingsMap& m, std::vector<NamedValue>& out) : m_(m), out_(out) {}
        bool value(const MapValue& v) override {
            const MapGroup& g = m_.groupOf(v);
            out_.push_back({g.section, g.entry, std::string(v.name()), valueText(m_.image(), v), formOfValue(v), 0});
            return true;
        }

    private:
        const SettingsMap& m_;
        std::vector<NamedValue>& out_;
    } named(map, values);
    (void)map.walk(named);
    return err::ok;
}

ErrorCode compareImages(const tools::LoadedBios& before, const tools::LoadedBios& after, DiffReport& report,
                        DifferenceSink& sink) {
    report.mode = DiffMode::biosFiles;
    report.layoutsDiffer = !sameLayout(before.dir, after.dir);
    SettingsMap a, b;
    if (ErrorCode rc = a.build(before.image, before.dir); rc != err::ok) return rc;
    if (ErrorCode rc = b.build(after.image, after.dir); rc != err::ok) return rc;
    report.timings = timingChanges(tools::modeEntries(before.image, before.dir), tools::modeEntries(after.image, after.dir));
    noteEntries(a, report.sectionsWithEntries);
    noteEntries(b, report.sectionsWithEntries);
    report.oldFacts = imageFacts(before.image);
    report.newFacts = imageFacts(after.image);

    // With the same layout, the new values are stored into a copy of the old image as kesta -i
    // would store them, and the fonts copied: what still differs lies outside the data file.
    BiosImage merged;
    if (!report.layoutsDiffer) merged = before.image.copy();
    ImageComparison comparison(a, b, sink, report.layoutsDiffer ? nullptr : &merged);
    (void)a.walk(comparison);
    comparison.finish();
    if (comparison.importFailed()) report.layoutsDiffer = true;
    if (!report.layoutsDiffer) {
        copyFonts(a, b, merged);
        report.bytes = bytesOutside(before.image, after.image, merged);
    } else {
        report.bytes = compareBytes(before.image, after.image);
    }
    return err::ok;
}

ErrorCode compareImages(const tools::LoadedBios& before, const tools::LoadedBios& after, DiffReport& report) {
    HeldDifferences held(report.differences);
    return compareImages(before, after, report, held);
}

namespace {

// How often each name came before in the run of an entry, by a 64-bit hash of the name: an
// open table whose capacity stays from run to run, so that counting allocates nothing.
class NameTurns {
public:
    void clear() {
        if (++generation_ == 0) {
            for (Slot& slot : slots_) slot.generation = 0;
            generation_ = 1;
        }
        used_ = 0;
    }
    // The turns of `name` before this one.
    std::uint32_t next(std::string_view name) {
        if (slots_.empty() || (used_ + 1) * 2 > slots_.size()) grow();
        std::uint64_t hash = 1469598103934665603ull;
        for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.generation != generation_) {
                slot = {hash, 1, generation_};
                ++used_;
                return 0;
            }
            if (slot.hash == hash) return slot.count++;
        }
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t count = 0;
        std::uint32_t generation = 0;
    };
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot {});
        used_ = 0;
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.generation != generation_) continue;
            std::size_t at = static_cast<std::size_t>(slot.hash) & mask;
            while (slots_[at].generation == generation_) at = (at + 1) & mask;
            slots_[at] = slot;
            ++used_;
        }
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::uint32_t generation_ = 1;
};

// The key of a value of a data file, as both files' values are matched: its section, entry and
// name, the entry's run (where the same entry comes again after another) and the name's turn
// within its entry's run (a register label or a supplement character that an entry repeats).
class ValueKeys {
public:
    // The key of the next value reported, into `key`.
    void next(const ReportedValue& v, std::string& key) {
        if (v.section != section_ || v.entry != entry_) {
            section_ = std::string(v.section);
            entry_ = std::string(v.entry);
            std::string group = section_;
            group.push_back('\x1f');
            group += entry_;
            run_ = runs_[group]++;
            turns_.clear();
        }
        key.clear();
        key += v.section;
        key.push_back('\x1f');
        key += v.entry;
        key.push_back('\x1f');
        key += v.name;
        const std::uint32_t turn = turns_.next(v.name);
        if (run_ > 0) key += "\x1f" + std::to_string(run_) + "r";
        if (turn > 0) key += "\x1f" + std::to_string(turn);
    }

private:
    std::string section_, entry_;
    std::uint32_t run_ = 0;
    std::unordered_map<std::string, std::uint32_t> runs_;  // of each section and entry
    NameTurns turns_;
};

// The sections and entries of a data file, counted as its values come: the maps are looked up
// only where the section or the entry changes.
class SectionCount {
public:
    explicit SectionCount(SectionSizes& sections) : sections_(sections) {}
    void add(const ReportedValue& v) {
        if (size_ == nullptr || v.section != section_) {
            section_ = std::string(v.section);
            size_ = &sections_[section_];
            entry_ = nullptr;
        }
        if (entry_ == nullptr || v.entry != entryName_) {
            entryName_ = std::string(v.entry);
            auto it = size_->entries.find(entryName_);
            if (it == size_->entries.end()) it = size_->entries.emplace(entryName_, 0).first;
            entry_ = &it->second;
        }
        ++size_->values;
        ++*entry_;
    }

private:
    SectionSizes& sections_;
    std::string section_, entryName_;
    SectionSize* size_ = nullptr;
    std::size_t* entry_ = nullptr;
};

// FNV-1a, for the keys of the values held.
std::uint64_t keyHash(std::string_view key) {
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// A value of the old file held: its key and its text (a glyph typed as binary rows by its rows
// alone, its text made only where it is shown) in the stretch's characters. What the new file
// holds under its key is noted where that differs.
struct HeldValue {
    std::uint32_t keyAt = 0;
    std::uint32_t keySize = 0;
    std::uint32_t valueAt = 0;
    std::uint32_t valueSize = 0;
    std::uint32_t line = 0;
    std::uint32_t other = 0;  // in HeldValues::others, from 1; 0 for none
    ValueForm form = ValueForm::text;
    bool byRows = false;
    bool matched = false;
};

// The values of one stretch of the old file, their characters together, found by their keys.
struct HeldValues {
    std::vector<HeldValue> values;
    std::string chars;
    std::vector<NamedValue> others;  // the new file's values where they differ
    std::vector<std::uint32_t> slots;  // an open table of the values by key, from 1

    void clear() {
        values.clear();
        chars.clear();
        others.clear();
        slots.clear();
    }
    [[nodiscard]] std::string_view key(const HeldValue& h) const { return {chars.data() + h.keyAt, h.keySize}; }
    [[nodiscard]] std::string_view text(const HeldValue& h) const { return {chars.data() + h.valueAt, h.valueSize}; }
    void index() {
        std::size_t size = 64;
        while (size < values.size() * 2) size *= 2;
        slots.assign(size, 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::size_t at = static_cast<std::size_t>(keyHash(key(values[i]))) & (size - 1);
            while (slots[at] != 0) {
                if (key(values[slots[at] - 1]) == key(values[i])) break;  // the first of a key is kept
                at = (at + 1) & (size - 1);
            }
            if (slots[at] == 0) slots[at] = static_cast<std::uint32_t>(i + 1);
        }
    }
    [[nodiscard]] HeldValue* find(std::string_view wanted) {
        if (slots.empty()) return nullptr;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(keyHash(wanted)) & mask; slots[at] != 0; at = (at + 1) & mask)
            if (key(values[slots[at] - 1]) == wanted) return &values[slots[at] - 1];
        return nullptr;
    }
    // The value as the differences name it: its section, entry and name from its key.
    [[nodiscard]] NamedValue named(const HeldValue& h) const {
        const std::string_view k = key(h);
        const std::size_t a = k.find('\x1f'), b = k.find('\x1f', a + 1), c = k.find('\x1f', b + 1);
        NamedValue v {std::string(k.substr(0, a)), std::string(k.substr(a + 1, b - a - 1)),
                      std::string(k.substr(b + 1, c == std::string_view::npos ? std::string_view::npos : c - b - 1)),
                      {}, h.form, h.line};
        const std::string_view t = text(h);
        v.value = h.byRows ? tools::glyphText(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()))
                           : std::string(t);
        return v;
    }
};

bool glyphByRows(const ReportedValue& v, ValueForm form) { return form == ValueForm::glyph && v.text.empty(); }

// The most values of the old file held at a time: a file of more is compared a stretch at a
// time, each stretch against the whole new file.
constexpr std::size_t kHeldValues = 65536;

// One reading of the old file: the values of stretch `first` .. first + kHeldValues kept; the
// first reading also notes the sections, entries and parameter entries of the file.
class OldValues final : public ValueObserver {
public:
    OldValues(std::size_t first, HeldValues& held, DiffReport* report)
        : first_(first), held_(held), report_(report), sections_(report != nullptr ? report->oldSections : unused_) {}
    void value(const ReportedValue& v) override {
        keys_.next(v, key_);
        if (report_ != nullptr) {
            modes_.add(v);
            sections_.add(v);
        }
        if (count_++ < first_ || held_.values.size() >= kHeldValues) return;
        HeldValue h;
        h.form = tools::formOf(v);
        h.line = v.line;
        h.keyAt = static_cast<std::uint32_t>(held_.chars.size());
        h.keySize = static_cast<std::uint32_t>(key_.size());
        held_.chars += key_;
        h.valueAt = static_cast<std::uint32_t>(held_.chars.size());
        if (glyphByRows(v, h.form)) {
            h.byRows = true;
            held_.chars.append(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
        } else if (h.form == ValueForm::string) {
            held_.chars += tools::shownText(v.text);
        } else {
            held_.chars += v.text;
        }
        h.valueSize = static_cast<std::uint32_t>(held_.chars.size() - h.valueAt);
        held_.values.push_back(h);
    }
    [[nodiscard]] std::size_t count() const { return count_; }
    [[nodiscard]] std::vector<tools::ModeEntry> modes() const { return modes_.entries(); }

private:
    std::size_t first_;
    HeldValues& held_;
    DiffReport* report_;
    SectionSizes unused_;
    SectionCount sections_;
    ValueKeys keys_;
    std::string key_;
    std::size_t count_ = 0;
    tools::ModeCollector modes_;
};

// One reading of the new file against the old file's values held: each value found by its key
// is marked in `seen`, one bit for each value of the new file.
class NewValues final : public ValueObserver {
public:
    NewValues(HeldValues& held, std::vector<bool>& seen, DiffReport* report)
        : held_(held), seen_(seen), report_(report), sections_(report != nullptr ? report->newSections : unused_) {}
    void value(const ReportedValue& v) override {
        keys_.next(v, key_);
        if (report_ != nullptr) {
            modes_.add(v);
            sections_.add(v);
            seen_.push_back(false);
        }
        const std::size_t n = count_++;
        HeldValue* h = held_.find(key_);
        if (h == nullptr) return;
        seen_[n] = true;
        h->matched = true;
        const ValueForm form = tools::formOf(v);
        const std::string_view was = held_.text(*h);
        if (h->byRows && glyphByRows(v, form)) {
            if (std::equal(v.bytes.begin(), v.bytes.end(), was.begin(), was.end(),
                           [](std::uint8_t x, char y) { return x == static_cast<std::uint8_t>(y); }))
                return;
        } else if (form != ValueForm::string && form != ValueForm::glyph && !h->byRows) {
            if (tools::sameText(v.text, was, h->form)) return;
        }
        NamedValue now = tools::namedValueOf(v);
        if (tools::sameText(now.value, held_.named(*h).value, h->form)) return;
        held_.others.push_back(std::move(now));
        h->other = static_cast<std::uint32_t>(held_.others.size());
    }
    [[nodiscard]] std::vector<tools::ModeEntry> modes() const { return modes_.entries(); }

private:
    HeldValues& held_;
    std::vector<bool>& seen_;
    DiffReport* report_;
    SectionSizes unused_;
    SectionCount sections_;
    ValueKeys keys_;
    std::string key_;
    std::size_t count_ = 0;
    tools::ModeCollector modes_;
};

// The values of the new file that no value of the old one matched, in its order.
class OnlyNew final : public ValueObserver {
public:
    OnlyNew(const std::vector<bool>& seen, DifferenceSink& sink) : seen_(seen), sink_(sink) {}
    void value(const ReportedValue& v) override {
        const std::size_t n = count_++;
        if (n < seen_.size() && seen_[n]) return;
        const NamedValue a = tools::namedValueOf(v);
        sink_.difference(makeDifference(nullptr, &a));
    }

private:
    const std::vector<bool>& seen_;
    DifferenceSink& sink_;
    std::size_t count_ = 0;
};

}  // namespace

ErrorCode compareDataFiles(DataFileOpener& files, DiffReport& report, DifferenceSink& sink,
                           DataFileReader*& failed) {
    report.mode = DiffMode::dataFiles;
    HeldValues held;
    std::vector<bool> seen;  // of each value of the new file: an old value has its key
    DataFileLine where;
    std::size_t oldCount = 0;
    for (std::size_t first = 0; first == 0 || first < oldCount; first += kHeldValues) {
        // Each read as the import reads it without a BIOS: what it holds, by name, as typed.
        held.clear();
        const bool firstPass = first == 0;
        OldValues before(first, held, firstPass ? &report : nullptr);
        failed = &files.open(0);
        if (ErrorCode rc = checkDataFileAlone(*failed, &before, where); rc != err::ok) return rc;
        held.index();
        NewValues after(held, seen, firstPass ? &report : nullptr);
        failed = &files.open(1);
        if (ErrorCode rc = checkDataFileAlone(*failed, &after, where); rc != err::ok) return rc;
        failed = nullptr;
        if (firstPass) {
            oldCount = before.count();
            report.timings = timingChanges(before.modes(), after.modes());
            for (const SectionSizes* sizes : {&report.oldSections, &report.newSections})
                for (const auto& [section, size] : *sizes) {
                    if (section == grammar::kParameterSection || section == grammar::kFontSection) continue;
                    if (size.entries.size() > 1 || !size.entries.contains("1")) report.sectionsWithEntries.insert(section);
                }
        }
        for (const HeldValue& h : held.values) {
            if (h.matched && h.other == 0) continue;
            const NamedValue was = held.named(h);
            sink.difference(makeDifference(&was, h.matched ? &held.others[h.other - 1] : nullptr));
        }
    }
    if (std::find(seen.begin(), seen.end(), false) == seen.end()) return err::ok;
    OnlyNew only(seen, sink);
    failed = &files.open(1);
    if (ErrorCode rc = checkDataFileAlone(*failed, &only, where); rc != err::ok) return rc;
    failed = nullptr;
    return err::ok;
}

DataFileReader& TextDataFiles::open(int file) {
    const auto k = static_cast<std::size_t>(file);
    readers_[k].reset();
    sources_[k] = std::make_unique<StringSource>(texts_[k]);
    readers_[k] = std::make_unique<DataFileReader>(*sources_[k]);
    return *readers_[k];
}

ErrorCode compareDataFiles(DataFileOpener& files, DiffReport& report, DataFileReader*& failed) {
    HeldDifferences held(report.differences);
    return compareDataFiles(files, report, held, failed);
}

}  // namespace kesta::diff
