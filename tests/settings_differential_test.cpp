// kesta-set's engine against kesta -i: random edits of every kind of setting, on images with
// every kind of table and on images whose tables share bytes, applied once through the
// settings and once by editing the exported data file and importing it. Where the settings
// take an edit, the import stores the same bytes at its place; nothing else changes; and the
// image as written reads each typed value back. Where they refuse, they say why.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "bios/settings_map.h"
#include "bios/write_back.h"
#include "core/line_source.h"
#include "core/progress.h"
#include "core/text_sink.h"
#include "datafile/reader.h"
#include "datafile/value_report.h"
#include "export/export.h"
#include "import/import.h"
#include "settings/settings.h"
#include "support/files.h"
#include "support/import_bios.h"

namespace kesta {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace item = build::item;

class KeptText final : public TextSink {
public:
    std::string text;
    [[nodiscard]] bool write(std::string_view t) override {
        text.append(t);
        return true;
    }
};

// Where the export writes each value: its first line and its lines, by its full place.
class Lines final : public ValueObserver {
public:
    struct Place {
        std::uint32_t line = 0, count = 1;
    };
    std::map<std::string, Place> places;
    std::map<std::string, int> seen;
    void value(const ReportedValue& v) override {
        std::string place = settingPlace(v.section, v.entry, v.name);
        std::string key = place;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const int turn = ++seen[key]; turn > 1) place += "." + std::to_string(turn);
        places[place] = {v.line, v.lineCount};
    }
};

// A simple generator of the edits: xorshift, the same run every time.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint32_t state_;
};

std::string bits(Random& r, int count, std::string_view extra = "") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i == 4) text += '-';
        text += r.below(12) == 0 && !extra.empty() ? extra[r.below(static_cast<std::uint32_t>(extra.size()))]
                                                    : static_cast<char>('0' + r.below(2));
    }
    return text;
}

// A typed value for a setting, in the forms a user types: mostly good, sometimes not.
std::string typedValue(Random& r, const MapValue& v, const std::string& now) {
    switch (v.kind) {
    case SettingKind::glyph: {
        std::string text = "[";
        for (int row = 0; row < v.length; ++row) text += (row == 0 ? "" : ",") + bits(r, 8).erase(4, 1);
        return text + "]";
    }
    case SettingKind::text: {
        static const std::vector<std::string> texts = {"Hello\\n", "Two\\nlines\\n", "REV C", "A\\tB", "x", "",
                                                        "%%%\\tPANEL \\n", "END\\n", "\\x1a", std::string(90, 'w')};
        return texts[r.below(static_cast<std::uint32_t>(texts.size()))];
    }
    case SettingKind::value: break;
    }
    switch (v.type) {
    case ItemType::BIN_BYTE:
        return r.below(5) == 0 ? now : "[" + bits(r, 8, v.maskAt != 0 ? "xa" : "x") + "]";
    case ItemType::BIN_WORD:
        return r.below(6) == 0 ? bits(r, 8) + bits(r, 8) : "[" + bits(r, 8) + " " + bits(r, 8) + "]";
    case ItemType::DEC_BYTE:
    case ItemType::DEC_WORD: {
        static const std::vector<std::string> forms = {"+", "", "0", "-"};
        return forms[r.below(4)] + std::to_string(r.below(v.type == ItemType::DEC_BYTE ? 300 : 40000));
    }
    case ItemType::HEX_BYTE: {
        static const std::vector<std::string> odd = {"0x0b", "1ff", "zz", "B"};
        if (r.below(6) == 0) return odd[r.below(4)];
        static constexpr char kHex[] = "0123456789abcdefABCDEF";
        return std::string {kHex[r.below(22)], kHex[r.below(22)]};
    }
    case ItemType::HEX_WORD: return std::to_string(r.below(10000));
    case ItemType::Y_OR_N: {
        static const std::vector<std::string> forms = {"Y", "N", "yes", "no", "maybe"};
        return forms[r.below(5)];
    }
    case ItemType::STRING: break;
    }
    return now;
}

// The line of the data file at `line` (1 = first): where it begins and how long it is.
std::pair<std::size_t, std::size_t> lineAt(const std::string& text, std::uint32_t line) {
    std::size_t at = 0;
    for (std::uint32_t n = 1; n < line && at != std::string::npos; ++n) at = text.find('\n', at) + 1;
    const std::size_t end = text.find('\n', at);
    return {at, end - at};
}

// The exported data file with the setting given `typed` by hand, as a user edits it.
bool editExport(std::string& text, const Lines::Place& p, const MapValue& v, const std::string& typed) {
    std::string value = typed;
    if (value.size() >= 2 && value.front() == '[' && value.back() == ']') value = value.substr(1, value.size() - 2);
    if (v.kind == SettingKind::glyph) {
        std::vector<std::string> rows;
        for (std::size_t from = 0; from <= value.size();) {
            const std::size_t comma = std::min(value.find(',', from), value.size());
            rows.push_back(value.substr(from, comma - from));
            from = comma + 1;
        }
        if (rows.size() != p.count) return false;
        // From the last row up, so that the earlier lines stay where they are.
        for (std::uint32_t k = p.count; k-- > 0;) {
            const auto [at, length] = lineAt(text, p.line + k);
            text.replace(at, length, "\t\t\t[" + rows[k] + "]");
        }
        return true;
    }
    std::string stored;
    if (v.kind == SettingKind::text) {
        if (!unescapeText(value, stored)) return false;
        if (v.textBlock) {
            // The lines from `line` up to the END line.
            const auto [at, length] = lineAt(text, p.line);
            (void)length;
            const std::size_t end = text.find("\nEND", at - 1);
            std::string lines;
            for (char c : stored)
                if (c != '\r') lines += c;
            if (!lines.empty() && lines.back() != '\n') lines += '\n';
            text.replace(at, end + 1 - at, lines);
        } else {
            const auto [at, length] = lineAt(text, p.line);
            text.replace(at, length, "\t=[" + stored + "]");
        }
        return true;
    }
    const auto [at, length] = lineAt(text, p.line);
    const std::string line = text.substr(at, length);
    const std::size_t open = line.find("=["), close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos) return false;
    text.replace(at + open + 2, close - open - 2, value);
    return true;
}

struct Image {
    std::string name;
    Bytes bytes;
};

// The sample, the sample with its HEX_BYTE values moved onto its DEC_BYTE values, and built
// images with every kind of table, one of them with item tables on the same bytes.
std::vector<Image> images() {
    std::vector<Image> out;
    const Bytes sample = test::readBytes(KESTA_BINARY_DIR "/VGABIOS.BIN");
    out.push_back({"sample", sample});
    Bytes moved = sample;
    BiosImage probe;
    probe.assign(moved);
    std::uint16_t at = static_cast<std::uint16_t>(oemItemTableOffset(probe) + 2);
    while (moved[at] != itemTypeCode(ItemType::HEX_BYTE)) at = static_cast<std::uint16_t>(at + 5);
    moved[at + 1u] = 0x08;
    moved[at + 2u] = 0x10;
    out.push_back({"overlapping sample", moved});

    test::BiosSpec spec;
    spec.items = {{.type = item::BIN_BYTE, .count = 3}, {.type = item::BIN_WORD, .count = 2},
                  {.type = item::DEC_BYTE, .count = 8}, {.type = item::DEC_WORD, .count = 2},
                  {.type = item::HEX_BYTE, .count = 8}, {.type = item::HEX_WORD, .count = 3},
                  {.type = item::Y_OR_N, .count = 3},
                  {.type = item::STRING, .count = 40, .text = "Sign-on line 1\r\nLine 2\r\n"},
                  {.type = item::STRING, .count = 24, .text = "Revision A1"}};
    spec.groups = {
        {.name = "XMODE", .kind = 0x04, .split = true, .headerBytes = 15, .entries = 2, .registers = 3},
        {.name = "PANEL", .kind = 0x00, .split = true, .headerBytes = 12, .entries = 2, .registers = 3},
        {.name = "HW", .kind = 0x10, .split = false, .headerBytes = 0, .entries = 2, .registers = 2},
        {.name = "POST", .kind = 0x0C, .split = true, .headerBytes = 1, .entries = 2, .registers = 3},
        {.name = "G14I", .kind = 0x14, .split = false, .headerBytes = 1, .entries = 2, .registers = 2},
        {.name = "G1C", .kind = 0x1C, .split = false, .headerBytes = 2, .entries = 2, .registers = 2},
    };
    for (std::uint32_t seed : {3u, 7u}) {
        spec.seed = seed;
        out.push_back({"built " + std::to_string(seed), test::buildBios(spec).bytes});
    }
    // Items over the same bytes: a HEX_BYTE table and a BIN_WORD table on the DEC_BYTE values.
    test::BiosSpec shared = spec;
    const test::BuiltBios first = test::buildBios(spec);
    shared.items[4].offset = first.items[2];
    shared.items[1].offset = static_cast<std::uint16_t>(first.items[2] + 3);
    out.push_back({"built, shared items", test::buildBios(shared).bytes});
    return out;
}

// The values by group, so that an edit picks a group first: the few values of an item table
// are edited as often as the many glyphs of a font.
class Collect final : public MapVisitor {
public:
    std::map<std::size_t, std::vector<MapValue>> byGroup;
    bool value(const MapValue& v) override {
        byGroup[v.group].push_back(v);
        return true;
    }
};

TEST(SettingsAgainstTheImport, RandomEditsStoreWhatTheImportStoresOrAreRefusedWithAReason) {
    Random random(20270103);
    int compared = 0, refused = 0;
    for (const Image& img : images()) {
        SCOPED_TRACE(img.name);
        BiosImage image;
        image.assign(img.bytes);
        Directory dir;
        ASSERT_EQ(readImageDirectory(image, dir, ImageUse::importData), err::ok);
        SettingsMap map;
        ASSERT_EQ(map.build(image, dir), err::ok);
        // The export, with the lines of every value.
        KeptText exported;
        Lines lines;
        NoProgress progress;
        ExportRequest request;
        request.observer = &lines;
        ASSERT_EQ(runExport(image, dir, request, exported, progress), err::ok);
        {
            BiosImage plain = image.copy();
            StringSource source(exported.text, StringSource::EndOfTextMark::isCharacter);
            DataFileReader reader(source);
            ASSERT_EQ(runImport(reader, dir, plain, progress), err::ok) << "the image's own export imports";
        }
        Collect all;
        map.walk(all);
        ASSERT_FALSE(all.byGroup.empty());
        std::vector<const std::vector<MapValue>*> groups;
        for (const auto& [g, values] : all.byGroup) groups.push_back(&values);

        for (int round = 0; round < 150; ++round) {
            // One to three edits.
            std::vector<SettingEdit> edits;
            std::vector<MapValue> edited;
            const std::uint32_t count = 1 + random.below(3);
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::vector<MapValue>& group = *groups[random.below(static_cast<std::uint32_t>(groups.size()))];
                const MapValue& v = group[random.below(static_cast<std::uint32_t>(group.size()))];
                edits.push_back({map.settingOf(v), typedValue(random, v, settingValue(image, v))});
                edited.push_back(v);
            }
            AppliedSettings applied;
            ASSERT_EQ(applySettings(image, dir, map, edits, applied), err::ok);
            for (const SettingRefusal& r : applied.refusals) EXPECT_FALSE(r.reason.empty()) << r.name << "=" << r.value;
            if (!applied.refusals.empty()) {
                ++refused;
                continue;
            }
            // The same edits in the data file: the last one given for a setting, from the end of
            // the file up, so that a text of other lines leaves the earlier lines where they are.
            std::map<std::uint32_t, std::size_t, std::greater<>> byLine;
            for (std::size_t k = 0; k < edits.size(); ++k) {
                const MapGroup& g = map.groupOf(edited[k]);
                const std::string place = settingPlace(g.section, g.entry, edited[k].name()) +
                                          (edited[k].turn > 1 ? "." + std::to_string(edited[k].turn) : "");
                auto it = lines.places.find(place);
                ASSERT_NE(it, lines.places.end()) << place;
                byLine[it->second.line] = k;
            }
            std::string text = exported.text;
            bool editable = true;
            for (const auto& [line, k] : byLine) {
                const MapGroup& g = map.groupOf(edited[k]);
                const std::string place = settingPlace(g.section, g.entry, edited[k].name()) +
                                          (edited[k].turn > 1 ? "." + std::to_string(edited[k].turn) : "");
                editable = editable && editExport(text, lines.places[place], edited[k], edits[k].value);
            }
            if (!editable) continue;
            BiosImage imported = image.copy();
            StringSource source(text, StringSource::EndOfTextMark::isCharacter);
            DataFileReader reader(source);
            const ErrorCode rc = runImport(reader, dir, imported, progress);
            if (applied.changes.empty()) continue;
            ASSERT_EQ(rc, err::ok) << "kesta -i refuses what the settings take: " << edits[0].name << "=" << edits[0].value
                                   << " at line " << reader.importLineNumber();
            ++compared;
            // At each changed place the bytes the import stores; elsewhere nothing changed.
            std::vector<bool> place(kWindowSize, false);
            for (const SettingChange& c : applied.changes) {
                const std::size_t span = c.value.kind == SettingKind::text
                                             ? image.readText(c.value.offset, false, kWindowSize).size() + 1
                                             : c.value.length;
                const std::size_t stored = c.value.kind == SettingKind::text
                                               ? applied.patched.readText(c.value.offset, false, kWindowSize).size() + 1
                                               : c.value.length;
                for (std::size_t i = 0; i < std::max(span, stored); ++i) {
                    const auto at = static_cast<std::uint16_t>(c.value.offset + i);
                    place[at] = true;
                    if (i < stored) {
                        EXPECT_EQ(applied.patched.readByte(at), imported.readByte(at))
                            << c.setting << "=" << c.newValue << " at " << at;
                    }
                }
            }
            for (std::uint32_t at = 0; at < image.loaded(); ++at) {
                if (!place[at]) {
                    EXPECT_EQ(image.readByte(static_cast<std::uint16_t>(at)), applied.patched.readByte(static_cast<std::uint16_t>(at)))
                        << "byte " << at << " changed";
                }
            }
            // The image as written reads each typed value back.
            BiosImage sealed = applied.patched.copy();
            sealImage(sealed);
            for (const SettingChange& c : applied.changes) EXPECT_EQ(settingValue(sealed, c.value), c.newValue) << c.setting;
        }
    }
    std::printf("%d edits compared with the import, %d refused\n", compared, refused);
    // Both outcomes are reached.
    EXPECT_GT(compared, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace kesta
