// kesta-fonts --as and --load: fonts written as PSF, BDF and raw files and
// read back by readers of these tests' own and by the font tools of Debian
// (kbd, bdftopcf), and Debian's console fonts loaded into the sample image.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bios/catalogue.h"
#include "fonts_tool.h"
#include "support/files.h"

namespace kesta::fonts {
namespace {

using test::FakePlatform;
using test::TempDir;

const std::string kConsoleFonts = "/usr/share/consolefonts/";

int runTool(FakePlatform& platform, std::vector<std::string> args) {
    args.insert(args.begin(), "kesta-fonts");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    CauseLog causes = standardErrorLog(platform, "kesta-fonts");
    return runFontsTool(platform, causes, static_cast<int>(argv.size()), argv.data());
}

// Standard output and error of a shell command, and its status.
struct Ran {
    int status = -1;
    std::string output;
};
Ran shell(const std::string& command) {
    Ran r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    std::array<char, 4096> chunk {};
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) r.output.append(chunk.data(), n);
    r.status = pclose(pipe);
    return r;
}
bool haveCommand(const std::string& name) { return shell("command -v " + name + " >/dev/null").status == 0; }

std::vector<std::uint8_t> gunzipFile(const std::string& path) {
    std::vector<std::uint8_t> out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    std::array<std::uint8_t, 65536> chunk {};
    for (int n; (n = gzread(f, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0;)
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    gzclose(f);
    return out;
}

// The tests' own PSF reader: version 1 and 2, each glyph's rows and the
// single characters of its Unicode table entry.
struct Psf {
    int version = 0, height = 0, width = 0;
    std::vector<std::vector<std::uint8_t>> glyphs;
    std::map<char32_t, std::size_t> glyphOf;  // first glyph of each character
};
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
Psf readPsf(const std::vector<std::uint8_t>& b) {
    Psf p;
    std::size_t at = 0, count = 0;
    bool table = false;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        p.version = 1;
        p.height = b[3];
        p.width = 8;
        count = (b[2] & 1) ? 512 : 256;
        table = (b[2] & 6) != 0;
        at = 4;
    } else if (b.size() >= 32 && le32(b, 0) == 0x864AB572) {
        p.version = 2;
        count = le32(b, 16);
        p.height = static_cast<int>(le32(b, 24));
        p.width = static_cast<int>(le32(b, 28));
        table = (le32(b, 12) & 1) != 0;
        at = le32(b, 8);
    } else {
        return p;
    }
    const std::size_t size = static_cast<std::size_t>(p.height) * static_cast<std::size_t>((p.width + 7) / 8);
    for (std::size_t i = 0; i < count; ++i, at += size)
        p.glyphs.emplace_back(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + size));
    for (std::size_t i = 0; table && i < count && at < b.size(); ++i) {
        bool sequence = false;
        if (p.version == 1) {
            for (; at + 1 < b.size(); at += 2) {
                const char32_t u = b[at] | b[at + 1] << 8;
                if (u == 0xFFFF) { at += 2; break; }
                if (u == 0xFFFE) sequence = true;
                else if (!sequence) p.glyphOf.emplace(u, i);
            }
        } else {
            while (at < b.size() && b[at] != 0xFF) {
                if (b[at] == 0xFE) { sequence = true; ++at; continue; }
                char32_t u = b[at];
                int more = u < 0x80 ? 0 : u < 0xE0 ? 1 : u < 0xF0 ? 2 : 3;
                if (more > 0) u &= 0x3Fu >> more;
                ++at;
                for (; more > 0 && at < b.size(); --more) u = u << 6 | (b[at++] & 0x3Fu);
                if (!sequence) p.glyphOf.emplace(u, i);
            }
            ++at;
        }
    }
    return p;
}

// A few codes of the VGA screen and the characters they show, written out
// here rather than taken from the program's table.
const std::vector<std::pair<std::uint8_t, char32_t>>& sampleCodes() {
    static const std::vector<std::pair<std::uint8_t, char32_t>> codes = [] {
        std::vector<std::pair<std::uint8_t, char32_t>> c;
        for (std::uint8_t a = 0x21; a < 0x7F; ++a) c.emplace_back(a, a);
        for (auto pair : std::initializer_list<std::pair<std::uint8_t, char32_t>> {
                 {0x81, 0x00FC}, {0x82, 0x00E9}, {0x8E, 0x00C4}, {0x99, 0x00D6}, {0x9C, 0x00A3},
                 {0xA4, 0x00F1}, {0xB3, 0x2502}, {0xC4, 0x2500}, {0xDB, 0x2588}, {0xE1, 0x00DF},
                 {0xF8, 0x00B0}, {0xFE, 0x25A0}})
            c.push_back(pair);
        return c;
    }();
    return codes;
}

// Codes 20h to FFh and their characters as the system's iconv maps code page 437, where it
// can (7Fh is the PC's house there only in the program's own table, so it is left out); the
// few above otherwise.
std::vector<std::pair<std::uint8_t, char32_t>> codePageOfTheSystem(const std::string& folder) {
    const std::string in = folder + "/cp437.bin", out = folder + "/cp437.utf32";
    std::string bytes;
    for (int c = 0x20; c < 0x100; ++c) bytes.push_back(static_cast<char>(c));
    test::writeFile(in, bytes);
    if (shell("iconv -f CP437 -t UTF-32LE " + in + " > " + out).status != 0) return sampleCodes();
    const std::vector<std::uint8_t> wide = test::readBytes(out);
    if (wide.size() != 4 * bytes.size()) return sampleCodes();
    std::vector<std::pair<std::uint8_t, char32_t>> codes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(0x20 + i);
        if (code != 0x7F) codes.emplace_back(code, static_cast<char32_t>(le32(wide, 4 * i)));
    }
    return codes;
}

// Letters of code page 437 with a twin in another script that fonts draw once: sharp s and
// beta, micro and mu, Omega and ohm, phi (and the empty set), epsilon and "element of".
constexpr std::pair<std::uint8_t, char32_t> kTwins[] = {
    {0xE1, 0x03B2}, {0xE6, 0x03BC}, {0xEA, 0x2126}, {0xED, 0x03D5}, {0xED, 0x2205}, {0xEE, 0x2208}};

class FontFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::exists(KESTA_SAMPLE_BIOS)) GTEST_SKIP() << "no sample image " << KESTA_SAMPLE_BIOS;
        test::writeBytes(bios, test::readBytes(KESTA_SAMPLE_BIOS));
    }
    // A fresh copy of the sample.
    std::string copy(const std::string& name) const {
        const std::string path = dir.file(name);
        test::writeBytes(path, test::readBytes(KESTA_SAMPLE_BIOS));
        return path;
    }
    int run(std::vector<std::string> args, std::string* console = nullptr, std::string* errors = nullptr) {
        FakePlatform p;
        const int status = runTool(p, std::move(args));
        if (console) *console = p.console;
        if (errors) *errors = p.errors;
        return status;
    }
    // The glyph rows of code `code` of a complete font of the image, as --as raw writes them
    // (read once for each image and font, until the image is written again).
    std::vector<std::uint8_t> imageGlyph(const std::string& image, const std::string& font, std::uint8_t code) {
        const std::string key = image + "|" + font + "|" + std::to_string(std::filesystem::last_write_time(image).time_since_epoch().count());
        auto found = raws.find(key);
        if (found == raws.end()) {
            const std::string raw = dir.file("probe-" + font + ".raw");
            std::filesystem::remove(raw);
            EXPECT_EQ(run({"--as", "raw", "--font", font, "-o", raw, image}), 0);
            found = raws.emplace(key, test::readBytes(raw)).first;
        }
        const std::vector<std::uint8_t>& bytes = found->second;
        const std::size_t height = font.starts_with("8X8") ? 8 : std::stoul(font.substr(2, 2));
        const std::size_t first = font == "8X8H" ? 0x80 : 0;
        if (code < first || (code - first + 1) * height > bytes.size()) return {};
        return {bytes.begin() + static_cast<long>((code - first) * height),
                bytes.begin() + static_cast<long>((code - first + 1) * height)};
    }
    std::map<std::string, std::vector<std::uint8_t>> raws;
    TempDir dir;
    std::string bios = dir.file("VGABIOS.BIN");
};

TEST_F(FontFiles, EachFontAsPsfBdfAndRawNamedLikeTheSheets) {
    std::string console, errors;
    ASSERT_EQ(run({"--as", "psf", "-o", dir.file("out"), bios}, &console), 0);
    for (const char* name : {"8x14n", "8x8", "8x8h", "8x14s", "8x16n"})
        EXPECT_TRUE(test::exists(dir.file(std::string("out/VGABIOS-") + name + ".psf"))) << name;
    // The sample's 8X16S holds no character: no font file can hold that.
    EXPECT_FALSE(test::exists(dir.file("out/VGABIOS-8x16s.psf")));
    ASSERT_EQ(run({"--as", "raw", "-o", dir.file("out"), bios}, &console, &errors), 0);
    EXPECT_EQ(test::readBytes(dir.file("out/VGABIOS-8x16n.f16")).size(), 4096u);
    EXPECT_EQ(test::readBytes(dir.file("out/VGABIOS-8x8h.f08")).size(), 1024u);
    EXPECT_FALSE(test::exists(dir.file("out/VGABIOS-8x14s.f14")));
    EXPECT_NE(errors.find("FONT_8X14S is a supplement font"), std::string::npos) << errors;

    // Run again, every format replaces the files of the run before, binary or not.
    for (const char* format : {"psf", "bdf", "raw"}) {
        const std::string path = dir.file(std::string("again.") + format);
        ASSERT_EQ(run({"--as", format, "--font", "8X16N", "-o", path, bios}), 0) << format;
        const std::vector<std::uint8_t> first = test::readBytes(path);
        test::writeBytes(path, {0x00, 0x01, 0x02});
        EXPECT_EQ(run({"--as", format, "--font", "8X16N", "-o", path, bios}, &console, &errors), 0) << errors;
        EXPECT_EQ(test::readBytes(path), first) << format;
    }

    // Refused with the reason, nothing written, when it is the font asked for.
    EXPECT_EQ(run({"--as", "raw", "--font", "8X14S", "-o", dir.file("s.f14"), bios}, &console, &errors), 10);
    EXPECT_NE(errors.find("raw glyph bytes cannot hold; write it as psf or bdf"), std::string::npos) << errors;
    EXPECT_FALSE(test::exists(dir.file("s.f14")));
}

TEST_F(FontFiles, PsfReadBackByItsOwnReaderAndByKbd) {
    ASSERT_EQ(run({"--as", "psf", "-o", dir.file("out"), bios}), 0);
    for (const auto& [name, font, count, height] :
         {std::tuple {"8x16n", "8X16N", 256, 16}, {"8x8h", "8X8H", 128, 8}, {"8x14s", "8X14S", 0, 14}}) {
        const std::string path = dir.file(std::string("out/VGABIOS-") + name + ".psf");
        const Psf psf = readPsf(test::readBytes(path));
        EXPECT_EQ(psf.version, 2) << name;
        EXPECT_EQ(psf.height, height) << name;
        EXPECT_EQ(psf.width, 8) << name;
        if (count > 0) {
            ASSERT_EQ(psf.glyphs.size(), static_cast<std::size_t>(count)) << name;
            for (const auto& [code, unicode] : sampleCodes()) {
                if (count == 128 && code < 0x80) continue;
                ASSERT_TRUE(psf.glyphOf.contains(unicode)) << name << " " << int(code);
                EXPECT_EQ(psf.glyphs[psf.glyphOf.at(unicode)], imageGlyph(bios, font, code)) << name << " " << int(code);
            }
        } else {
            EXPECT_FALSE(psf.glyphs.empty());
        }
    }
    if (!haveCommand("psfgettable") || !haveCommand("psfxtable")) GTEST_SKIP() << "kbd's tools are not installed";
    const std::string psf = dir.file("out/VGABIOS-8x16n.psf");
    const Ran table = shell("psfgettable " + psf);
    ASSERT_EQ(table.status, 0) << table.output;
    for (const char* line : {"0x041\tU+0041", "0x0e1\tU+00df", "0x0c4\tU+2500", "0x001\tU+263a"})
        EXPECT_NE(table.output.find(line), std::string::npos) << line << "\n" << table.output;
    // kbd rewrites the font with its table unchanged, byte for byte.
    const Ran again = shell("psfxtable -i " + psf + " -o " + dir.file("again.psf"));
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(test::readBytes(dir.file("again.psf")), test::readBytes(psf));
}

TEST_F(FontFiles, BdfTakenByBdftopcfWithoutAWarning) {
    ASSERT_EQ(run({"--as", "bdf", "-o", dir.file("out"), bios}), 0);
    const std::string bdf = test::readFile(dir.file("out/VGABIOS-8x16n.bdf"));
    for (const char* line : {"STARTFONT 2.1\n", "FONTBOUNDINGBOX 8 16 0 -4\n", "CHARSET_REGISTRY \"ISO10646\"\n",
                             "CHARSET_ENCODING \"1\"\n", "CHARS 256\n", "STARTCHAR uni00DF\nENCODING 223\n",
                             "STARTCHAR uni2500\nENCODING 9472\n", "ENDFONT\n"})
        EXPECT_NE(bdf.find(line), std::string::npos) << line;
    if (!haveCommand("bdftopcf")) GTEST_SKIP() << "bdftopcf (xfonts-utils) is not installed";
    for (const char* name : {"8x14n", "8x8", "8x8h", "8x14s", "8x16n"}) {
        const std::string path = dir.file(std::string("out/VGABIOS-") + name + ".bdf");
        const Ran r = shell("bdftopcf -o " + dir.file("font.pcf") + " " + path);
        EXPECT_EQ(r.status, 0) << name << ": " << r.output;
        EXPECT_EQ(r.output, "") << name;
    }
}

// A font of glyphs no BIOS holds: each glyph's rows from its code.
std::vector<std::uint8_t> patternFont(int height) {
    std::vector<std::uint8_t> bytes;
    for (int code = 0; code < 256; ++code)
        for (int r = 0; r < height; ++r) bytes.push_back(static_cast<std::uint8_t>(code * 7 + r * 13 + 1));
    return bytes;
}

TEST_F(FontFiles, RoundTripsThroughTheBiosAreExact) {
    // raw -> BIOS -> raw
    test::writeBytes(dir.file("pattern.f16"), patternFont(16));
    const std::string patterned = copy("PATTERN.BIN");
    ASSERT_EQ(run({"--load", dir.file("pattern.f16"), "--font", "8X16N", "--write", patterned}), 0);
    ASSERT_EQ(run({"--as", "raw", "--font", "8X16N", "-o", dir.file("back.f16"), patterned}), 0);
    EXPECT_EQ(test::readBytes(dir.file("back.f16")), patternFont(16));
    for (const char* format : {"psf", "bdf"}) {
        // PSF -> BIOS -> PSF and BDF -> BIOS -> BDF, the file taken from the patterned image
        // into the sample, whose glyphs differ.
        const std::string file = dir.file(std::string("font.") + format);
        const std::string again = dir.file(std::string("again.") + format);
        ASSERT_EQ(run({"--as", format, "--font", "8X16N", "-o", file, patterned}), 0);
        // The same name as the first image's, for BDF names the font after its file.
        std::filesystem::create_directories(dir.file(format));
        const std::string target = dir.file(std::string(format) + "/PATTERN.BIN");
        test::writeBytes(target, test::readBytes(KESTA_SAMPLE_BIOS));
        std::string console;
        EXPECT_EQ(run({"--load", file, "--font", "8X16N", target}, &console), 1) << console;
        EXPECT_NE(console.find("256 glyphs taken from the file"), std::string::npos) << console;
        ASSERT_EQ(run({"--load", file, "--font", "8X16N", "--write", target}), 0);
        ASSERT_EQ(run({"--as", format, "--font", "8X16N", "-o", again, target}), 0);
        EXPECT_TRUE(test::readFile(again) == test::readFile(file)) << format;
    }
}

TEST_F(FontFiles, WriteChangesOnlyTheFontsGlyphsTheMarkAndTheChecksum) {
    test::writeBytes(dir.file("pattern.f16"), patternFont(16));
    const std::vector<std::uint8_t> before = test::readBytes(bios);
    std::string console;
    // The dry run changes nothing and says what would change.
    EXPECT_EQ(run({"--load", dir.file("pattern.f16"), "--font", "8X16N", bios}, &console), 1);
    EXPECT_NE(console.find("256 glyphs taken from the file, 256 would change."), std::string::npos) << console;
    EXPECT_EQ(test::readBytes(bios), before);
    ASSERT_EQ(run({"--load", dir.file("pattern.f16"), "--font", "8X16N", "--write", bios}, &console), 0) << console;
    const std::vector<std::uint8_t> after = test::readBytes(bios);
    ASSERT_EQ(after.size(), before.size());
    // Where the glyphs stand: the first byte that changed, and the 4096 from there.
    std::size_t first = 0x39;  // past the configured mark
    while (first < before.size() && before[first] == after[first]) ++first;
    ASSERT_LT(first, before.size());
    const std::size_t imageEnd = static_cast<std::size_t>(before[2] & 0x7F) * 512;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool glyphs = i >= first && i < first + 4096;
        if (!glyphs && i != 0x38 && i != imageEnd - 1) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(after[0x38], before[0x38] | 0x80);
    unsigned sum = 0;
    for (std::size_t i = 0; i < imageEnd; ++i) sum += after[i];
    EXPECT_EQ(sum % 256, 0u);
    // Loaded again, nothing would change: status 0.
    EXPECT_EQ(run({"--load", dir.file("pattern.f16"), "--font", "8X16N", bios}, &console), 0) << console;
}

// A BDF of another character set is taken by position (its encodings as codes), and a font
// narrower than 8 pixels stands at the left of each glyph.
TEST_F(FontFiles, AFullEightByEightFontIntoOneHalfSaysWhereTheOtherHalfGoes) {
    test::writeBytes(dir.file("full.f08"), patternFont(8));
    std::string console;
    EXPECT_EQ(run({"--load", dir.file("full.f08"), "--font", "8X8", bios}, &console), 1) << console;
    EXPECT_NE(console.find("\n  The file's glyphs for codes 80-ff go to FONT_8X8H: load it again with --font 8X8H.\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(run({"--load", dir.file("full.f08"), "--font", "8X8H", bios}, &console), 1) << console;
    EXPECT_NE(console.find("codes 00-7f go to FONT_8X8: load it again with --font 8X8."), std::string::npos) << console;
    // A font of all its codes has no other half.
    test::writeBytes(dir.file("full.f16"), patternFont(16));
    EXPECT_EQ(run({"--load", dir.file("full.f16"), "--font", "8X16N", bios}, &console), 1) << console;
    EXPECT_EQ(console.find("go to FONT_"), std::string::npos) << console;
}

TEST_F(FontFiles, NarrowBdfByPositionStandsAtTheLeft) {
    std::string bdf = "STARTFONT 2.1\nFONTBOUNDINGBOX 6 16 0 -4\nSTARTPROPERTIES 2\n"
                      "CHARSET_REGISTRY \"FontSpecific\"\nCHARSET_ENCODING \"0\"\nENDPROPERTIES\nCHARS 2\n"
                      "STARTCHAR a\nENCODING 65\nBBX 6 16 0 -4\nBITMAP\n";
    for (int r = 0; r < 16; ++r) bdf += r % 2 ? "FC\n" : "84\n";
    // A glyph of its own box: 2 rows from the top of the cell, 1 pixel in.
    bdf += "ENDCHAR\nSTARTCHAR b\nENCODING 66\nBBX 2 2 1 8\nBITMAP\nC0\n40\nENDCHAR\nENDFONT\n";
    test::writeFile(dir.file("narrow.bdf"), bdf);
    std::string console;
    ASSERT_EQ(run({"--load", dir.file("narrow.bdf"), "--font", "8X16N", "--write", bios}, &console), 0) << console;
    EXPECT_NE(console.find("(BDF, 2 glyphs of 6 x 16, by position)"), std::string::npos) << console;
    EXPECT_NE(console.find("254 codes keep the BIOS's glyph"), std::string::npos) << console;
    std::vector<std::uint8_t> a(16), b(16, 0);
    for (int r = 0; r < 16; ++r) a[static_cast<std::size_t>(r)] = r % 2 ? 0xFC : 0x84;
    b[2] = 0x60;  // the top of a 2-row box whose bottom is 8 above the baseline, 4 below it
    b[3] = 0x20;
    EXPECT_EQ(imageGlyph(bios, "8X16N", 0x41), a);
    EXPECT_EQ(imageGlyph(bios, "8X16N", 0x42), b);
}

// The bytes of a gzip file (one member) holding `bytes`.
std::vector<std::uint8_t> gzipped(const std::vector<std::uint8_t>& bytes) {
    z_stream z {};
    // 16 + the window: a gzip header and trailer.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())));
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST_F(FontFiles, GzipFontsPaddedWithZerosLoadAndOversizedOnesAreRefusedInWords) {
    test::writeBytes(dir.file("pattern.f16"), patternFont(16));
    std::vector<std::uint8_t> padded = gzipped(patternFont(16));
    padded.resize(padded.size() + 1000, 0);  // as tools that pad to a block write it
    test::writeBytes(dir.file("padded.f16.gz"), padded);
    std::string plain, console, errors;
    const int status = run({"--load", dir.file("pattern.f16"), "--font", "8X16N", bios}, &plain);
    EXPECT_EQ(run({"--load", dir.file("padded.f16.gz"), "--font", "8X16N", bios}, &console, &errors), status) << errors;
    EXPECT_EQ(console.substr(console.find(" (")), plain.substr(plain.find(" (")));

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string reason;
    };
    std::vector<std::uint8_t> trailing = gzipped(patternFont(16));
    trailing.insert(trailing.end(), {0, 0, 'x', 'y'});
    std::vector<std::uint8_t> cut = gzipped(patternFont(16));
    cut.resize(cut.size() / 2);
    const Case cases[] = {
        {"bomb.gz", gzipped(std::vector<std::uint8_t>(17u << 20, 0)),
         "bomb.gz: unpacks to more than 16 MB, more than any font file"},
        {"trailing.gz", trailing, "trailing.gz: is a broken gzip file"},
        {"cut.gz", cut, "cut.gz: is a gzip file that ends too early"},
    };
    const std::vector<std::uint8_t> before = test::readBytes(bios);
    for (const Case& c : cases) {
        test::writeBytes(dir.file(c.name), c.bytes);
        EXPECT_EQ(run({"--load", dir.file(c.name), "--font", "8X16N", "--write", bios}, &console, &errors), 2);
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        EXPECT_EQ(test::readBytes(bios), before) << c.name;
    }
}

TEST_F(FontFiles, RefusalsWriteNothingAndSayWhy) {
    test::writeBytes(dir.file("short.f14"), patternFont(14));
    test::writeFile(dir.file("text.txt"), "hello, no font here\n");
    std::string bdf = "STARTFONT 2.1\nFONTBOUNDINGBOX 9 16 0 -4\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
                      "BBX 9 16 0 -4\nBITMAP\n";
    for (int r = 0; r < 16; ++r) bdf += "FF80\n";
    bdf += "ENDCHAR\nENDFONT\n";
    test::writeFile(dir.file("wide.bdf"), bdf);
    // Rows of a glyph 8 pixels wide are two hexadecimal digits each.
    for (const char* row : {"ffffffffffffffffffff", "0x", "F"}) {
        std::string rows = "STARTFONT 2.1\nFONTBOUNDINGBOX 8 16 0 -4\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
                           "BBX 8 16 0 -4\nBITMAP\n";
        for (int r = 0; r < 16; ++r) rows += r == 5 ? std::string(row) + "\n" : "18\n";
        test::writeFile(dir.file(std::string("row-") + std::to_string(std::strlen(row)) + ".bdf"),
                        rows + "ENDCHAR\nENDFONT\n");
    }
    const std::vector<std::uint8_t> before = test::readBytes(bios);
    struct Case {
        std::string file, font, reason;
    };
    const Case cases[] = {
        {dir.file("short.f14"), "8X16N", "raw glyph bytes of 256 glyphs of 8 x 14, but FONT_8X16N is 8 x 16"},
        {dir.file("text.txt"), "8X16N", "no font: not PSF, not BDF, and not raw glyph bytes"},
        {dir.file("wide.bdf"), "8X16N", "its glyphs are 9 pixels wide; the BIOS's are 8 wide"},
        {dir.file("row-20.bdf"), "8X16N",
         "glyph A: the BITMAP row ffffffffffffffff... is not two hexadecimal digits (8 pixels)"},
        {dir.file("row-2.bdf"), "8X16N", "glyph A: the BITMAP row 0x is not two hexadecimal digits"},
        {dir.file("row-1.bdf"), "8X16N", "glyph A: the BITMAP row F is not two hexadecimal digits"},
        {dir.file("none.psf"), "8X16N", "No such file"},
        {dir.file("short.f14"), "8X19N", "holds no FONT_8X19N; its fonts: FONT_8X14N"},
    };
    for (const Case& c : cases) {
        std::string console, errors;
        EXPECT_EQ(run({"--load", c.file, "--font", c.font, "--write", bios}, &console, &errors), 2) << c.reason;
        EXPECT_NE((console + errors).find(c.reason), std::string::npos) << console << errors;
        EXPECT_EQ(test::readBytes(bios), before) << c.reason;
    }
    // The two files the other way round, and a data file where the BIOS goes: what each is, and
    // the order.
    test::writeBytes(dir.file("pattern.f16"), patternFont(16));
    test::writeFile(dir.file("data.txt"), "%%%\tFONT \r\nFONT_CONFIG_TABLE:\r\n%%%\tEND_OEM_DATA \r\n");
    const std::string order = "; the order is kesta-fonts --load FONT-FILE --font NAME BIOS-FILE";
    const Case swapped[] = {
        {dir.file("pattern.f16"), bios, bios + ": a BIOS binary file, named where the font file goes" + order},
        {dir.file("data.txt"), dir.file("pattern.f16"),
         dir.file("data.txt") + ": is a data file; --load stores glyphs into a BIOS binary file" + order},
    };
    for (const Case& c : swapped) {
        std::string console, errors;
        EXPECT_EQ(run({"--load", c.font, "--font", "8X16N", "--write", c.file}, &console, &errors), 2) << c.reason;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << console << errors;
        EXPECT_EQ(test::readBytes(bios), before) << c.reason;
    }
}

TEST_F(FontFiles, FilesAreNeverWrittenOverAnInputNorThroughAPlantedLink) {
    const std::vector<std::uint8_t> before = test::readBytes(bios);
    std::string console, errors;
    EXPECT_NE(run({"--font", "8X16N", "-o", bios, bios}, &console, &errors), 0);
    EXPECT_NE(errors.find("is an input of this run; not replaced"), std::string::npos) << errors;
    EXPECT_EQ(test::readBytes(bios), before);
    EXPECT_NE(run({"--as", "psf", "--font", "8X16N", "-o", bios, bios}, &console, &errors), 0);
    EXPECT_EQ(test::readBytes(bios), before);

    // A link planted where a fixed temporary name would be is left alone.
    test::writeFile(dir.file("victim"), "victim");
    std::filesystem::create_symlink(dir.file("victim"), dir.file("VGABIOS-8x16n.png.part"));
    ASSERT_EQ(run({"--font", "8X16N", "-o", dir.file("VGABIOS-8x16n.png"), bios}), 0);
    EXPECT_EQ(test::readFile(dir.file("victim")), "victim");
    const std::vector<std::uint8_t> png = test::readBytes(dir.file("VGABIOS-8x16n.png"));
    // A palette picture of 2 bits a pixel: the header's bit depth and colour type.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 2);
    EXPECT_EQ(png[25], 3);
}

TEST_F(FontFiles, EndlessAndOddInputsEndAtOnce) {
    std::string console, errors;
    EXPECT_EQ(run({"/dev/zero"}, &console, &errors), 11);
    EXPECT_NE(errors.find("/dev/zero: Is a device"), std::string::npos) << errors;
    EXPECT_EQ(run({"--load", "/dev/zero", "--font", "8X16N", bios}, &console, &errors), 2);
    // A regular file of NUL bytes taken for a data file would be refused as well: here it is
    // a damaged BIOS, refused by its signature.
    test::writeBytes(dir.file("zeros"), std::vector<std::uint8_t>(100000, 0));
    EXPECT_NE(run({dir.file("zeros")}, &console, &errors), 0);
}

TEST_F(FontFiles, CommandLineTellsWhatItTakes) {
    std::string console, errors;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string reason;
    };
    const Case cases[] = {
        {{"--as", "png", bios}, 10, "--as png: the formats are psf, bdf and raw"},
        {{"--write", bios}, 10, "--write: writes what --load stores"},
        {{"--as", "psf", "--compare", bios, bios}, 10, "one of them at a time"},
        {{"--load", "F.PSF", bios}, 2, "--load: needs --font"},
        {{"--load", "F.PSF", "--font", "8X16N"}, 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args, &console, &errors), c.status) << c.reason;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        EXPECT_NE(console.find("Usage: kesta-fonts"), std::string::npos) << console;
    }
    EXPECT_EQ(run({"--scale", "10", bios}, &console, &errors), 10);
    EXPECT_NE(errors.find("--scale 10: the scale is a number from 1 to 8"), std::string::npos) << errors;
    EXPECT_EQ(run({"--font", "9X9", bios}, &console, &errors), codeNumber(err::fontName));
    EXPECT_EQ(console, "Error: VGABIOS.BIN holds no font 9X9; its fonts: FONT_8X14N, FONT_8X8, FONT_8X8H, "
                       "FONT_8X14S, FONT_8X16N, FONT_8X16S.\n");
}

TEST_F(FontFiles, CompareTakesItsFilesInEitherOrder) {
    FakePlatform exporter;
    const std::string data = dir.file("FONTS.TXT");
    ASSERT_EQ(test::runKesta(exporter, {"-bf", data, bios}), err::ok);
    std::string text = test::readFile(data);
    const std::size_t row = text.find("\t\t\t[", text.find("ASCII Code 41h", text.find("FONT_8X16N:")));
    text.replace(row + 4, 8, "11111111");
    test::writeFile(data, text);
    std::string one, two;
    ASSERT_EQ(run({"--compare", bios, data, "-o", dir.file("a.png")}, &one), 0) << one;
    ASSERT_EQ(run({"--compare", data, bios, "-o", dir.file("b.png")}, &two), 0) << two;
    EXPECT_EQ(test::readBytes(dir.file("a.png")), test::readBytes(dir.file("b.png")));
    std::string errors;
    EXPECT_EQ(run({"--compare", bios, bios}, &one, &errors), 10);
    EXPECT_NE(errors.find("both are BIOS binary files"), std::string::npos) << errors;
}

// Debian's console fonts, loaded by Unicode into the sample: each code whose
// character the font has shows the font's glyph, and the others keep the
// BIOS's, as the dry run lists them.
TEST_F(FontFiles, DebianConsoleFontsLandOnTheirCodePageCodes) {
    const std::pair<const char*, const char*> fonts[] = {
        {"Lat15-VGA8.psf.gz", "8X8"},         {"Lat15-VGA8.psf.gz", "8X8H"},
        {"Lat15-VGA14.psf.gz", "8X14N"},      {"Lat15-VGA16.psf.gz", "8X16N"},
        {"Lat15-Terminus14.psf.gz", "8X14N"}, {"Lat15-Terminus16.psf.gz", "8X16N"},
    };
    if (!test::exists(kConsoleFonts + fonts[0].first)) GTEST_SKIP() << "console-setup-linux is not installed";
    const auto systemCodes = codePageOfTheSystem(dir.file("."));
    for (const auto& [name, font] : fonts) {
        const std::string path = kConsoleFonts + name;
        const Psf psf = readPsf(gunzipFile(path));
        ASSERT_FALSE(psf.glyphs.empty()) << name;
        const std::string image = copy(std::string("D-") + font + ".BIN");
        std::string console;
        ASSERT_EQ(run({"--load", path, "--font", font, "--write", image}, &console), 0) << console;
        int checked = 0;
        for (const auto& [code, unicode] : systemCodes) {
            const std::vector<std::uint8_t> now = imageGlyph(image, font, code);
            if (now.empty()) continue;  // not a code of this half
            if (psf.glyphOf.contains(unicode)) {
                EXPECT_EQ(now, psf.glyphs[psf.glyphOf.at(unicode)]) << name << " code " << int(code);
                ++checked;
            } else {
                // The BIOS's glyph, or that of a letter of the same look that fonts draw once.
                std::vector<std::vector<std::uint8_t>> allowed {imageGlyph(bios, font, code)};
                for (const auto& [twinCode, twin] : kTwins)
                    if (twinCode == code && psf.glyphOf.contains(twin)) allowed.push_back(psf.glyphs[psf.glyphOf.at(twin)]);
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), now), allowed.end()) << name << " code " << int(code);
            }
        }
        EXPECT_GT(checked, 90) << name;
    }
    // The manual's example: the dry run names the codes Terminus does not draw.
    std::string console;
    EXPECT_EQ(run({"--load", kConsoleFonts + "Lat15-Terminus16.psf.gz", "--font", "8X16N", bios}, &console), 1);
    EXPECT_NE(console.find("(PSF 1, 256 glyphs of 8 x 16, by Unicode) into FONT_8X16N of VGABIOS.BIN:"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("codes keep the BIOS's glyph, which the file does not provide: 00-03"), std::string::npos)
        << console;
}

}  // namespace
}  // namespace kesta::fonts
