// make_fuzz_seeds: writes the starting corpora of the fuzz targets.
//
//   make_fuzz_seeds SAMPLE.BIN OUTPUT_DIR
//
// OUTPUT_DIR/<target>/ gets, for fuzz_export, the sample image and images built with every
// register table layout (inline and split, with the stored count and the mode count flags),
// every font kind, every item type and the legacy version text; for fuzz_import, the sample's
// data files and edited copies of them; for fuzz_import_image, small images each with the data
// file of its export, behind the 2-byte length; for fuzz_values, value texts and short data
// files. Prints the number of files written.

#include "image_builder.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "core/progress.h"
#include "core/text_sink.h"
#include "export/export.h"

namespace {

namespace fs = std::filesystem;
using kesta::build::GroupRecord;
using kesta::build::ImageBuilder;
using kesta::build::kExported;
using kesta::build::kNone;
namespace item = kesta::build::item;
using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& data) { return std::string(data.begin(), data.end()); }

// The data file of an export of `image` with the selection of `option` (-bo, -bp, -bf, -ba), with
// its DOS line ends, or nothing when the export fails.
Bytes exportOf(const Bytes& image, std::string_view option) {
    using namespace kesta;
    const ExportBits selection = option == "-ba"   ? ExportBits::all
                                    : option == "-bp" ? ExportBits::parameters
                                    : option == "-bf" ? ExportBits::fonts
                                                      : ExportBits::oem;
    BiosImage loaded;
    Directory dir;
    if (loadImageBytes(image, loaded) != err::ok ||
        readImageDirectory(loaded, dir, ImageUse::exportData) != err::ok)
        return {};
    StringSink sink;
    NoProgress progress;
    const ExportRequest request {selection, "SEED.BIN", {1, 11, 7, 10, 46, 0, 1992}};
    if (runExport(loaded, dir, request, sink, progress) != err::ok) return {};
    Bytes data;
    for (char c : sink.text()) {
        if (c == '\n') data.push_back('\r');
        data.push_back(static_cast<std::uint8_t>(c));
    }
    return data;
}

Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + 37 * i + (i >> 3));
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Seeds {
    fs::path root;
    int written = 0;
    void add(std::string_view target, const std::string& name, const Bytes& data) {
        fs::create_directories(root / target);
        writeFile(root / target / name, data);
        ++written;
        // The companions' targets start from the same inputs: kesta-diff's dry run from the
        // images with data files, kesta-info from the images and from the data files.
        if (target == "fuzz_import_image") add("fuzz_diff", name, data);
        if (target == "fuzz_export" || target == "fuzz_import") add("fuzz_info", name, data);
    }
};

constexpr std::size_t kSmall = 8192;
constexpr std::uint16_t kList = 0x1000;
constexpr std::uint16_t kValues = 0x1100;

// One further group of the given layout kind and flags, two entries of two header bytes, over
// register records that are never zero, so that the directory counts three registers.
Bytes groupImage(std::uint8_t kind, bool inlineValues, std::uint8_t extraFlags) {
    ImageBuilder b(kSmall);
    GroupRecord g {.name = "EXTRA", .flags = static_cast<std::uint8_t>(kind | kExported | extraFlags),
                   .headerBytes = 2, .entryCount = 2, .listOrCount = kList,
                   .valueTable = inlineValues ? kNone : kValues, .modeCount = 2};
    b.bytes(kList, pattern(64, 0x11));
    b.fill(kList + 64, 8, 0);
    b.bytes(kValues, pattern(96, 0x55));
    if (kind == 0x0C) g.listOrCount = 3;
    if (kind == 0x1C) b.word(kValues, 3);
    if ((extraFlags & 0x40) != 0) b.word(kList - 1, 3);
    // The register list ends after three records, at a zero word (a zero byte for 80h).
    std::size_t step = 0;
    switch (kind) {
    case 0x00: step = inlineValues ? 3 : 2; break;
    case 0x04: case 0x08: step = inlineValues ? 2 : 1; break;
    case 0x10: step = inlineValues ? 5 : 4; break;
    case 0x14: case 0x18: step = inlineValues ? 4 : 3; break;
    case 0x80: step = 2; break;
    default: break;
    }
    if (step != 0) b.fill(kList + 3 * step, 2, 0);
    b.groupTable({{.name = "XMODE", .flags = kesta::build::kLayoutCountInRecord, .headerBytes = 15}, g});
    return b.build();
}

// The built-in groups with their named fields: PANEL split 00h, XMODE split 04h with two
// extended modes and their parameter entries, and the legacy layout when asked.
Bytes builtInGroupsImage(bool legacy, bool modeCountFlag) {
    ImageBuilder b(kSmall);
    b.bytes(kList, {0x30, 0xF0, 0x31, 0x00, 0x00, 0x00});            // PANEL list: index, mask
    b.bytes(kList + 0x10, {0x0E, 0x0F, 0x11, 0x00, 0x00});           // XMODE list: index
    b.bytes(kValues, pattern(2 * 12, 0x21));                          // PANEL rows: 10 + 2
    b.bytes(kValues + 0x40, pattern(2 * 19, 0x5A));                   // XMODE rows: 15 + 3 (+1)
    b.groupTable({{.name = "XMODE", .flags = static_cast<std::uint8_t>(0x04 | kExported | (modeCountFlag ? 0x20 : 0)),
                   .headerBytes = 15, .entryCount = 2, .listOrCount = kList + 0x10,
                   .valueTable = kValues + 0x40, .modeCount = 2},
                  {.name = "PANEL", .flags = 0x00 | kExported, .headerBytes = 11, .entryCount = 2,
                   .listOrCount = kList, .valueTable = kValues},
                  {.name = "POST", .flags = kesta::build::kLayoutCountInRecord | kExported,
                   .headerBytes = 0, .entryCount = 1, .listOrCount = 4, .valueTable = kValues + 0x80}});
    b.parameterBlock(b.layout().standardParm, 0x1200, 2);
    b.bytes(0x1200, pattern(128, 0x03));
    if (legacy) b.versionText("MV-RX2210 VGA BIOS Version 2.10\r\n");
    return b.build();
}

// Every item type, named and further values, two strings; one or two chip names.
Bytes itemsImage(bool twoChips) {
    ImageBuilder b(kSmall);
    if (!twoChips) b.chipList({"RX22XX"});
    b.bytes(0x1000, pattern(0x30, 0x41));
    b.text(0x1040, "Sign-on line one\r\nline two\r\n");
    b.text(0x10A0, "OEM REVISION A1");
    if (!twoChips) b.text(b.layout().versionText + 160u, "Sign-on behind the version text\r\n");
    b.itemTable({{item::BIN_BYTE, 0x1000, 2}, {item::BIN_WORD, 0x1002, 2}, {item::DEC_BYTE, 0x1006, 7},
                 {item::DEC_WORD, 0x100E, 2}, {item::HEX_BYTE, 0x1012, 7}, {item::HEX_WORD, 0x101A, 2},
                 {item::Y_OR_N, 0x101E, 3}, {item::STRING, 0x1040, 80}, {item::STRING, 0x10A0, 24},
                 {item::STRING, 0x10C0, 0}});
    return b.build();
}

// The fonts of one kind (or all nine), each glyph a pattern, supplements with two records.
Bytes fontsImage(int kind) {
    constexpr int kinds[9] = {1, 1, 1, 2, 1, 2, 3, 1, 3};
    constexpr int glyphBytes[9] = {14, 8, 8, 14, 16, 16, 16, 19, 19};
    constexpr int glyphs[9] = {256, 128, 128, 0, 256, 0, 256, 256, 256};
    ImageBuilder b(kind == 0 ? 65536 : 32768);
    if (kind == 0) b.sizeByte(0x80);
    std::array<std::uint16_t, 9> offsets {};
    offsets.fill(kNone);
    std::size_t at = 0x1000;
    bool first = true;
    for (int i = 0; i < 9; ++i) {
        if (kind != 0 && (kinds[i] != kind || !first)) continue;
        // One font of the kind keeps the image small; with kind 0 every font is present.
        if (kind != 0) first = false;
        offsets[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(at);
        const auto rows = static_cast<std::size_t>(glyphBytes[i]);
        if (kinds[i] == 2) {
            Bytes records;
            for (std::uint8_t code : {std::uint8_t {0x41}, std::uint8_t {0x9A}}) {
                records.push_back(code);
                Bytes glyph = pattern(rows, code);
                records.insert(records.end(), glyph.begin(), glyph.end());
            }
            records.push_back(0);
            b.bytes(at, records);
            at += records.size();
        } else {
            Bytes font = pattern(rows * static_cast<std::size_t>(glyphs[i]), static_cast<std::uint8_t>(i));
            b.bytes(at, font);
            at += font.size();
        }
    }
    b.fontOffsets(offsets);
    return b.build();
}

Bytes withLength(const Bytes& image, const Bytes& data) {
    Bytes out {static_cast<std::uint8_t>(image.size() & 0xFF), static_cast<std::uint8_t>(image.size() >> 8)};
    out.insert(out.end(), image.begin(), image.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds SAMPLE.BIN OUTPUT_DIR\n");
        return 1;
    }
    try {
        const Bytes sample = readFile(argv[1]);
        if (sample.empty()) throw std::runtime_error(std::string("cannot read ") + argv[1]);
        Seeds seeds {argv[2]};
        fs::remove_all(seeds.root);

        // fuzz_export: images.
        std::vector<std::pair<std::string, Bytes>> images = {
            {"sample", sample},
            {"minimal", ImageBuilder(kSmall).build()},
            {"groups", builtInGroupsImage(false, false)},
            {"groups-legacy", builtInGroupsImage(true, false)},
            {"groups-modecount", builtInGroupsImage(false, true)},
            {"items-two-chips", itemsImage(true)},
            {"items-one-chip", itemsImage(false)},
            {"fonts-normal", fontsImage(1)},
            {"fonts-supplement", fontsImage(2)},
            {"fonts-bold", fontsImage(3)},
            {"fonts-all", fontsImage(0)},
        };
        for (std::uint8_t kind : std::initializer_list<std::uint8_t> {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x80}) {
            char name[32];
            for (bool inlineValues : {false, true}) {
                if (inlineValues && (kind == 0x0C || kind == 0x1C || kind == 0x80)) continue;
                for (std::uint8_t flags : std::initializer_list<std::uint8_t> {0x00, 0x20, 0x40}) {
                    if (kind == 0x0C && flags == 0x40) continue;
                    std::snprintf(name, sizeof name, "layout-%02x-%s-%02x", kind,
                                  inlineValues ? "inline" : "split", flags);
                    images.emplace_back(name, groupImage(kind, inlineValues, flags));
                }
            }
        }
        int exported = 0;
        for (const auto& [name, image] : images) {
            seeds.add("fuzz_export", name + ".bin", image);
            const Bytes small = exportOf(image, "-bo");
            if (small.empty()) {
                std::fprintf(stderr, "make_fuzz_seeds: the export of %s fails\n", name.c_str());
                continue;
            }
            ++exported;
            if (image.size() <= kSmall)
                seeds.add("fuzz_import_image", name + "-bo", withLength(image, small));
            if (name.starts_with("fonts-") && name != "fonts-all")
                seeds.add("fuzz_import_image", name + "-bf", withLength(image, exportOf(image, "-bf")));
        }
        seeds.add("fuzz_import_image", "groups-ba",
                  withLength(images[2].second, exportOf(images[2].second, "-ba")));

        // fuzz_settings: lists of settings over the images, the sample among them also with its
        // HEX_BYTE values moved onto its DEC_BYTE values, so that two tables share bytes.
        const std::string list = "USER_OPTION_1=0b\nMOVARA_SIGN_ON_ROW=05\nPANEL/2/ER31=[1111-0000]\n"
                                 "CUSTOMER_SIGN_ON_MSG=Hello\\n\nOTHER_BIN_WORD_01=[0001-0010 0000-0001]\n"
                                 "PARM/mode3/CR0A=[1f]\nFONT_8X8/41h=[11111111,0,0,0,0,0,0,11111111]\n"
                                 "FONT_8X8/42h=[11111111,00000000,00000000,00000000,00000000,00000000,00000000,11111111]\n"
                                 "USER_OPTION_2=0x0b\nOTHER_STRING_01=REV B\n";
        seeds.add("fuzz_settings", "sample", withLength(sample, bytesOf(list)));
        Bytes overlapping = sample;
        {
            const std::size_t oemHeader = overlapping[4] | overlapping[5] << 8;
            std::size_t at = (overlapping[oemHeader + 4] | overlapping[oemHeader + 5] << 8) + 2u;
            while (at + 5 < overlapping.size() && overlapping[at] != 0xFF && overlapping[at] != 5) at += 5;
            if (at + 5 < overlapping.size() && overlapping[at] == 5) {
                const std::size_t dec = at;  // the HEX_BYTE entry, moved onto the DEC_BYTE one's values
                std::size_t d = (overlapping[oemHeader + 4] | overlapping[oemHeader + 5] << 8) + 2u;
                while (d + 5 < overlapping.size() && overlapping[d] != 0xFF && overlapping[d] != 3) d += 5;
                overlapping[dec + 1] = overlapping[d + 1];
                overlapping[dec + 2] = overlapping[d + 2];
            }
        }
        seeds.add("fuzz_settings", "sample-overlapping",
                  withLength(overlapping, bytesOf("MOVARA_SIGN_ON_ROW=05\nUSER_OPTION_1=05\nUSER_OPTION_2=07\n")));
        for (const auto& [name, image] : images)
            if (image.size() <= kSmall)
                seeds.add("fuzz_settings", name, withLength(image, bytesOf(list)));

        // fuzz_import: the sample's data files and edits of them.
        const Bytes all = exportOf(sample, "-ba");
        const Bytes oem = exportOf(sample, "-bo");
        const Bytes parm = exportOf(sample, "-bp");
        if (all.empty() || oem.empty() || parm.empty()) throw std::runtime_error("the sample does not export");
        seeds.add("fuzz_import", "sample-ba.txt", all);
        seeds.add("fuzz_import", "sample-bo.txt", oem);
        seeds.add("fuzz_import", "sample-bp.txt", parm);
        const std::string text = textOf(oem);
        seeds.add("fuzz_import", "end-only.txt", bytesOf("%%%\tEND_OEM_DATA \r\n"));
        seeds.add("fuzz_import", "lower-case.txt", bytesOf(replaceAll(replaceAll(text, "BIN_BYTE", "bin_byte"), "%%%\t", "%%% ")));
        seeds.add("fuzz_import", "unix-line-ends.txt", bytesOf(replaceAll(text, "\r\n", "\n")));
        seeds.add("fuzz_import", "edited-values.txt",
                  bytesOf(replaceAll(replaceAll(replaceAll(text, "=[02]", "=[-7]"), "=[0000-0001]", "=[1x1x-0101]"), "=[Y]", "=[N]")));
        seeds.add("fuzz_import", "no-end-line.txt", bytesOf(text.substr(0, text.rfind("%%%"))));
        seeds.add("fuzz_import", "ends-at-1ah.txt", bytesOf(text.substr(0, text.size() / 2) + "\x1A" + text.substr(text.size() / 2)));
        seeds.add("fuzz_import", "comments.txt", bytesOf("REM one\r\nrem: two\r\n\r\n\t \r\n" + text));

        // fuzz_timing: the sample's standard entries, each with the modeline of a standard timing.
        kesta::BiosImage loaded;
        kesta::Directory dir;
        if (kesta::loadImageBytes(sample, loaded) != kesta::err::ok ||
            kesta::readImageDirectory(loaded, dir, kesta::ImageUse::exportData) != kesta::err::ok)
            throw std::runtime_error("the sample does not load");
        constexpr std::size_t kEntry = kesta::kParameterEntryBytes;
        for (std::size_t e = 0; e < kesta::kStandardModeCount; ++e) {
            Bytes seed;
            for (std::size_t i = 0; i < kEntry; ++i)
                seed.push_back(loaded.readByte(static_cast<std::uint16_t>(dir.standardParmOffset + e * kEntry + i)));
            const std::string_view modeline = e % 2 == 0 ? "25.175 640 656 752 800 480 490 492 525 -hsync -vsync"
                                                         : "28.322 720 738 846 900 400 412 414 449 -hsync +vsync";
            seed.insert(seed.end(), modeline.begin(), modeline.end());
            seeds.add("fuzz_timing", "entry-" + std::to_string(e), seed);
        }

        // fuzz_values: value texts and short data files.
        for (std::string_view value : {"0000-0001", "1010-0101 0001-0010", "xxxx-0000", "ff", "ffff",
                                       "-1", "+32767", "65536", "1A", "FFFF", "12345", "Y", "N", "0"})
            seeds.add("fuzz_values", "value-" + std::to_string(seeds.written), bytesOf(value));
        seeds.add("fuzz_values", "lines.txt",
                  bytesOf("REM comment\r\n%%%\tSTRING \r\nCUSTOMER_SIGN_ON_MSG:\r\nBEGIN\r\ntext\r\nEND\r\n"
                          "A B C D E F G H I\r\nA B C D E F G H I J\r\n" + std::string(250, 'x') + "\r\n"));
        seeds.add("fuzz_values", "oem-head.txt", bytesOf(text.substr(0, 2048)));

        std::printf("make_fuzz_seeds: %d files (%d of %zu images export)\n", seeds.written, exported,
                    images.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return 1;
    }
}
