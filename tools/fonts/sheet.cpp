/*
 * Lays out and paints three kinds of picture on a palette canvas: a font's glyphs in a grid or in
 * labelled rows, the glyphs of two font sets side by side, and a sign-on screen with a caption
 * below. For the first two a geometry pass computes positions and the total size, and the draw
 * pass builds a canvas of that size and paints at those positions, so both must change together.
 * The published geometry functions run the same pass, which lets a caller find a glyph's pixels.
 * Drawing ends in Canvas::fill, which clips and maps colours to palette indices.
 */
#include "sheet.h"

#include <algorithm>

#include "datafile/values.h"
#include "tiny_font.h"

namespace kesta::fonts {

namespace {

constexpr int kGlyphWidth = 8;
constexpr std::size_t kWideColumns = 16;
constexpr std::size_t kNarrowColumns = 8;
constexpr std::size_t kNarrowFontGlyphs = 128;

// The sizes that every sheet derives from its scale.
struct Metrics {
    int scale;
    int label;       // scale of the tiny font for labels
    int titleScale;  // scale of the tiny font for the title
    int margin;
    int subtitleY;
    int headTop;  // where the sheet's body begins

    // The members are initialized in declaration order and each builds on earlier ones, so
    // reordering the fields would read values not yet set. With s = 3 and a tiny font 5 pixels
    // high: label 2, titleScale 3, margin 8, subtitleY 8 + 15 + 4 = 27 and headTop 27 + 10 + 8 =
    // 45. The max keeps label at 1 or more.
    explicit Metrics(int s)
        : scale(s),
          label(std::max(1, (s + 1) / 2)),
          titleScale(label + 1),
          margin(4 * label),
          subtitleY(margin + tinyTextHeight(titleScale) + 2 * label),
          headTop(subtitleY + tinyTextHeight(label) + 4 * label) {}

    [[nodiscard]] int headingWidth(std::string_view title, std::string_view subtitle) const {
        return 2 * margin +
               std::max(tinyTextWidth(title, titleScale), tinyTextWidth(subtitle, label));
    }
};

// Cuts from the left, so the low digits survive: a text "0041" gives "41" for two digits and "1"
// for one. A text that is already short enough comes back as it is, with no zero padding added
// here.
std::string hexCode(unsigned value, std::size_t digits) {
    std::string text = upperCase(formatNumber(static_cast<std::uint16_t>(value), 16));
    return text.size() > digits ? text.substr(text.size() - digits) : text;
}

void drawHeading(Canvas& canvas, const Metrics& m, std::string_view title,
                 std::string_view subtitle) {
    canvas.text(m.margin, m.margin, title, m.titleScale, kInk);
    canvas.text(m.margin, m.subtitleY, subtitle, m.label, kLabelInk);
}

// The glyph's pixels from (x, y), with clear pixels in paper: the cell is
// paper first, then each run of set pixels of a row is one stroke of ink.
void drawGlyph(Canvas& canvas, int x, int y, const Glyph& glyph, int scale) {
    // The cell's height follows the glyph's own row count, not the font table's.
    canvas.fill(x, y, kGlyphWidth * scale, static_cast<int>(glyph.rows.size()) * scale, kPaper);
    for (std::size_t r = 0; r < glyph.rows.size(); ++r) {
        const unsigned row = glyph.rows[r];
        for (int c = 0; c < kGlyphWidth;) {
            if ((row & (0x80u >> c)) == 0) {
                ++c;
                continue;
            }
            // c is the first set pixel of a run and end the first clear one after it, or 8. Row
            // 66h (01100110) gives the runs 1 to 3 and 5 to 7, so two fills of 2 * scale width
            // instead of four single squares.
            int end = c + 1;
            while (end < kGlyphWidth && (row & (0x80u >> end)) != 0) ++end;
            canvas.fill(x + c * scale, y + static_cast<int>(r) * scale, (end - c) * scale, scale, kInk);
            c = end;
        }
    }
}

// A one-pixel frame around a w x h area whose top left pixel is (x, y).
void drawFrame(Canvas& canvas, int x, int y, int w, int h) {
    // The frame lies wholly outside the area, so a glyph drawn into the area later does not cover
    // it. The top and bottom strokes are w + 2 wide and take the corners; the side strokes are
    // only h high.
    canvas.fill(x - 1, y - 1, w + 2, 1, kGridLine);
    canvas.fill(x - 1, y + h, w + 2, 1, kGridLine);
    canvas.fill(x - 1, y, 1, h, kGridLine);
    canvas.fill(x + w, y, 1, h, kGridLine);
}

void drawCentred(Canvas& canvas, int x, int width, int y, std::string_view text, int scale,
                 Rgb colour) {
    // A text of 6 pixels in a width of 24 starts 9 pixels in. A text wider than the space gives a
    // negative offset and sticks out on both sides.
    canvas.text(x + (width - tinyTextWidth(text, scale)) / 2, y, text, scale, colour);
}

std::string fontSubtitle(const FontInfo& font, std::size_t glyphCount) {
    std::string text = upperCase(font.fontDescription) + " - ";
    // Only a supplement font without records is called undefined; a full font with no glyphs would
    // read "0 CHARACTERS".
    if (font.fontKind == FontKind::supplement && glyphCount == 0) return text + "NOT DEFINED";
    return text + std::to_string(glyphCount) + (glyphCount == 1 ? " CHARACTER" : " CHARACTERS");
}

std::string shortName(std::size_t fontIndex) {
    // Drops the five characters "FONT_", so "FONT_8X16N" becomes "8X16N". A keyword shorter than
    // five characters would make substr throw.
    return std::string(FontInfoTable[fontIndex].fontKeyword.substr(5));
}

}  // namespace

// ------------------------------------------------------------------ Canvas

Canvas::Canvas(int width, int height, Rgb background)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      palette_ {background},
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {}

// Returns the palette index of a colour and adds the colour if it is new. lastIndex_ must stay an
// index whose entry really is the colour last looked up, because the first test trusts it without
// a search. That is why the fallback for a full palette leaves it alone: the colour asked for is
// not the one stored there.
std::uint8_t Canvas::indexOf(Rgb colour) {
    if (colour == palette_[lastIndex_]) return lastIndex_;
    const auto found = std::find(palette_.begin(), palette_.end(), colour);
    if (found != palette_.end()) return lastIndex_ = static_cast<std::uint8_t>(found - palette_.begin());
    // The sheets draw six colours; a further one past the palette's room takes the last.
    if (palette_.size() == kMaxColours) return static_cast<std::uint8_t>(kMaxColours - 1);
    // The size is below kMaxColours here, so the new index fits a byte with room to spare.
    palette_.push_back(colour);
    return lastIndex_ = static_cast<std::uint8_t>(palette_.size() - 1);
}

Rgb Canvas::at(int x, int y) const {
    // Outside the picture the answer is kPaper, whatever background the canvas was built with.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kPaper;
    return palette_[pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                            static_cast<std::size_t>(x)]];
}

void Canvas::fill(int x, int y, int w, int h, Rgb colour) {
    // Clips to the half-open ranges [x0, x1) and [y0, y1). A fill at x = -2 with w = 5 covers
    // columns 0 to 2.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
    // Leaves before indexOf, so an empty or fully clipped rectangle adds no colour to the palette.
    if (x0 >= x1 || y0 >= y1) return;
    const std::uint8_t index = indexOf(colour);
    std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(y0) * static_cast<std::size_t>(width_);
    for (int yy = y0; yy < y1; ++yy, row += width_)
        for (int xx = x0; xx < x1; ++xx) row[xx] = index;
}

// Paints only the set pixels, so whatever lies behind the text stays visible. Each character
// advances x by its own width plus one blank column, both scaled; parts beyond the edge are
// clipped by fill.
void Canvas::text(int x, int y, std::string_view text, int scale, Rgb colour) {
    for (char c : text) {
        const TinyGlyph g = tinyGlyph(c);
        for (int r = 0; r < kTinyHeight; ++r)
            for (int col = 0; col < g.width; ++col)
                if (g.set(col, r)) fill(x + col * scale, y + r * scale, scale, scale, colour);
        x += (g.width + 1) * scale;
    }
}

// -------------------------------------------------------------- Font sheet

int SheetGeometry::cellX(std::size_t n) const {
    // The 1 steps over the grid line left of the first cell, and each further column adds a cell
    // plus one line. Cell 41h in 16 columns is in column 1: with gridLeft 26 and cellWidth 24 that
    // is 26 + 1 + 25 = 52. columns must not be 0, which fontSheetGeometry ensures.
    return gridLeft + 1 + static_cast<int>(n % static_cast<std::size_t>(columns)) * (cellWidth + 1);
}

int SheetGeometry::cellY(std::size_t n) const {
    // labelStrip stays 0 for a full font, so one formula serves both kinds of sheet. Cell 41h of a
    // 16-column sheet is in row 4: 59 + 0 + 1 + 4 * 49 = 256 at scale 3 with 16-row glyphs.
    return gridTop + labelStrip + 1 +
           static_cast<int>(n / static_cast<std::size_t>(columns)) * rowPitch;
}

// Computes the sheet's layout without drawing. fontIndex goes straight into FontInfoTable, so it
// must be a valid index, and drawFontSheet must be given the same scale for the positions to
// agree.
SheetGeometry fontSheetGeometry(std::size_t fontIndex, std::size_t glyphCount, int scale) {
    const FontInfo& font = FontInfoTable[fontIndex];
    const Metrics m(scale);
    SheetGeometry g;
    g.scale = scale;
    g.labelScale = m.label;
    g.cellWidth = kGlyphWidth * scale;
    g.cellHeight = font.glyphBytes * scale;
    const bool supplement = font.fontKind == FontKind::supplement;
    // The clamp's lower bound of 1 keeps an empty supplement from dividing by zero below. A
    // supplement with 4 records gets 4 columns, one with 20 gets 16.
    std::size_t columns = supplement ? std::clamp<std::size_t>(glyphCount, 1, kWideColumns)
                          : glyphCount <= kNarrowFontGlyphs ? kNarrowColumns
                                                            : kWideColumns;
    g.columns = static_cast<int>(columns);
    // Rounds up: 20 records in 16 columns give (20 + 15) / 16 = 2 rows. No glyphs give 0 rows.
    g.rows = static_cast<int>((glyphCount + columns - 1) / columns);
    const int gridWidth = g.columns * (g.cellWidth + 1) + 1;
    int bodyHeight = 0;
    if (supplement) {
        // Each row of records carries its own strip of code labels.
        g.gridLeft = m.margin;
        g.gridTop = m.headTop;
        g.labelStrip = tinyTextHeight(m.label) + 2 * m.label;
        // One row is its label strip, the cell, the frame's top and bottom lines and a gap before
        // the next strip.
        g.rowPitch = g.labelStrip + g.cellHeight + 2 + 2 * m.label;
        // The last row needs no gap after it. Without the test for 0 rows the body height would
        // turn negative.
        bodyHeight = g.rows == 0 ? 0 : g.rows * g.rowPitch - 2 * m.label;
    } else {
        // Room to the left for two hexadecimal digits and a gap, and above the grid for the column
        // digits.
        g.gridLeft = m.margin + tinyTextWidth("FF", m.label) + 2 * m.label;
        g.gridTop = m.headTop + tinyTextHeight(m.label) + 2 * m.label;
        g.rowPitch = g.cellHeight + 1;
        bodyHeight = g.gridTop - m.headTop + g.rows * g.rowPitch + 1;
    }
    // A narrow grid, such as a supplement of one record, can be narrower than its heading, so the
    // wider of the two decides.
    g.width = std::max(g.gridLeft + gridWidth + m.margin,
                       m.headingWidth(font.fontKeyword, fontSubtitle(font, glyphCount)));
    g.height = m.headTop + bodyHeight + m.margin;
    return g;
}

Canvas drawFontSheet(std::size_t fontIndex, const FontGlyphs& fontGlyphs, int scale) {
    const FontInfo& font = FontInfoTable[fontIndex];
    const std::vector<Glyph>& glyphs = fontGlyphs.glyphs;
    const SheetGeometry g = fontSheetGeometry(fontIndex, glyphs.size(), scale);
    const Metrics m(scale);
    const int ls = m.label;
    Canvas canvas(g.width, g.height, kPaper);
    drawHeading(canvas, m, font.fontKeyword, fontSubtitle(font, glyphs.size()));

    if (font.fontKind == FontKind::supplement) {
        for (std::size_t n = 0; n < glyphs.size(); ++n) {
            const int x = g.cellX(n), y = g.cellY(n);
            drawFrame(canvas, x, y, g.cellWidth, g.cellHeight);
            // y - 1 is the frame's top line, and going up by labelStrip from there reaches the top
            // of the strip. The strip is 2 * label higher than the text, which leaves a gap under
            // the code.
            drawCentred(canvas, x, g.cellWidth, y - 1 - g.labelStrip, hexCode(glyphs[n].code, 2),
                        ls, kLabelInk);
            drawGlyph(canvas, x, y, glyphs[n], scale);
        }
        return canvas;
    }

    // The extra 1 is the closing line on the right; the loops below run to columns and rows
    // inclusive to draw it and its counterpart at the bottom.
    const int gridWidth = g.columns * (g.cellWidth + 1) + 1;
    const int gridHeight = g.rows * g.rowPitch + 1;
    for (int c = 0; c <= g.columns; ++c)
        canvas.fill(g.gridLeft + c * (g.cellWidth + 1), g.gridTop, 1, gridHeight, kGridLine);
    for (int r = 0; r <= g.rows; ++r)
        canvas.fill(g.gridLeft, g.gridTop + r * g.rowPitch, gridWidth, 1, kGridLine);
    for (int c = 0; c < g.columns; ++c)
        drawCentred(canvas, g.cellX(static_cast<std::size_t>(c)), g.cellWidth, m.headTop,
                    hexCode(static_cast<unsigned>(c), 1), ls, kLabelInk);
    // Row labels end here, two label pixels before the grid, so they are right-aligned whatever
    // their width.
    const int rowLabelRight = g.gridLeft - 2 * ls;
    for (int r = 0; r < g.rows; ++r) {
        // The index of the row's first cell. Added to the font's first code it gives the label:
        // for a font that starts at 80h in 8 columns, row 1 is labelled 88.
        const auto first = static_cast<std::size_t>(r * g.columns);
        std::string label =
            hexCode(static_cast<unsigned>(font.firstCode) + static_cast<unsigned>(first), 2);
        canvas.text(rowLabelRight - tinyTextWidth(label, ls),
                    g.cellY(first) + (g.cellHeight - tinyTextHeight(ls)) / 2, label, ls, kLabelInk);
    }
    // The glyph cells lie between the grid lines, so their paper background does not erase a line.
    // Cells of a last row that has no glyphs keep the canvas background.
    for (std::size_t n = 0; n < glyphs.size(); ++n)
        drawGlyph(canvas, g.cellX(n), g.cellY(n), glyphs[n], scale);
    return canvas;
}

// ----------------------------------------------------------- Compare sheet

namespace {

constexpr std::string_view kCompareTitle = "FONT COMPARE";
constexpr std::string_view kNothingToShow = "NO GLYPHS TO SHOW";
constexpr std::array<std::string_view, 3> kGlyphHeaders = { "BEFORE", "AFTER", "DIFF" };
constexpr std::string_view kFontHeader = "FONT";
constexpr std::string_view kCodeHeader = "CODE";
// The widest texts expected in the font and code columns. They fix the column widths, so positions
// do not depend on which pairs are shown.
constexpr std::string_view kWidestFont = "8X19B";
constexpr std::string_view kWidestCode = "FF>FF";

struct Legend {
    std::string_view text;
    Rgb colour;
};
constexpr std::array<Legend, 3> kLegend = {
    { { "BOTH", kInk }, { "ONLY BEFORE", kOnlyBefore }, { "ONLY AFTER", kOnlyAfter } }
};

// Everything of a compare sheet's layout, the parts that the geometry does
// not publish included. The x positions are those of the first block.
struct CompareLayout {
    CompareGeometry geometry;
    int fontX = 0, codeX = 0;
    int glyphColumn = 0;  // width of a glyph column
    std::array<int, 3> columnX{};
    int blockPitch = 0;  // from one block of rows to the next
    int headerY = 0;
    std::vector<int> rowHeight;
    int legendY = 0;
};

int legendWidth(int ls) {
    int width = 0;
    for (const Legend& l : kLegend) width += tinyTextWidth(l.text, ls) + 4 * ls;
    // Takes back the gap that the loop adds after the last entry.
    return width - 4 * ls;
}

std::string subtitleOf(const CompareRequest& request) {
    return upperCase(request.beforeName) + " AGAINST " + upperCase(request.afterName);
}

// Single source of the compare sheet's positions, used by both compareSheetGeometry and
// drawCompareSheet. The rows depend on the scale, the number of pairs and each pair's font; the
// request's names matter only through the heading's width.
CompareLayout compareLayout(const std::vector<GlyphPair>& pairs, const CompareRequest& request) {
    const Metrics m(request.scale);
    const int s = request.scale, ls = m.label, gap = 4 * ls;
    CompareLayout l;
    CompareGeometry& g = l.geometry;
    g.scale = s;
    l.fontX = m.margin;
    l.codeX =
        l.fontX + std::max(tinyTextWidth(kWidestFont, ls), tinyTextWidth(kFontHeader, ls)) + gap;
    // The 2 is the frame's left and right lines.
    l.glyphColumn = std::max(kGlyphWidth * s + 2, tinyTextWidth("BEFORE", ls));
    l.columnX[0] =
        l.codeX + std::max(tinyTextWidth(kWidestCode, ls), tinyTextWidth(kCodeHeader, ls)) + gap;
    for (std::size_t j = 1; j < l.columnX.size(); ++j)
        l.columnX[j] = l.columnX[j - 1] + l.glyphColumn + gap;
    const int blockWidth = l.columnX.back() + l.glyphColumn - l.fontX;
    l.blockPitch = blockWidth + 2 * gap;
    l.headerY = m.headTop;
    const int firstRow = l.headerY + tinyTextHeight(ls) + 3 * ls;
    int y = firstRow, bottom = firstRow;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        // Every 32nd pair starts a new block, back at the height of the first row and shifted
        // right by dx.
        if (k % kCompareRowsPerBlock == 0) y = firstRow;
        const int dx = static_cast<int>(k / kCompareRowsPerBlock) * l.blockPitch;
        const int h = std::max(FontInfoTable[pairs[k].font].glyphBytes * s + 2, tinyTextHeight(ls));
        // y is the frame's top line, so the glyph itself starts one pixel lower. The + 1 in x
        // below does the same for the frame's left line.
        CompareCells cells{ y + 1, {} };
        for (std::size_t j = 0; j < cells.x.size(); ++j)
            cells.x[j] = dx + l.columnX[j] + (l.glyphColumn - (kGlyphWidth * s + 2)) / 2 + 1;
        g.rows.push_back(cells);
        l.rowHeight.push_back(h);
        y += h + 2 * ls;
        // Blocks can differ in height, since the last may be short and fonts differ in glyph
        // height, so the legend goes below the deepest one.
        bottom = std::max(bottom, y);
    }
    // Reserves the line on which drawCompareSheet writes kNothingToShow.
    if (pairs.empty()) bottom += tinyTextHeight(ls) + 2 * ls;
    l.legendY = bottom + 2 * ls;
    // Rounds up, with at least one block: 33 pairs give 2, 128 give 4, none give 1 so that the
    // headings still fit.
    const std::size_t blocks =
        std::max<std::size_t>(1, (pairs.size() + kCompareRowsPerBlock - 1) / kCompareRowsPerBlock);
    const int right = l.fontX + static_cast<int>(blocks - 1) * l.blockPitch + blockWidth + m.margin;
    g.width = std::max({ right, m.headingWidth(kCompareTitle, subtitleOf(request)),
                         2 * m.margin + legendWidth(ls) });
    g.height = l.legendY + tinyTextHeight(ls) + m.margin;
    return l;
}

// One code when both glyphs carry the same one, otherwise both around ">", with "--" for an absent
// glyph, such as "41>--".
std::string codeLabel(const GlyphPair& p) {
    auto code = [](const Glyph* g) { return g ? hexCode(g->code, 2) : std::string("--"); };
    if (p.before && p.after && p.before->code == p.after->code) return code(p.before);
    return code(p.before) + ">" + code(p.after);
}

void drawDifference(Canvas& canvas, int x, int y, const GlyphPair& p, int rows, int scale) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kGlyphWidth; ++c) {
            // An absent glyph, or a row beyond a glyph's own rows, counts as clear, so a record
            // present on one side only shows entirely in that side's colour.
            auto bit = [&](const Glyph* g) {
                return g && static_cast<std::size_t>(r) < g->rows.size() &&
                       (g->rows[static_cast<std::size_t>(r)] & (0x80 >> c)) != 0;
            };
            const bool before = bit(p.before), after = bit(p.after);
            const Rgb colour = before && after ? kInk
                               : before        ? kOnlyBefore
                               : after         ? kOnlyAfter
                                               : kPaper;
            canvas.fill(x + c * scale, y + r * scale, scale, scale, colour);
        }
}

bool wanted(const Glyph* g, const std::vector<std::uint8_t>& codes) {
    return g && std::find(codes.begin(), codes.end(), g->code) != codes.end();
}

}  // namespace

// Pairs glyphs by position, not by code, and returns them font by font in catalogue order. The
// pairs point into `before` and `after`, which must outlive them and keep their glyph vectors
// unchanged.
std::vector<GlyphPair> comparedGlyphs(const FontSet& before, const FontSet& after,
                                      const CompareRequest& request) {
    std::vector<GlyphPair> pairs;
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (request.onlyFont >= 0 && static_cast<std::size_t>(request.onlyFont) != i) continue;
        const std::vector<Glyph>& b = before[i].glyphs;
        const std::vector<Glyph>& a = after[i].glyphs;
        // Runs to the longer list; past the end of the shorter one the pointer is null.
        for (std::size_t n = 0; n < std::max(b.size(), a.size()); ++n) {
            GlyphPair p{ i, n < b.size() ? &b[n] : nullptr, n < a.size() ? &a[n] : nullptr };
            // Without codes, a pair is shown when a side is absent or the glyphs differ. With
            // codes, a match on either side is enough, even if the glyphs are equal.
            const bool show = request.codes.empty() ? !p.before || !p.after || *p.before != *p.after
                                                    : wanted(p.before, request.codes) ||
                                                          wanted(p.after, request.codes);
            if (show) pairs.push_back(p);
        }
    }
    return pairs;
}

CompareGeometry compareSheetGeometry(const std::vector<GlyphPair>& pairs,
                                     const CompareRequest& request) {
    return compareLayout(pairs, request).geometry;
}

Canvas drawCompareSheet(const std::vector<GlyphPair>& pairs, const CompareRequest& request) {
    const CompareLayout l = compareLayout(pairs, request);
    const CompareGeometry& g = l.geometry;
    const Metrics m(request.scale);
    const int s = request.scale, ls = m.label;
    Canvas canvas(g.width, g.height, kPaper);
    drawHeading(canvas, m, kCompareTitle, subtitleOf(request));
    if (pairs.empty())
        canvas.text(l.fontX, l.headerY + tinyTextHeight(ls) + 3 * ls, kNothingToShow, ls,
                    kLabelInk);

    // Runs once even without pairs, so that the first block's headings are drawn; the break below
    // then leaves before any pair is read.
    for (std::size_t k = 0; k < std::max<std::size_t>(pairs.size(), 1); ++k) {
        const int dx = static_cast<int>(k / kCompareRowsPerBlock) * l.blockPitch;
        if (k % kCompareRowsPerBlock == 0) {
            canvas.text(dx + l.fontX, l.headerY, kFontHeader, ls, kLabelInk);
            canvas.text(dx + l.codeX, l.headerY, kCodeHeader, ls, kLabelInk);
            for (std::size_t j = 0; j < kGlyphHeaders.size(); ++j)
                drawCentred(canvas, dx + l.columnX[j], l.glyphColumn, l.headerY, kGlyphHeaders[j],
                            ls, kLabelInk);
        }
        if (k >= pairs.size()) break;
        const GlyphPair& p = pairs[k];
        // cells.x already includes the block's offset, while the text columns of `l` are those of
        // the first block and need dx.
        const CompareCells& cells = g.rows[k];
        const int rows = FontInfoTable[p.font].glyphBytes;
        const int textY = cells.top - 1 + (l.rowHeight[k] - tinyTextHeight(ls)) / 2;
        canvas.text(dx + l.fontX, textY, shortName(p.font), ls, kLabelInk);
        canvas.text(dx + l.codeX, textY, codeLabel(p), ls, kLabelInk);
        // All three cells are framed, so an absent glyph shows as an empty frame.
        for (int x : cells.x) drawFrame(canvas, x, cells.top, kGlyphWidth * s, rows * s);
        if (p.before) drawGlyph(canvas, cells.x[0], cells.top, *p.before, s);
        if (p.after) drawGlyph(canvas, cells.x[1], cells.top, *p.after, s);
        drawDifference(canvas, cells.x[2], cells.top, p, rows, s);
    }

    int x = m.margin;
    for (const Legend& legend : kLegend) {
        canvas.text(x, l.legendY, legend.text, ls, legend.colour);
        // The same advance as in legendWidth, which reserved the space.
        x += tinyTextWidth(legend.text, ls) + 4 * ls;
    }
    return canvas;
}

}  // namespace kesta::fonts

namespace kesta::fonts {

namespace {

// The caption's lines, each wrapped at blanks to `width` pixels of the small font.
std::vector<std::string> wrappedLines(std::string_view caption, int width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < caption.size()) {
        // Each pass handles one line of the caption. A blank line yields an empty entry, while a
        // newline at the very end adds none, because start then reaches the size.
        std::size_t end = caption.find('\n', start);
        if (end == std::string_view::npos) end = caption.size();
        std::string line;
        std::size_t at = start;
        while (at < end) {
            std::size_t blank = caption.find(' ', at);
            // The search runs over the whole caption, so a blank found in a later line is cut back
            // to this line's end.
            if (blank == std::string_view::npos || blank > end) blank = end;
            const std::string_view word = caption.substr(at, blank - at);
            const std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
            // A word wider than the limit is not split: on an empty line it is accepted whatever
            // its width.
            if (!line.empty() && tinyTextWidth(longer, kCaptionScale) > width) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = longer;
            }
            at = blank + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

Canvas drawScreenPicture(const ScreenPixels& pixels, std::string_view caption) {
    constexpr int kMargin = 8;
    const int lineHeight = tinyTextHeight(kCaptionScale) + 2 * kCaptionScale;
    const std::vector<std::string> lines = wrappedLines(caption, pixels.width - 2 * kMargin);
    // Without a caption the picture is just the screen. Two lines of 14 pixels would add 8 + 28 +
    // 8 = 44.
    const int captionHeight = lines.empty() ? 0 : kMargin + static_cast<int>(lines.size()) * lineHeight + kMargin;
    Canvas canvas(pixels.width, pixels.height + captionHeight, kPaper);
    // Black goes down first over the screen area only, so the loop need paint just the pixels that
    // are not background, and the caption keeps its white paper.
    canvas.fill(0, 0, pixels.width, pixels.height, kScreenPaper);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const ScreenInk ink = pixels.at(x, y);
            if (ink != ScreenInk::paper) canvas.fill(x, y, 1, 1, ink == ScreenInk::message ? kScreenInk : kScreenFaded);
        }
    int y = pixels.height + kMargin;
    for (const std::string& line : lines) {
        canvas.text(kMargin, y, line, kCaptionScale, kLabelInk);
        y += lineHeight;
    }
    return canvas;
}

}  // namespace kesta::fonts
