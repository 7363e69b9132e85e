// kesta-fonts: sheets of the sample image and of built images, decoded back
// with libpng and compared with the glyphs they were made from.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bios/catalogue.h"
#include "fonts_tool.h"
#include "glyphs/font_images.h"
#include "image_builder.h"
#include "png_file.h"
#include "sheet.h"
#include "support/files.h"
#include "tiny_font.h"

namespace kesta::fonts {
namespace {

using test::FakePlatform;
using test::TempDir;

// Positions in FontInfoTable, passed as fontIndex to the geometry functions and used to index a
// FontSet. They have to follow the catalogue's order.
constexpr std::size_t k8x8H = 2, k8x14S = 3, k8x16N = 4;

// A decoded picture, three bytes per pixel, rows top first without padding. at() does no range
// check, so tests compare the size with the expected geometry before they look at pixels. Equality
// covers the size as well as the bytes.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    [[nodiscard]] Rgb at(int x, int y) const {
        std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                        3;
        return { rgb[i], rgb[i + 1], rgb[i + 2] };
    }
    bool operator==(const Picture&) const = default;
};

// Reads a file through libpng's simplified API. A failure is recorded but not fatal here: an
// unreadable file comes back as a 0 x 0 picture, and the recorded failure still fails a test that
// only compares two pictures with each other.
Picture decodePng(const std::string& path) {
    png_image image;
    // The API asks for a zeroed structure with its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << "cannot read " << path << ": " << image.message;
        return p;
    }
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer from the format, and before the
    // final read, which converts to it. The row stride of 0 passed there means tightly packed
    // rows, as Picture::at expects.
    image.format = PNG_FORMAT_RGB;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0)
        ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
    return p;
}

int runTool(FakePlatform& platform, std::vector<std::string> args) {
    // The program name goes in before the pointers are collected, since an insertion moves the
    // strings. argv points into args, which lives until the tool returns.
    args.insert(args.begin(), "kesta-fonts");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    CauseLog causes = standardErrorLog(platform, "kesta-fonts");
    return runFontsTool(platform, causes, static_cast<int>(argv.size()), argv.data());
}

// Every pixel of the glyph's cell shows the glyph's rows, set pixels in ink.
void expectGlyph(const Picture& p, int x0, int y0, const std::vector<std::uint8_t>& rows, int scale,
                 const std::string& what) {
    // Checks each of the scale x scale pixels behind a glyph bit, so a wrongly scaled or shifted
    // glyph is caught too. It stops at the first mismatch: an 8 x 16 glyph at scale 3 covers 1152
    // pixels and would otherwise flood the log.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 8; ++c) {
            const Rgb want = (rows[r] & (0x80 >> c)) != 0 ? kInk : kPaper;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (p.at(x0 + c * scale + dx, y0 + static_cast<int>(r) * scale + dy) != want) {
                        ADD_FAILURE() << what << ": row " << r << " column " << c;
                        return;
                    }
        }
}

// The tiny font's text drawn from (x, y): its set pixels in `colour`, the
// others in paper.
void expectTinyText(const Picture& p, int x, int y, std::string_view text, int scale, Rgb colour) {
    // Follows the same advance as Canvas::text, the glyph's width plus one column.
    int left = x;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const TinyGlyph g = tinyGlyph(text[k]);
        // Samples the top left pixel of each scaled square. The column loop goes one past the
        // glyph's width, so the gap between characters is checked to be paper as well. A failed
        // ASSERT leaves this helper only; the calling test goes on.
        for (int r = 0; r < kTinyHeight; ++r)
            for (int c = 0; c <= g.width; ++c) {
                const Rgb want = c < g.width && g.set(c, r) ? colour : kPaper;
                ASSERT_EQ(p.at(left + c * scale, y + r * scale), want)
                    << "'" << text << "' character " << k << " row " << r << " column " << c;
            }
        left += (g.width + 1) * scale;
    }
}

std::vector<std::uint8_t> sampleGlyph(unsigned code, int height) {
    return glyphs::glyph(code, height);
}

// Gives each test its own temporary folder with a copy of the sample BIOS named VGABIOS.BIN. The
// sheets that the tool writes are looked up as out/<input stem>-<font>.png, so the copy's name
// shows up in the paths the tests expect.
class FontsSampleSheets : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so a machine without the sample
        // image reports skipped tests rather than failures.
        if (!test::exists(KESTA_SAMPLE_BIOS))
            GTEST_SKIP() << "no sample image " << KESTA_SAMPLE_BIOS;
        test::writeBytes(bios, test::readBytes(KESTA_SAMPLE_BIOS));
    }
    std::string sheet(const std::string& stem, const std::string& font) const {
        return dir.file("out/" + stem + "-" + font + ".png");
    }
    // Exports the sample's FONT section with kesta itself.
    std::string exportFonts() {
        FakePlatform p;
        // The text is left in FONTS.TXT as well as returned. Some tests ignore the result and use
        // only the file, others edit the text and save it under another name.
        const std::string data = dir.file("FONTS.TXT");
        EXPECT_EQ(test::runKesta(p, { "-bf", data, bios }), err::ok) << p.console;
        return test::readFile(data);
    }

    // Must stay declared before bios, whose initializer calls dir.file.
    TempDir dir;
    std::string bios = dir.file("VGABIOS.BIN");
};

TEST_F(FontsSampleSheets, OneSheetPerFontTheImageHolds) {
    FakePlatform p;
    ASSERT_EQ(runTool(p, { "-o", dir.file("out"), bios }), 0) << p.console;
    // The sample holds six of the nine fonts; 8X16S is a supplement without records.
    for (const char* font : { "8x14n", "8x8", "8x8h", "8x14s", "8x16n", "8x16s" }) {
        EXPECT_TRUE(test::exists(sheet("VGABIOS", font))) << font;
        EXPECT_NE(p.console.find("VGABIOS-" + std::string(font) + ".png: FONT_"),
                  std::string::npos);
    }
    // Counting the files shows that no sheet was written for the three fonts that the image lacks;
    // the loop above could not notice extra ones.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.file("out")))
        ++files;
    EXPECT_EQ(files, 6u);
}

// The one test with literal coordinates. The others take their positions from fontSheetGeometry,
// so an error in that function that moved drawing and expectation alike would show up here.
TEST_F(FontsSampleSheets, FullFontSheetHasItsSizeGridLabelsAndGlyphs) {
    FakePlatform p;
    ASSERT_EQ(runTool(p, { "-o", dir.file("out"), bios }), 0) << p.console;
    // The width is the grid's left edge 26, then 16 columns of 25 and a closing line, 401, then
    // the margin 8: 435. The height is the heading 45, the column digits 14, 16 rows of 49 and a
    // closing line, 785, then the margin 8: 852.
    const Picture png = decodePng(sheet("VGABIOS", "8x16n"));
    // Scale 3: cells of 24 x 48 with a one-pixel grid, labels at scale 2.
    EXPECT_EQ(png.width, 435);
    EXPECT_EQ(png.height, 852);
    const SheetGeometry g = fontSheetGeometry(k8x16N, 256, 3);
    EXPECT_EQ(g.width, png.width);
    EXPECT_EQ(g.height, png.height);
    // Code 41h is column 1, row 4: x = 26 + 1 + 1 * 25 = 52 and y = 59 + 1 + 4 * 49 = 256.
    ASSERT_EQ(g.cellX(0x41), 52);
    ASSERT_EQ(g.cellY(0x41), 256);
    // The grid lines directly left of, above and right of the 24 pixel wide cell.
    EXPECT_EQ(png.at(51, 256), kGridLine);
    EXPECT_EQ(png.at(52, 255), kGridLine);
    EXPECT_EQ(png.at(52 + 24, 256), kGridLine);

    for (unsigned code : { 0x00u, 0x41u, 0x67u, 0x7Fu, 0xB3u, 0xC9u, 0xDBu, 0xFFu })
        expectGlyph(png, g.cellX(code), g.cellY(code), sampleGlyph(code, 16), 3,
                    "code " + std::to_string(code));

    // The title starts at the margin, 4 * label scale 2 = 8 in both directions, at title scale 3.
    expectTinyText(png, 8, 8, "FONT_8X16N", 3, kInk);
    // Column 1's digit centred over its cell; row 4's code right-aligned before the grid.
    expectTinyText(png, 52 + (24 - 6) / 2, 45, "1", 2, kLabelInk);
    // x is the grid's left edge 26 less a gap of 4 and the 14 pixels of "40"; y centres 10 pixels
    // of text in the 48 of the cell.
    expectTinyText(png, 8, 256 + (48 - 10) / 2, "40", 2, kLabelInk);
}

// Covers the two layouts that the full 256-character sheet does not: the 8-column grid of a
// 128-character font and the rows of a supplement. At scale 2 the labels are drawn at scale (2 +
// 1) / 2 = 1.
TEST_F(FontsSampleSheets, HighHalfAndSupplementSheets) {
    FakePlatform p;
    ASSERT_EQ(runTool(p, { "-o", dir.file("out"), "--scale", "2", bios }), 0) << p.console;

    // 128 characters from 80h in 8 columns; row 1 begins with 88h.
    const Picture high = decodePng(sheet("VGABIOS", "8x8h"));
    const SheetGeometry h = fontSheetGeometry(k8x8H, 128, 2);
    EXPECT_EQ(h.columns, 8);
    EXPECT_EQ(h.rows, 16);
    ASSERT_EQ(high.width, h.width);
    ASSERT_EQ(high.height, h.height);
    // The cell number counts from the font's first character, so cell n shows code 80h + n. 8 is
    // the start of row 1 and 7Fh the last cell.
    for (unsigned n : { 0u, 8u, 0x5Bu, 0x7Fu })
        expectGlyph(high, h.cellX(n), h.cellY(n), sampleGlyph(0x80 + n, 8), 2,
                    "8x8h cell " + std::to_string(n));
    // The label ends 2 * 1 pixels before the grid, and its 5 pixel height is centred in a cell of
    // 8 rows at scale 2, which is 16 pixels.
    expectTinyText(high, h.gridLeft - 2 - tinyTextWidth("88", 1), h.cellY(8) + (16 - 5) / 2, "88",
                   1, kLabelInk);

    // The supplement's four records in one row, each under its own code.
    const Picture supplement = decodePng(sheet("VGABIOS", "8x14s"));
    // Fewer than 16 records give as many columns as records, here 4 in a single row.
    const SheetGeometry s = fontSheetGeometry(k8x14S, 4, 2);
    EXPECT_EQ(s.columns, 4);
    EXPECT_EQ(s.rows, 1);
    ASSERT_EQ(supplement.width, s.width);
    ASSERT_EQ(supplement.height, s.height);
    // The expected rows come from the record table's drawn rows, turned into bytes by rowBits, and
    // record n is expected in cell n.
    for (std::size_t n = 0; n < glyphs::kSupplement8x14.size(); ++n) {
        const glyphs::SupplementGlyph& record = glyphs::kSupplement8x14[n];
        std::vector<std::uint8_t> rows;
        for (const char* row : record.rows) rows.push_back(glyphs::rowBits(row));
        expectGlyph(supplement, s.cellX(n), s.cellY(n), rows, 2, "record " + std::to_string(n));
    }
    // 1Dh over the first record: two digits at scale 1, centred on its 16 pixels.
    expectTinyText(supplement, s.cellX(0) + (16 - 7) / 2, s.cellY(0) - 1 - s.labelStrip, "1D", 1,
                   kLabelInk);
}

// The same fonts read once from the BIOS and once from its exported text must give equal pictures.
// Only the file stem differs, so both runs can write to the same folder.
TEST_F(FontsSampleSheets, DataFileSheetsEqualTheImageSheets) {
    const std::string data = dir.file("FONTS.TXT");
    exportFonts();
    FakePlatform fromBios, fromData;
    ASSERT_EQ(runTool(fromBios, { "-o", dir.file("out"), bios }), 0) << fromBios.console;
    ASSERT_EQ(runTool(fromData, { "-o", dir.file("out"), data }), 0) << fromData.console;
    for (const char* font : { "8x14n", "8x8", "8x8h", "8x14s", "8x16n", "8x16s" }) {
        // The titles are the same, so the pictures are identical to the pixel.
        EXPECT_TRUE(decodePng(sheet("VGABIOS", font)) == decodePng(sheet("FONTS", font))) << font;
    }
}

// Replaces glyph row `row` of character `code` in the font block `keyword`.
std::string editRow(std::string text, std::string_view keyword, std::string_view code, int row,
                    std::string_view bits) {
    // Narrows the search step by step: the font's block, then the character's REM line after it,
    // then row + 1 openings of a glyph row. Row 5 is therefore the sixth opening after the REM
    // line.
    std::size_t at = text.find(std::string(keyword) + ":");
    at = text.find("REM\tASCII Code " + std::string(code) + "h", at);
    EXPECT_NE(at, std::string::npos);
    for (int r = 0; r <= row; ++r) at = text.find("\t\t\t[", at + 1);
    // Skips the three tabs and the bracket, then replaces the eight digits. The eight characters
    // need not all be digits: "0000000]" makes a row of seven bits closed early.
    text.replace(at + 4, 8, bits);
    return text;
}

TEST_F(FontsSampleSheets, EditedRowChangesExactlyItsPixels) {
    const std::string edited = dir.file("EDITED.TXT");
    // Row 5 of the letter at 41h becomes FFh, so in that row each clear bit turns to ink and each
    // set bit stays.
    test::writeFile(edited, editRow(exportFonts(), "FONT_8X16N", "41", 5, "11111111"));
    FakePlatform p1, p2;
    ASSERT_EQ(runTool(p1, { "-o", dir.file("out"), bios }), 0) << p1.console;
    ASSERT_EQ(runTool(p2, { "-o", dir.file("out"), edited }), 0) << p2.console;
    const Picture before = decodePng(sheet("VGABIOS", "8x16n"));
    const Picture after = decodePng(sheet("EDITED", "8x16n"));
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);

    const SheetGeometry g = fontSheetGeometry(k8x16N, 256, 3);
    const std::uint8_t original = sampleGlyph(0x41, 16)[5];
    // With a row that was full already nothing would change, and the test would prove nothing.
    ASSERT_NE(original, 0xFF);
    int changed = 0;
    // Visits the whole sheet, so a change anywhere outside the edited row fails, labels and grid
    // included.
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) {
            // Division rounds toward zero, so a pixel one or two left of the cell also gives
            // column 0; the explicit bounds on x in inRow rule it out.
            const int c = (x - g.cellX(0x41)) / 3, r = (y - g.cellY(0x41)) / 3;
            const bool inRow =
                x >= g.cellX(0x41) && x < g.cellX(0x41) + 24 && r == 5 && y >= g.cellY(0x41);
            // inRow has to come first: elsewhere c can be negative or above 7, and the shift must
            // not be evaluated with it.
            const bool flips = inRow && (original & (0x80 >> c)) == 0;
            if (flips) {
                ++changed;
                EXPECT_EQ(before.at(x, y), kPaper);
                EXPECT_EQ(after.at(x, y), kInk);
            } else if (before.at(x, y) != after.at(x, y)) {
                ADD_FAILURE() << "pixel " << x << "," << y << " changed";
                return;
            }
        }
    // Each clear bit accounts for a 3 x 3 square, so a row with five clear bits must change 45
    // pixels.
    int clearBits = 0;
    for (int c = 0; c < 8; ++c) clearBits += (original & (0x80 >> c)) == 0;
    EXPECT_EQ(changed, clearBits * 9);
    // The other fonts' sheets are untouched.
    EXPECT_TRUE(decodePng(sheet("VGABIOS", "8x14n")) == decodePng(sheet("EDITED", "8x14n")));
}

// Edits one glyph row and checks the resulting compare sheet against a geometry computed
// independently of the tool's own file reading.
TEST_F(FontsSampleSheets, CompareShowsTheChangedGlyphBeforeAndAfter) {
    const std::string edited = dir.file("EDITED.TXT");
    test::writeFile(edited, editRow(exportFonts(), "FONT_8X16N", "41", 5, "11111111"));
    const std::string out = dir.file("compare.png");
    FakePlatform p;
    ASSERT_EQ(runTool(p, { "--compare", bios, edited, "-o", out }), 0) << p.console;
    EXPECT_EQ(p.console, out + ": 1 glyph\n");  // no progress line from the import's reader

    // The pair is rebuilt by hand, both sides with code 41h and differing in row 5 only, as the
    // edit left them.
    const Glyph before{ 0x41, sampleGlyph(0x41, 16) };
    Glyph after = before;
    after.rows[5] = 0xFF;
    const std::vector<GlyphPair> pairs{ { k8x16N, &before, &after } };
    // Must match what the tool was run with. No --scale was given, so scale 3 is the expected
    // default, and the two file names form the subtitle, whose width can set the sheet's width.
    const CompareRequest request{ 3, {}, -1, "VGABIOS.BIN", "EDITED.TXT" };
    const CompareGeometry g = compareSheetGeometry(pairs, request);
    const Picture png = decodePng(out);
    ASSERT_EQ(png.width, g.width);
    ASSERT_EQ(png.height, g.height);
    // Guards the access to the first row below.
    ASSERT_EQ(g.rows.size(), 1u);
    const CompareCells& cells = g.rows[0];
    expectGlyph(png, cells.x[0], cells.top, before.rows, 3, "before");
    expectGlyph(png, cells.x[1], cells.top, after.rows, 3, "after");
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c) {
            const bool b = (before.rows[r] & (0x80 >> c)) != 0,
                       a = (after.rows[r] & (0x80 >> c)) != 0;
            const Rgb want = b && a ? kInk : b ? kOnlyBefore : a ? kOnlyAfter : kPaper;
            // The + 1 samples the middle of each 3 x 3 square.
            EXPECT_EQ(png.at(cells.x[2] + c * 3 + 1, cells.top + r * 3 + 1), want) << r << "," << c;
        }
}

// The data file is an export of the same BIOS, so no glyph differs and the counts come from the
// code filter alone. The cases also cover the accepted spellings of a code: plain, with a trailing
// h, with 0x, and in either letter case.
TEST_F(FontsSampleSheets, CompareWithCodesShowsThemInEveryFontHoldingThem) {
    const std::string data = dir.file("FONTS.TXT");
    exportFonts();
    struct Case {
        std::vector<std::string> extra;
        std::string count;
    };
    const Case cases[] = {
        { { "41", "42h" }, "6 glyphs" },             // 8X14N, 8X8 and 8X16N each
        { { "0x4d" }, "4 glyphs" },                  // and the 8X14 supplement's record
        { { "4D", "--font", "8x14s" }, "1 glyph" },  // only the one font
        { { "c9" }, "3 glyphs" },                    // 8X14N, 8X8H and 8X16N
    };
    for (const Case& c : cases) {
        // The extra arguments follow the options, so codes and --font are read after the two files
        // and -o.
        std::vector<std::string> args{ "--compare", bios, data, "-o", dir.file("c.png") };
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        FakePlatform p;
        EXPECT_EQ(runTool(p, args), 0) << p.console;
        EXPECT_EQ(p.console, dir.file("c.png") + ": " + c.count + "\n");
    }
}

// Finding no difference is a success with exit code 0, and an existing output file has to keep its
// content.
TEST_F(FontsSampleSheets, CompareWithoutChangesSaysSoAndKeepsTheLastSheet) {
    const std::string data = dir.file("FONTS.TXT");
    exportFonts();
    const std::string last = dir.file("c.png");
    // A recognizable text in place of a picture: if the tool opened the file for writing at all,
    // the comparison at the end would notice.
    test::writeFile(last, "the last sheet");
    FakePlatform p;
    EXPECT_EQ(runTool(p, { "--compare", bios, data, "-o", last }), 0) << p.console;
    EXPECT_EQ(p.console, "FONTS.TXT: no glyph differs from VGABIOS.BIN; no sheet written.\n");
    EXPECT_EQ(test::readFile(last), "the last sheet");
    FakePlatform none;
    // 41h is not among the supplement's records, so the filter leaves nothing, and the message
    // names the codes instead of a comparison.
    EXPECT_EQ(runTool(none, { "--compare", bios, data, "--font", "8X14S", "41" }), 0);
    EXPECT_EQ(none.console, "FONTS.TXT: no glyph with these codes; no sheet written.\n");
    // No -o was given in this run, so the check looks in the working directory.
    EXPECT_FALSE(test::exists("FONTS-compare.png"));
}

TEST_F(FontsSampleSheets, FontTheFileDoesNotHoldIsAnErrorNamingTheFontsThere) {
    // The fonts are listed in the order of the catalogue. %s stands for the input's file name
    // without its folder, filled in for each input below.
    const std::string expected =
        "Error: %s holds no FONT_8X19N; its fonts: FONT_8X14N, FONT_8X8, FONT_8X8H, "
        "FONT_8X14S, FONT_8X16N, FONT_8X16S.\n";
    const std::string data = dir.file("FONTS.TXT");
    exportFonts();
    // The BIOS and its export must give the same answer, apart from the file name.
    for (const std::string& input : { bios, data }) {
        FakePlatform p;
        const std::string out = dir.file("8x19n.png");
        EXPECT_EQ(runTool(p, { "--font", "8X19N", "-o", out, input }), codeNumber(err::fontName));
        std::string want = expected;
        want.replace(want.find("%s"), 2, std::filesystem::path(input).filename().string());
        EXPECT_EQ(p.console, want);
        EXPECT_FALSE(test::exists(out));
    }
    // An image without any font takes a different ending, since there is no list to print.
    FakePlatform empty;
    const std::string none = dir.file("EMPTY.BIN");
    test::writeBytes(none, build::ImageBuilder().build());
    EXPECT_EQ(runTool(empty, { "--font", "FONT_8X16N", none }), codeNumber(err::fontName));
    EXPECT_EQ(empty.console, "Error: EMPTY.BIN holds no FONT_8X16N; it holds no font.\n");
}

// Asks for 128 unchanged glyphs of one font, which fill four blocks of 32 rows exactly.
TEST_F(FontsSampleSheets, CompareRowsRunInBlocksSideBySide) {
    const std::string data = dir.file("FONTS.TXT");
    exportFonts();
    std::vector<std::string> args{
        "--compare", bios, data, "--font", "8X8", "-o", dir.file("c.png")
    };
    // Builds the codes "00" to "7f" by hand. The high digit is at most 7, so to_string gives a
    // single character.
    for (unsigned code = 0; code < 0x80; ++code)
        args.push_back(std::to_string(code / 16) + "0123456789abcdef"[code % 16]);
    FakePlatform p;
    ASSERT_EQ(runTool(p, args), 0) << p.console;
    EXPECT_EQ(p.console, dir.file("c.png") + ": 128 glyphs\n");

    // The layout depends on the font, the number of pairs, the scale and the names, not on the
    // pixels, so one blank glyph can stand in for all 128 pairs. Font 1 is 8X8.
    const Glyph any{ 0, std::vector<std::uint8_t>(8) };
    const std::vector<GlyphPair> pairs(128, GlyphPair{ 1, &any, &any });
    const CompareGeometry g = compareSheetGeometry(pairs, { 3, {}, 1, "VGABIOS.BIN", "FONTS.TXT" });
    const Picture png = decodePng(dir.file("c.png"));
    ASSERT_EQ(png.width, g.width);
    ASSERT_EQ(png.height, g.height);
    // Row 32 opens the second block, level with row 0 and right of the first block's last cell.
    // Row 127 is the 32nd of its block (127 = 3 * 32 + 31), level with row 31.
    EXPECT_EQ(g.rows[32].top, g.rows[0].top);
    EXPECT_GT(g.rows[32].x[0], g.rows[31].x[2]);
    EXPECT_EQ(g.rows[127].top, g.rows[31].top);
    // Rows at the start, the end and the inside of blocks. The difference cell is compared with
    // the same glyph as the other two, because equal glyphs have their common pixels drawn in ink.
    for (std::size_t k : { 0u, 31u, 32u, 77u, 127u })
        for (std::size_t j = 0; j < 3; ++j)
            expectGlyph(png, g.rows[k].x[j], g.rows[k].top,
                        sampleGlyph(static_cast<unsigned>(k), 8), 3,
                        "row " + std::to_string(k) + " cell " + std::to_string(j));
}

// ------------------------------------------------------------- refusals

struct Refusal {
    const char* what;
    std::string data;  // the data file, or empty for a BIOS case
    std::vector<std::uint8_t> bios;
    // The expected exit code of the tool.
    int code;
    // The text between "Error: " and the bell character that ends the message.
    std::string message;
};

// Shares the sample image and the export, under a suite name of its own.
class FontsRefused : public FontsSampleSheets {};

TEST_F(FontsRefused, BadInputIsReportedAsTheImportWouldAndNoSheetIsWritten) {
    const std::string good = exportFonts();
    // Changes only the first occurrence. A missing text is recorded as a failure, and replace then
    // throws, so a case cannot silently run on unchanged data.
    auto replaceOnce = [](std::string text, const std::string& from, const std::string& to) {
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Cuts out the text from one font's REM heading up to the next font's and returns the
    // remainder together with the block, so that the block can be put back elsewhere.
    auto withoutBlock = [&](std::string text, const std::string& keyword, const std::string& next) {
        std::size_t from = text.find("REM\t\r\nREM\t" + keyword);
        std::size_t to = text.find("REM\t\r\nREM\t" + next);
        std::string block = text.substr(from, to - from);
        text.erase(from, block.size());
        return std::pair{ text, block };
    };
    // Moves the complete 8X14 block behind the last font. Its content stays valid, so the order is
    // the only thing left to refuse.
    auto [without8x14, block8x14] = withoutBlock(good, "8X14 normal", "8X8 normal font");
    const std::string outOfOrder =
        replaceOnce(without8x14, "%%%\tEND_OEM_DATA", block8x14 + "%%%\tEND_OEM_DATA");
    // Lowers the first letter of each occurrence of the signature and leaves the other bytes
    // alone. The bound i + 6 keeps the comparison inside the image.
    std::vector<std::uint8_t> unsigned_ = test::readBytes(bios);
    for (std::size_t i = 0; i + 6 <= unsigned_.size(); ++i)
        if (std::memcmp(&unsigned_[i], "Movara", 6) == 0) unsigned_[i] = 'm';

    const Refusal cases[] = {
        { "a row of seven bits",
          editRow(good, "FONT_8X16N", "41", 3, "0000000]"),
          {},
          149,
          "Invalid font bits pattern" },
        { "fonts out of order", outOfOrder, {}, 150, "Unrecognized font name" },
        { "no FONT_CONFIG_TABLE line",
          replaceOnce(good, "FONT_CONFIG_TABLE:", "CONFIG:"),
          {},
          159,
          "'FONT_CONFIG_TABLE' expected here" },
        { "a record code that is not hexadecimal",
          replaceOnce(good, "\t\t\t[1d]", "\t\t\t[1g]"),
          {},
          156,
          "Invalid hexadecimal data value" },
        { "a supplement ended by 000",
          replaceOnce(good, "FONT_8X16S:\r\n\t\t\t[00]", "FONT_8X16S:\r\n\t\t\t[000]"),
          {},
          160,
          "'[00]' expected here to indicate the end of a supplement font" },
        { "no end line",
          good.substr(0, good.size() / 2),
          {},
          161,
          "No 'END_OEM_DATA' detected at the end of data file" },
        { "a line of ten words",
          replaceOnce(good, "\t\t\t[1d]", "a b c d e f g h i j"),
          {},
          154,
          "Invalid input data." },
        { "an image without the maker signature", "", unsigned_, 2, "Not a valid Movara BIOS." },
        { "an image shorter than a block",
          "",
          { 0x55, 0xAA, 0x40, 0x00 },
          14,
          "BIOS binary file read error." },
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty data text marks a BIOS case, and the same test picks the file's name and the
        // way it is written.
        const std::string input = dir.file(c.data.empty() ? "BAD.BIN" : "BAD.TXT");
        if (c.data.empty())
            test::writeBytes(input, c.bios);
        else
            test::writeFile(input, c.data);
        FakePlatform p;
        EXPECT_EQ(runTool(p, { "-o", dir.file("bad"), input }), c.code);
        EXPECT_NE(p.console.find("Error: " + c.message + "\a\n"), std::string::npos) << p.console;
        // A line number belongs to errors in a text file only, so "Line #" must appear for the
        // data cases and must be absent for the images.
        EXPECT_EQ(p.console.find("Line #") != std::string::npos, !c.data.empty()) << p.console;
        // Not even the output folder may exist, so input has to be refused before it is created.
        EXPECT_FALSE(test::exists(dir.file("bad"))) << "a sheet was written";
        // The next case of the same kind reuses the name.
        std::filesystem::remove(input);
    }
}

TEST_F(FontsRefused, CompareRefusesWhatTheImportRefuses) {
    // The image holds four 8X14 supplement records, so a fifth is one too many.
    const std::string good = exportFonts();
    // Puts a further record's code directly before the REM line that ends the supplement. The code
    // alone is enough, because [00] is what has to come at that place.
    std::string extra = good;
    const std::size_t end = extra.find("REM\tEnd of 8X14 supplement font");
    extra.insert(end, "\t\t\t[84]\r\n");
    const std::string data = dir.file("EXTRA.TXT");
    test::writeFile(data, extra);
    FakePlatform p;
    // 160 is also the code that the refusal table expects for a supplement that does not end with
    // [00].
    EXPECT_EQ(runTool(p, { "--compare", bios, data, "-o", dir.file("c.png") }), 160);
    EXPECT_NE(
        p.console.find("Error: '[00]' expected here to indicate the end of a supplement font\a\n"
                       "Line #"),
        std::string::npos)
        << p.console;
    // The reader's progress output must not reach the console, even when reading stops halfway.
    EXPECT_EQ(p.console.find("% Done."), std::string::npos);
    EXPECT_FALSE(test::exists(dir.file("c.png")));

    // The data file here is still the faulty one, so the result also shows that the missing BIOS
    // file is reported first.
    FakePlatform missing;
    EXPECT_EQ(runTool(missing, { "--compare", dir.file("NONE.BIN"), data }), 12);
    EXPECT_NE(missing.console.find("Error: BIOS binary file open failure."), std::string::npos);
}

// No sample image is needed: apart from the last case the arguments are refused for their form,
// before a file matters.
TEST(FontsCommandLine, RefusesWhatItCannotDo) {
    struct Case {
        std::vector<std::string> args;
        ErrorCode code;
    };
    const Case cases[] = {
        { {}, err::noArguments },
        { { "--scale", "9", "X.BIN" }, err::badOption },
        { { "--scale", "0", "X.BIN" }, err::badOption },
        { { "--bogus", "X.BIN" }, err::badOption },
        { { "A.BIN", "B.BIN" }, err::badOption },
        { { "-o" }, err::badOption },
        { { "--scale", "3" }, err::noFileNamed },
        { { "--compare", "A.BIN" }, err::noDataFileNamed },
        { { "--compare", "A.BIN", "B.TXT", "100" }, err::badOption },
        { { "--compare", "A.BIN", "B.TXT", "4g" }, err::badOption },
        { { "NO-SUCH-FILE" }, err::dataFileOpen },
    };
    for (const Case& c : cases) {
        FakePlatform p;
        EXPECT_EQ(runTool(p, c.args), codeNumber(c.code)) << testing::PrintToString(c.args);
        // Each refusal of the command line prints the usage, while a well-formed command whose
        // file cannot be opened does not.
        const bool usage = c.code != err::dataFileOpen;
        EXPECT_EQ(p.console.find("Usage: kesta-fonts") != std::string::npos, usage) << p.console;
    }
    FakePlatform help;
    EXPECT_EQ(runTool(help, { "--help" }), 0);
    // rfind with position 0 can match only at the start, so this tests that the help begins with
    // the usage.
    EXPECT_EQ(help.console.rfind("Usage: kesta-fonts", 0), 0u);
}

// ------------------------------------------------------- built images

TEST(FontsBuiltImage, LongSupplementWrapsAfterSixteenRecordsAndAbsentFontsAreSkipped) {
    build::ImageBuilder image;
    // Each record is its code followed by 14 rows, 15 bytes together, and a single 0 byte ends the
    // list. The row values stay below 256 (20 * 11 + 13 = 233), so no two neighbouring records
    // look alike.
    std::vector<std::uint8_t> records;
    for (std::uint8_t code = 1; code <= 20; ++code) {
        records.push_back(code);
        for (int r = 0; r < 14; ++r) records.push_back(static_cast<std::uint8_t>(code * 11 + r));
    }
    records.push_back(0);
    image.bytes(0x2000, records);
    // One offset per font in catalogue order. The fourth, index 3, is the 8X14 supplement; the
    // others are marked as absent.
    image.fontOffsets({ build::kNone, build::kNone, build::kNone, 0x2000, build::kNone,
                        build::kNone, build::kNone, build::kNone, build::kNone });
    TempDir dir;
    const std::string bios = dir.file("WIDE.BIN");
    test::writeBytes(bios, image.build());
    FakePlatform p;
    ASSERT_EQ(runTool(p, { "--scale", "1", "-o", dir.file("out"), bios }), 0) << p.console;
    // Comparing the complete console text proves that the eight absent fonts are not mentioned.
    EXPECT_EQ(p.console, dir.file("out") + "/WIDE-8x14s.png: FONT_8X14S\n");

    const Picture png = decodePng(dir.file("out/WIDE-8x14s.png"));
    const SheetGeometry g = fontSheetGeometry(k8x14S, 20, 1);
    // 20 records are limited to 16 columns and need a second row for the last four.
    EXPECT_EQ(g.columns, 16);
    EXPECT_EQ(g.rows, 2);
    ASSERT_EQ(png.width, g.width);
    ASSERT_EQ(png.height, g.height);
    for (std::size_t n : { 0u, 15u, 16u, 19u }) {
        // Record n starts at n * 15, and the + 1 skips its code. For n = 16 the 14 rows are the
        // bytes 241 to 254.
        std::vector<std::uint8_t> rows(records.begin() + static_cast<long>(n * 15 + 1),
                                       records.begin() + static_cast<long>(n * 15 + 15));
        expectGlyph(png, g.cellX(n), g.cellY(n), rows, 1, "record " + std::to_string(n));
    }
    // Record 17 (code 11h) opens the second row, under its own code label.
    EXPECT_EQ(g.cellX(16), g.cellX(0));
    // More than the cell's 14 pixels apart, because the label strip, the frame and the gap lie
    // between the rows.
    EXPECT_GT(g.cellY(16), g.cellY(15) + 14);
    expectTinyText(png, g.cellX(16) + (8 - 7) / 2, g.cellY(16) - 1 - g.labelStrip, "11", 1,
                   kLabelInk);

    // An image without fonts is no error: exit code 0 and a line that says so.
    FakePlatform none;
    const std::string empty = dir.file("EMPTY.BIN");
    test::writeBytes(empty, build::ImageBuilder().build());
    EXPECT_EQ(runTool(none, { "-o", dir.file("none"), empty }), 0);
    EXPECT_EQ(none.console, "EMPTY.BIN: no font to draw.\n");
}

TEST(FontsTinyFont, DrawsEveryCharacterOfTheFontNamesAndHeadings) {
    // Texts that the sheets draw as literals; the loop below adds the names and descriptions that
    // come from the catalogue. A new heading in sheet.cpp has to be added here to be covered.
    std::vector<std::string> texts{
        "0123456789ABCDEF",         "FONT COMPARE",      "BEFORE AFTER DIFF CODE BOTH ONLY",
        "NOT DEFINED - CHARACTERS", "NO GLYPHS TO SHOW", "FF>FF --"
    };
    for (const FontInfo& font : FontInfoTable) {
        texts.emplace_back(font.fontKeyword);
        texts.emplace_back(font.fontDescription);
    }
    for (const std::string& text : texts)
        for (char c : text) EXPECT_TRUE(hasTinyGlyph(c)) << "'" << c << "' in " << text;
}

// The pixels by which two glyphs differ, laid over each other at their left
// edges; a column that only one of them has counts as a difference too.
int pixelsApart(const TinyGlyph& a, const TinyGlyph& b) {
    // Begins with the difference in width, so widths 3 and 5 already count 2. The loop adds 1 for
    // each position set in only one glyph, and testing c against the width first keeps set() from
    // being asked about a column that the glyph does not have.
    int apart = std::abs(a.width - b.width);
    for (int r = 0; r < kTinyHeight; ++r)
        for (int c = 0; c < kTinyMaxWidth; ++c)
            apart += (c < a.width && a.set(c, r)) != (c < b.width && b.set(c, r));
    return apart;
}

// Every character that a title can show, drawn at scale 1 and at scale 3 on
// one sheet (left in the build folder to be looked at), read back pixel by
// pixel; and no two characters so alike that one could be read for the other.
TEST(FontsTinyFont, AlphabetSheetShowsEveryCharacterDistinctly) {
    // The characters compared pair by pair at the end. `lines` holds the same ones in rows, plus
    // two near-identical titles to be compared by eye.
    const std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-+:.,/>()?";
    const std::vector<std::string> lines{ "ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", "0123456789",
                                          "_-+:.,/>()?", "UGABIOS.BIN AGAINST NY.TXT",
                                          "VGABIOS.BIN AGAINST MY.TXT" };
    const int margin = 4;
    int width = 0, y = margin;
    std::vector<std::pair<int, int>> placed;  // y and scale of each line, scale 1 then 3
    // Measures first and draws afterwards, since the canvas needs its final size when it is built.
    // The width is that of the widest line, which comes from the scale 3 pass.
    for (int scale : { 1, 3 })
        for (const std::string& line : lines) {
            width = std::max(width, tinyTextWidth(line, scale));
            placed.emplace_back(y, scale);
            y += tinyTextHeight(scale) + 2 * scale;
        }
    Canvas canvas(width + 2 * margin, y + margin, kPaper);
    for (std::size_t k = 0; k < placed.size(); ++k)
        canvas.text(margin, placed[k].first, lines[k % lines.size()], placed[k].second, kInk);
    const std::string path = KESTA_FONTS_TEST_OUTPUT "/tiny-font-alphabet.png";
    ASSERT_TRUE(writePng(path, canvas, test::causes()));
    std::cout << "alphabet sheet: " << path << "\n";

    const Picture png = decodePng(path);
    ASSERT_EQ(png.width, canvas.width());
    // Reads back from the decoded file and not from the canvas, so the PNG writer is covered too.
    for (std::size_t k = 0; k < placed.size(); ++k)
        expectTinyText(png, margin, placed[k].first, lines[k % lines.size()], placed[k].second,
                       kInk);

    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(hasTinyGlyph(all[i])) << all[i];
        // Starting at i + 1 visits each pair of characters once and never compares one with
        // itself.
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_GE(pixelsApart(tinyGlyph(all[i]), tinyGlyph(all[j])), 2)
                << "'" << all[i] << "' and '" << all[j] << "'";
    }
    // Pairs that were misread in titles, and their nearest neighbours.
    for (std::string_view pair : { "UV", "VY", "MN", "NH", "MW", "0O", "OQ", "8B", "2Z" })
        EXPECT_GE(pixelsApart(tinyGlyph(pair[0]), tinyGlyph(pair[1])), 3) << pair;
}

}  // namespace
}  // namespace kesta::fonts

#include "bios/directory.h"
#include "bios/image.h"
#include "datafile/values.h"
#include "set_tool.h"

namespace kesta::fonts {
namespace {

// The counterpart of runTool for the tool that changes settings; again argv points into args, so
// the strings must not change once the pointers are taken.
int runSet(FakePlatform& platform, std::vector<std::string> args) {
    args.insert(args.begin(), "kesta-set");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    CauseLog causes = standardErrorLog(platform, "kesta-set");
    return set::runSetTool(platform, causes, static_cast<int>(argv.size()), argv.data());
}

// The preview of a BIOS file, decoded from the PNG that kesta-fonts --screen writes.
Picture screenOf(TempDir& dir, const std::string& bios, const std::string& name) {
    // Both names are relative to the temporary folder. Each call needs its own picture name if the
    // files are to be kept apart.
    FakePlatform platform;
    EXPECT_EQ(runTool(platform, {"--screen", "-o", dir.file(name), dir.file(bios)}), 0) << platform.console;
    return decodePng(dir.file(name));
}

// Whether cell (column, row) of the picture shows `rows` (bit 7 leftmost) in `ink` on black.
::testing::AssertionResult showsGlyph(const Picture& p, int column, int row, const std::vector<std::uint8_t>& rows,
                                      Rgb ink) {
    // Compares the eight glyph columns only; the ninth dot of the cell is left to the test of line
    // graphics. `rows` must have at least kScreenCellHeight entries. Returning a result instead of
    // failing lets a test also expect that a glyph is not shown.
    for (int y = 0; y < kScreenCellHeight; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool set = (rows[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
            const Rgb seen = p.at(column * kScreenCellWidth + x, row * kScreenCellHeight + y);
            if (seen != (set ? ink : kScreenPaper))
                return ::testing::AssertionFailure() << "cell " << column << "," << row << " pixel " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

// Follows one BIOS file through three states: message switched off, switched on at a chosen place,
// and with a changed glyph.
TEST(Screen, EachCharacterOfTheMessageInItsBiosGlyph) {
    TempDir dir;
    test::writeBytes(dir.file("S.BIN"), test::readBytes(KESTA_SAMPLE_BIOS));
    // The sample's message is switched off and has no place of its own: drawn faded from 0, 0.
    const Picture off = screenOf(dir, "S.BIN", "OFF.PNG");
    // 80 columns of 9 dots.
    ASSERT_EQ(off.width, 720);
    ASSERT_GT(off.height, 400);  // the caption under the screen
    // Reads the same image through the library to learn its message and fonts, so the expected
    // cells do not depend on the picture.
    BiosImage image;
    ASSERT_EQ(loadImageBytes(test::readBytes(dir.file("S.BIN")), image), err::ok);
    Directory dir0;
    ASSERT_EQ(readImageDirectory(image, dir0, ImageUse::exportData), err::ok);
    const FontSet fonts = readImageFonts(image, dir0);
    const std::string message = readSignOnItems(image, dir0).text;
    ASSERT_FALSE(message.empty());
    EXPECT_TRUE(showsGlyph(off, 0, 0, *screenGlyph(fonts, static_cast<std::uint8_t>(message[0])), kScreenFaded));

    // Switched on at row 5, column 10: every character of its lines at its cell, in full ink.
    FakePlatform set;
    // Changes S.BIN in place, so the next preview shows the new settings while the fonts and the
    // text read above remain valid.
    ASSERT_EQ(runSet(set, {"--write", dir.file("S.BIN"), "CUSTOMER_SIGN_ON_YN=[Y]", "CUSTOMER_SIGN_ON_ROW=[5]",
                           "CUSTOMER_SIGN_ON_COL=[10]"}),
              0)
        << set.errors << set.console;
    const Picture on = screenOf(dir, "S.BIN", "ON.PNG");
    // Walks the message as a cursor would: a carriage return goes to column 0, not back to column
    // 10, and a line feed moves down without changing the column. Neither takes up a cell.
    int column = 10, row = 5;
    for (const char c : message) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            ++row;
        } else {
            EXPECT_TRUE(showsGlyph(on, column, row, *screenGlyph(fonts, static_cast<std::uint8_t>(c)), kScreenInk)) << c;
            ++column;
        }
    }
    // Sixteen empty rows mean that the cell is entirely black, so the ink passed here plays no
    // part.
    EXPECT_TRUE(showsGlyph(on, 0, 0, std::vector<std::uint8_t>(16, 0), kScreenInk));  // nothing left at 0, 0

    // A changed glyph of the message's first character changes the preview there.
    std::string glyph = "[";
    // Builds "[10101010,01010101,...]" with 16 rows, a chequerboard that is easy to tell from a
    // letter.
    for (int y = 0; y < 16; ++y) glyph += std::string(y == 0 ? "" : ",") + (y % 2 == 0 ? "10101010" : "01010101");
    glyph += "]";
    // Addresses one glyph by font and hexadecimal code; if the message begins with A, this is
    // "FONT_8X16N/41h=[...]".
    const std::string setting = "FONT_8X16N/" + formatNumber(static_cast<std::uint8_t>(message[0]), 16) + "h=" + glyph;
    FakePlatform font;
    ASSERT_EQ(runSet(font, {"--write", dir.file("S.BIN"), setting}), 0) << font.errors << font.console;
    const Picture changed = screenOf(dir, "S.BIN", "GLYPH.PNG");
    std::vector<std::uint8_t> rows;
    // The same chequerboard as bytes: AAh is 10101010 and 55h is 01010101.
    for (int y = 0; y < 16; ++y) rows.push_back(y % 2 == 0 ? 0xAA : 0x55);
    EXPECT_TRUE(showsGlyph(changed, 10, 5, rows, kScreenInk));
    // The earlier picture must not match the pattern already, or the check before it would prove
    // no change.
    EXPECT_FALSE(showsGlyph(on, 10, 5, rows, kScreenInk));
}

TEST(Screen, TheNinthDotOfLineGraphics) {
    FontSet fonts;
    fonts[k8x16N].present = true;
    // Each glyph has only its rightmost dot set in every row, so the eighth dot is lit in each
    // cell and any light in the ninth can only be a repetition.
    fonts[k8x16N].glyphs.resize(256, Glyph {0, std::vector<std::uint8_t>(16, 0x01)});
    // Writing the second character as \x41 keeps the first escape at two digits; "\xC4A" would be
    // read as one longer hexadecimal escape.
    const SignOnScreen screen = layOutSignOn("\xC4\x41", 0, 0, true);
    const ScreenPixels with = drawSignOnScreen(fonts, screen, true), without = drawSignOnScreen(fonts, screen, false);
    // x = 8 is the ninth dot of the first cell. The second cell starts at 9, so 9 + 8 is its ninth
    // dot and 9 + 7 its eighth, which is lit by the glyph itself.
    EXPECT_EQ(with.at(8, 0), ScreenInk::message);      // C4h: the eighth dot repeated
    EXPECT_EQ(without.at(8, 0), ScreenInk::paper);
    EXPECT_EQ(with.at(9 + 8, 0), ScreenInk::paper);    // 41h: never
    EXPECT_EQ(with.at(9 + 7, 0), ScreenInk::message);
}

}  // namespace
}  // namespace kesta::fonts
