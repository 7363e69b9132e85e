/*
 * Writes a BIOS font of 8-pixel glyphs as PSF 2, BDF or raw bytes, and reads such files (PSF 1
 * too) back to replace a font's glyphs. Writing goes through fontFileBytes, which picks the writer
 * for the format. Reading goes through readFontFile, which tells the format from the first bytes
 * or the length and fills a FontFile, whose glyphs are known by Unicode characters or by code, as
 * byUnicode says. planFontLoad then matches those glyphs to the codes of the current font and
 * yields a plan, without changing the font it was given. Readers and checks return a message, and
 * an empty string means success.
 */
#include "font_formats.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "code_page.h"

namespace kesta::fonts {

namespace {

constexpr int kGlyphWidth = 8;
constexpr std::size_t kCodes = 256;

constexpr std::array<std::uint8_t, 2> kPsf1Magic = {0x36, 0x04};
constexpr std::array<std::uint8_t, 4> kPsf2Magic = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTable = 0x02;
constexpr std::uint8_t kPsf1ModeHasSequences = 0x04;
constexpr std::size_t kPsf1HeaderBytes = 4;
// In the table after the glyphs, a separator closes the entry of one glyph, so the position in the
// table tells which glyph an entry belongs to.
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1SequenceStart = 0xFFFE;
constexpr std::uint32_t kPsf2HeaderBytes = 32;
constexpr std::uint32_t kPsf2HasTable = 0x01;
// Neither FFh nor FEh occurs in UTF-8 text, so these single bytes can stand between the characters
// of the table without being mistaken for part of one.
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2SequenceStart = 0xFE;
// More glyphs than any font file of 8-pixel glyphs holds (a console font has 512), and still
// a few megabytes at most.
constexpr std::uint32_t kMaxGlyphs = 65536;
// Together with kMaxGlyphs this bounds the memory a file's header can ask for: 65536 glyphs of 64
// one-byte rows are 4 MiB of rows.
constexpr std::uint32_t kMaxGlyphRows = 64;
// The characters kept of a glyph's Unicode table entry: console fonts give a few, and more
// only make the table large.
constexpr std::size_t kMaxUnicodesPerGlyph = 32;

// Characters past the limit are dropped without an error, so the first 32 of an entry count and
// the rest of the table is still read in step.
void addUnicode(FileGlyph& glyph, char32_t c) {
    if (glyph.unicodes.size() < kMaxUnicodesPerGlyph) glyph.unicodes.push_back(c);
}

// The BDF of a font: 72 dots an inch, so that the point size is ten times the
// pixel size, and a quarter of the height below the baseline.
constexpr int kBdfResolution = 72;

bool isComplete(const FontInfo& font) {
    return font.complete();
}

// Uses the low eight bits alone: 1Bh gives "1b".
std::string hex2(unsigned value) {
    constexpr std::string_view digits = "0123456789abcdef";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// Pads with zeros up to minDigits but does not cut longer numbers: with 4 digits, 41h gives "0041"
// and 1F600h gives "1F600". The 16 characters of the buffer exceed the 8 digits of the largest
// value, so the conversion cannot run out of room.
std::string upperHex(std::uint32_t value, int minDigits) {
    std::array<char, 16> text {};
    auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, 16);
    std::string s(text.data(), end);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, static_cast<std::size_t>(minDigits) - s.size(), '0');
    return s;
}

// Low byte first whatever the machine's own order, as PSF 2 stores its header: 32 becomes 20 00 00
// 00. wordAt is the inverse.
void appendWord(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller must know that four bytes exist from `at`. Each byte is widened before its shift,
// since a byte of 80h or more shifted by 24 would not fit a signed int.
std::uint32_t wordAt(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The lead byte tells the length and each further byte carries six bits: U+2588 becomes E2 96 88.
void appendUtf8(std::string& out, char32_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (u >> 18)));
        out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

// One UTF-8 character from `at`; false (and `at` past the byte) for a broken one.
bool nextUtf8(std::span<const std::uint8_t> b, std::size_t& at, char32_t& c) {
    // The caller guarantees that `at` is inside the data. The lead byte is consumed whatever it
    // is, which is what makes the loop in readPsf2 move on after a broken character.
    const std::uint8_t lead = b[at++];
    // The number of continuation bytes, from the high bits of the lead byte; -1 stands for a byte
    // that cannot start a character.
    int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return false;
    // Keeps the payload bits of the lead byte: the mask is 1Fh, 0Fh or 07h for one, two or three
    // further bytes.
    std::uint32_t value = more == 0 ? lead : lead & (0x3Fu >> more);
    for (int k = 0; k < more; ++k) {
        // The byte that breaks the character is not consumed, so a separator right after a cut-off
        // character still ends its table entry.
        if (at >= b.size() || (b[at] & 0xC0) != 0x80) return false;
        value = value << 6 | (b[at++] & 0x3Fu);
    }
    c = static_cast<char32_t>(value);
    return true;
}

// The code of each glyph of a BIOS font: complete fonts from their first code,
// supplement records by their own.
std::uint8_t codeOf(const FontInfo& font, const FontGlyphs& glyphs, std::size_t n) {
    // The two kinds of font differ here: a complete font's codes follow from the position n, so
    // firstCode + n has to stay below 256, while a supplement's codes may have gaps.
    return isComplete(font) ? static_cast<std::uint8_t>(font.firstCode + static_cast<int>(n)) : glyphs.glyphs[n].code;
}

// Lays out the header, then the rows of all glyphs, then the Unicode table in the same glyph
// order. The magic and seven words make the 32 bytes the header states as its own size.
std::string psfBytes(const FontInfo& font, const FontGlyphs& glyphs) {
    std::string out(kPsf2Magic.begin(), kPsf2Magic.end());
    const auto count = static_cast<std::uint32_t>(glyphs.glyphs.size());
    const auto height = static_cast<std::uint32_t>(font.glyphBytes);
    // The order is fixed by PSF 2: version, header size, flags, glyph count, bytes per glyph,
    // height, width. The height appears twice because a row of 8 pixels is one byte, so a glyph
    // has as many bytes as rows.
    for (std::uint32_t word : {0u, kPsf2HeaderBytes, kPsf2HasTable, count, height, height,
                               static_cast<std::uint32_t>(kGlyphWidth)})
        appendWord(out, word);
    for (const Glyph& g : glyphs.glyphs) out.append(g.rows.begin(), g.rows.end());
    for (std::size_t n = 0; n < glyphs.glyphs.size(); ++n) {
        // Each entry holds the one character of the code, without its twins; codeOfUnicode leads
        // from it back to the code when the file is read.
        appendUtf8(out, unicodeOfCode(codeOf(font, glyphs, n)));
        out.push_back(static_cast<char>(kPsf2Separator));
    }
    return out;
}

std::string bdfFamily(std::string_view family, const FontInfo& font) {
    // An X font name holds no hyphens, and its quoted properties no quotes.
    std::string name(family);
    // Works byte by byte, so a letter of two UTF-8 bytes becomes two underscores.
    for (char& c : name)
        if (c == '-' || c == '"' || c == '*' || c == '?' || c == ',' || static_cast<unsigned char>(c) < 0x20 ||
            static_cast<unsigned char>(c) >= 0x7F)
            c = '_';
    // Appends the keyword from its sixth character on; a keyword shorter than five characters
    // would make substr throw.
    return name + " " + std::string(font.fontKeyword.substr(5));
}

// The measures all follow from the glyph height, which must not be zero. A font of 16 rows gets a
// descent of 4, an ascent of 12, the box "8 16 0 -4", a point size of 160 and an SWIDTH of 500.
std::string bdfText(const FontInfo& font, const FontGlyphs& glyphs, std::string_view family) {
    const int height = font.glyphBytes;
    const int descent = height / 4;
    const std::string h = std::to_string(height), d = std::to_string(descent);
    const std::string name = bdfFamily(family, font);
    const std::string weight = font.fontKind == FontKind::bold ? "Bold" : "Medium";
    // The same box serves the font and each glyph, so readBdf finds no offset between them and
    // puts row n of the bitmap into row n of the glyph.
    const std::string box = "8 " + h + " 0 -" + d;
    std::string out = "STARTFONT 2.1\n";
    // The fields between the hyphens repeat the properties below and have to agree with them. The
    // empty style name makes the double hyphen after Normal, and the 80 is the average width in
    // tenths of a pixel.
    out += "FONT -KESTA-" + name + "-" + weight + "-R-Normal--" + h + "-" + std::to_string(height * 10) + "-" +
           std::to_string(kBdfResolution) + "-" + std::to_string(kBdfResolution) + "-C-80-ISO10646-1\n";
    out += "SIZE " + h + " " + std::to_string(kBdfResolution) + " " + std::to_string(kBdfResolution) + "\n";
    out += "FONTBOUNDINGBOX " + box + "\n";
    // The number must equal the count of property lines up to ENDPROPERTIES; change it when adding
    // or removing one.
    out += "STARTPROPERTIES 16\n";
    out += "FOUNDRY \"KESTA\"\nFAMILY_NAME \"" + name + "\"\nWEIGHT_NAME \"" + weight + "\"\n";
    out += "SLANT \"R\"\nSETWIDTH_NAME \"Normal\"\nADD_STYLE_NAME \"\"\n";
    out += "PIXEL_SIZE " + h + "\nPOINT_SIZE " + std::to_string(height * 10) + "\n";
    out += "RESOLUTION_X " + std::to_string(kBdfResolution) + "\nRESOLUTION_Y " + std::to_string(kBdfResolution) + "\n";
    out += "SPACING \"C\"\nAVERAGE_WIDTH 80\n";
    out += "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n";
    out += "FONT_ASCENT " + std::to_string(height - descent) + "\nFONT_DESCENT " + d + "\n";
    out += "ENDPROPERTIES\n";
    out += "CHARS " + std::to_string(glyphs.glyphs.size()) + "\n";
    // The advance of 8 pixels in thousandths of the pixel size.
    const std::string swidth = std::to_string(kGlyphWidth * 1000 / height);
    for (std::size_t n = 0; n < glyphs.glyphs.size(); ++n) {
        const auto unicode = static_cast<std::uint32_t>(unicodeOfCode(codeOf(font, glyphs, n)));
        out += "STARTCHAR uni" + upperHex(unicode, 4) + "\nENCODING " + std::to_string(unicode) + "\n";
        out += "SWIDTH " + swidth + " 0\nDWIDTH 8 0\nBBX " + box + "\nBITMAP\n";
        for (std::uint8_t row : glyphs.glyphs[n].rows) out += upperHex(row, 2) + "\n";
        out += "ENDCHAR\n";
    }
    out += "ENDFONT\n";
    return out;
}

// ------------------------------------------------------------------- PSF in

void setPositions(FontFile& out) {
    // Without a Unicode table a glyph's position is its code. In a file of 512 glyphs, those from
    // 256 on get codes that glyphsByCode passes over.
    for (std::size_t i = 0; i < out.glyphs.size(); ++i) out.glyphs[i].code = static_cast<std::uint32_t>(i);
}

// The header holds the mode in byte 2 and the height in byte 3, and a row is one byte. With 256
// glyphs of 16 rows the file needs at least 4 + 4096 = 4100 bytes.
std::string readPsf1(std::span<const std::uint8_t> b, FontFile& out) {
    if (b.size() < kPsf1HeaderBytes) return "a PSF 1 file shorter than its header";
    const std::uint8_t mode = b[2];
    const std::size_t height = b[3];
    const std::size_t count = (mode & kPsf1Mode512) != 0 ? 512 : 256;
    if (height == 0) return "a PSF 1 file of glyphs of no rows";
    // Has to come before the copying below, which takes each glyph's rows from the file without a
    // further check.
    if (b.size() < kPsf1HeaderBytes + count * height) return "a PSF 1 file shorter than its glyphs";
    out.format = "PSF 1";
    out.width = kGlyphWidth;
    out.height = static_cast<int>(height);
    out.glyphs.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::ptrdiff_t>(kPsf1HeaderBytes + i * height);
        out.glyphs[i].rows.assign(b.begin() + at, b.begin() + at + static_cast<std::ptrdiff_t>(height));
    }
    if ((mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences)) == 0) {
        setPositions(out);
        return {};
    }
    out.byUnicode = true;
    std::size_t at = kPsf1HeaderBytes + count * height;
    // Table entries are 16-bit values, low byte first, so two bytes must be left for each. A table
    // that ends early is no error: the remaining glyphs just get no characters.
    for (std::size_t i = 0; i < count && at + 1 < b.size(); ++i) {
        bool inSequence = false;
        for (; at + 1 < b.size(); at += 2) {
            const auto value = static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
            if (value == kPsf1Separator) {
                // The break skips the loop's own step, so the separator is passed here; otherwise
                // the next glyph would find it again and get an empty entry.
                at += 2;
                break;
            }
            if (value == kPsf1SequenceStart) inSequence = true;
            // A sequence (a letter and its combining marks) is no single character.
            else if (!inSequence) addUnicode(out.glyphs[i], value);
        }
    }
    return {};
}

// All refusals come before the first write to `out`, so a refused file leaves it as readFontFile
// reset it.
std::string readPsf2(std::span<const std::uint8_t> b, FontFile& out) {
    if (b.size() < kPsf2HeaderBytes) return "a PSF 2 file shorter than its header";
    // The glyphs start at the stated header size rather than at byte 32, so a longer header is
    // skipped over.
    const std::uint32_t headerSize = wordAt(b, 8), flags = wordAt(b, 12), count = wordAt(b, 16),
                        charSize = wordAt(b, 20), height = wordAt(b, 24), width = wordAt(b, 28);
    if (headerSize < kPsf2HeaderBytes || headerSize > b.size()) return "a PSF 2 file with a broken header";
    // Tested ahead of the other limits so that a wide font gets a message naming its width instead
    // of the one for a broken header.
    if (width > static_cast<std::uint32_t>(kGlyphWidth))
        return "its glyphs are " + std::to_string(width) + " pixels wide; the BIOS's are 8 wide";
    if (width == 0 || height == 0 || height > kMaxGlyphRows || count == 0 || count > kMaxGlyphs ||
        charSize != height)
        return "a PSF 2 file with a broken header";
    // Computed in 64 bits so that the sum cannot wrap around and pass the size check below.
    const std::uint64_t glyphEnd = headerSize + static_cast<std::uint64_t>(count) * charSize;
    if (glyphEnd > b.size()) return "a PSF 2 file shorter than its glyphs";
    out.format = "PSF 2";
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.glyphs.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::ptrdiff_t>(headerSize + static_cast<std::uint64_t>(i) * charSize);
        out.glyphs[i].rows.assign(b.begin() + at, b.begin() + at + static_cast<std::ptrdiff_t>(height));
    }
    if ((flags & kPsf2HasTable) == 0) {
        setPositions(out);
        return {};
    }
    out.byUnicode = true;
    auto at = static_cast<std::size_t>(glyphEnd);
    for (std::uint32_t i = 0; i < count && at < b.size(); ++i) {
        bool inSequence = false;
        while (at < b.size()) {
            if (b[at] == kPsf2Separator) {
                ++at;
                break;
            }
            if (b[at] == kPsf2SequenceStart) {
                inSequence = true;
                ++at;
                continue;
            }
            char32_t c = 0;
            // nextUtf8 must stay first in the condition: it moves `at` forward, also for the
            // characters of a sequence, which are read but not kept.
            if (nextUtf8(b, at, c) && !inSequence) addUnicode(out.glyphs[i], c);
        }
    }
    return {};
}

// ------------------------------------------------------------------- BDF in

struct Box {
    // Size in pixels and the offset of the lower left corner from the origin on the baseline; a
    // negative y reaches below the baseline.
    int width = 0, height = 0, x = 0, y = 0;
};

// The words of a BDF line, at most `max` of them.
std::vector<std::string_view> words(std::string_view line, std::size_t max = 8) {
    // The results are views into the line, valid as long as its text is. Counting the carriage
    // return as a blank lets files with CR LF line ends read the same.
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (out.size() < max) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) break;
        std::size_t end = line.find_first_of(" \t\r", at);
        if (end == std::string_view::npos) end = line.size();
        out.push_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

// The whole word must be a number, so "12x" fails, and so does "+5", since from_chars takes no
// plus sign. `value` may be changed even when the result is false.
bool number(std::string_view text, int& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value > -100000 && value < 100000;
}

// Word 0 is the keyword, the numbers follow. On failure the box may be half filled, so callers
// give up on the file.
bool readBox(const std::vector<std::string_view>& w, Box& box) {
    return w.size() >= 5 && number(w[1], box.width) && number(w[2], box.height) && number(w[3], box.x) &&
           number(w[4], box.y) && box.width >= 0 && box.height >= 0;
}

// Takes the text between the first and the last quote, or the first word if there is no such pair:
// both "ISO10646" in quotes and the bare word give the same result.
std::string unquoted(std::string_view line, std::string_view keyword) {
    std::string_view rest = line.substr(keyword.size());
    const std::size_t first = rest.find('"'), last = rest.rfind('"');
    if (first != std::string_view::npos && last > first) return std::string(rest.substr(first + 1, last - first - 1));
    const auto w = words(rest, 1);
    return w.empty() ? std::string() : std::string(w[0]);
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// One pass over the lines, with an inner loop for the lines of a glyph. Glyphs are collected aside
// with their encoding numbers, because whether a number is a Unicode character or a code depends
// on the registry, which is settled once the whole file is read.
std::string readBdf(std::string_view text, FontFile& out) {
    Box font;
    bool haveBox = false;
    std::string registry;
    std::vector<std::pair<FileGlyph, std::optional<int>>> glyphs;  // with its encoding
    std::size_t at = 0;
    // Both loops share `at`, so the outer one goes on after the ENDCHAR that the inner one
    // consumed. A last line without a newline is still delivered.
    auto nextLine = [&](std::string_view& line) {
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string_view line;
    bool ended = false;
    while (!ended && nextLine(line)) {
        const auto w = words(line);
        if (w.empty()) continue;
        if (w[0] == "FONTBOUNDINGBOX") {
            if (haveBox) return "a BDF file of two FONTBOUNDINGBOX lines";
            if (!readBox(w, font)) return "a BDF file with a broken FONTBOUNDINGBOX line";
            haveBox = true;
        } else if (w[0] == "CHARSET_REGISTRY") {
            registry = upper(unquoted(line, "CHARSET_REGISTRY"));
        } else if (w[0] == "ENDFONT") {
            ended = true;
        } else if (w[0] == "STARTCHAR") {
            if (!haveBox) return "a BDF file whose glyphs come before its FONTBOUNDINGBOX line";
            // Must precede the allocation of the rows below, whose size is this height.
            if (font.height == 0 || static_cast<std::uint32_t>(font.height) > kMaxGlyphRows)
                return "its glyphs are " + std::to_string(font.height) + " rows high, which no BIOS font is";
            if (glyphs.size() == kMaxGlyphs) return "a BDF file of more than " + std::to_string(kMaxGlyphs) + " glyphs";
            if (font.width > kGlyphWidth)
                return "its glyphs are " + std::to_string(font.width) + " pixels wide; the BIOS's are 8 wide";
            // Skips "STARTCHAR " (10 characters); the minimum keeps substr from throwing on a line
            // that is the bare keyword. The name serves the messages alone.
            const std::string name(line.substr(std::min(line.size(), std::size_t {10})));
            std::optional<int> encoding;
            // A glyph without a BBX line of its own takes the font's box.
            Box box = font;
            FileGlyph glyph;
            // Starts blank at the font's full height; bitmap rows are merged in, so rows the
            // glyph's smaller box does not cover stay empty.
            glyph.rows.assign(static_cast<std::size_t>(font.height), 0);
            bool inBitmap = false, done = false;
            int row = 0;
            while (!done && nextLine(line)) {
                const auto g = words(line);
                if (g.empty()) continue;
                if (g[0] == "ENDCHAR") {
                    done = true;
                } else if (inBitmap) {
                    // Rows of the glyph's own box, placed in the font's by the offsets of both.
                    // A row of a box at most 8 pixels wide is one byte: two hexadecimal digits.
                    unsigned value = 0;
                    const std::string_view digits = g[0];
                    if (digits.size() != 2 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos ||
                        g.size() != 1)
                        return "glyph " + name + ": the BITMAP row " + std::string(digits.substr(0, 16)) +
                               (digits.size() > 16 ? "..." : "") + " is not two hexadecimal digits (" +
                               std::to_string(box.width) + " pixels)";
                    (void)std::from_chars(digits.data(), digits.data() + 2, value, 16);
                    // Wide sums: the boxes' numbers are the file's and may be anything.
                    const long long y = (static_cast<long long>(font.height) + font.y) -
                                        (static_cast<long long>(box.height) + box.y) + row++;
                    // The row number y compares the tops of the boxes: in a font box 16 high at y
                    // -4 the top is 12, a glyph box 8 high at y 0 has its top at 8, so its first
                    // row lands in row 4. Here the same is done for columns, where a positive
                    // shift moves the glyph right.
                    const long long shift = static_cast<long long>(box.x) - font.x;
                    // Drops the padding bits to the right of the glyph's box: width 5 gives the
                    // mask F8h, width 0 gives 0. The width is at most 8 by the checks on both
                    // boxes.
                    const unsigned bits = value & (0xFF00u >> box.width & 0xFFu);
                    // Blank rows may lie outside the font's box, since just set pixels have to
                    // fit. The range of the shift is tested before it is used; shifting there and
                    // back then shows whether a pixel fell off the right end, as 01h does with a
                    // shift of 1.
                    if (bits != 0) {
                        if (y < 0 || y >= font.height || shift < 0 || shift >= 8 ||
                            (bits >> shift << shift) != bits)
                            return "glyph " + name + " stands outside the FONTBOUNDINGBOX";
                        glyph.rows[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(bits >> shift);
                    }
                    // `row` already counts this line. Too many rows are refused, while too few
                    // leave the rest of the glyph blank.
                    if (row > box.height) return "glyph " + name + ": more BITMAP rows than its BBX";
                } else if (g[0] == "ENCODING" && g.size() >= 2) {
                    int value = 0;
                    // A negative first number means no standard encoding, and a second number may
                    // follow: "ENCODING -1 65" gives 65. With "ENCODING -1" alone the glyph stays
                    // without an encoding, and glyphsByCode will not find it.
                    if (number(g[1], value) && value >= 0) encoding = value;
                    else if (g.size() >= 3 && number(g[2], value) && value >= 0) encoding = value;
                } else if (g[0] == "BBX") {
                    if (!readBox(g, box)) return "glyph " + name + ": a broken BBX line";
                    if (box.width > kGlyphWidth)
                        return "glyph " + name + " is " + std::to_string(box.width) +
                               " pixels wide; the BIOS's are 8 wide";
                } else if (g[0] == "BITMAP") {
                    inBitmap = true;
                }
            }
            if (!done) return "a BDF file that ends inside glyph " + name;
            glyphs.emplace_back(std::move(glyph), encoding);
        }
    }
    if (!ended) return "a BDF file without its ENDFONT line";
    if (!haveBox) return "a BDF file without its FONTBOUNDINGBOX line";
    // Repeats the limits for a file without glyphs, which did not reach the checks at STARTCHAR; a
    // width of zero is refused here alone.
    if (font.width == 0 || font.width > kGlyphWidth)
        return "its glyphs are " + std::to_string(font.width) + " pixels wide; the BIOS's are 8 wide";
    if (font.height == 0 || static_cast<std::uint32_t>(font.height) > kMaxGlyphRows)
        return "its glyphs are " + std::to_string(font.height) + " rows high, which no BIOS font is";
    if (glyphs.empty()) return "a BDF file of no glyph";
    out.format = "BDF";
    out.width = font.width;
    out.height = font.height;
    out.byUnicode = registry == "ISO10646";
    for (auto& [glyph, encoding] : glyphs) {
        if (encoding) {
            if (out.byUnicode) glyph.unicodes.push_back(static_cast<char32_t>(*encoding));
            else glyph.code = static_cast<std::uint32_t>(*encoding);
        }
        out.glyphs.push_back(std::move(glyph));
    }
    return {};
}

std::string fontSize(const FontInfo& font) {
    return "8 x " + std::to_string(font.glyphBytes);
}

}  // namespace

std::optional<FontFormat> fontFormatNamed(std::string_view name) {
    if (name == "psf") return FontFormat::psf;
    if (name == "bdf") return FontFormat::bdf;
    if (name == "raw") return FontFormat::raw;
    return std::nullopt;
}

// Raw files carry no header, so the suffix tells the height: ".f08" for 8 rows, ".f16" for 16.
// `font` is an index into FontInfoTable and must be a valid one.
std::string fontFileSuffix(FontFormat format, std::size_t font) {
    switch (format) {
    case FontFormat::psf: return ".psf";
    case FontFormat::bdf: return ".bdf";
    case FontFormat::raw: break;
    }
    const int height = FontInfoTable[font].glyphBytes;
    return std::string(".f") + (height < 10 ? "0" : "") + std::to_string(height);
}

// To be asked before writing raw: fontFileBytes does not check this itself and would write a
// supplement's rows without their codes.
std::string rawRefusal(std::size_t font) {
    const FontInfo& info = FontInfoTable[font];
    if (isComplete(info)) return {};
    return std::string(info.fontKeyword) +
           " is a supplement font, records of a code and its glyph, which raw glyph bytes cannot "
           "hold; write it as psf or bdf";
}

std::string fontFileBytes(FontFormat format, std::size_t font, const FontGlyphs& glyphs, std::string_view family) {
    const FontInfo& info = FontInfoTable[font];
    switch (format) {
    case FontFormat::psf: return psfBytes(info, glyphs);
    case FontFormat::bdf: return bdfText(info, glyphs, family);
    case FontFormat::raw: break;
    }
    // Raw bytes are the rows of all glyphs end to end, so glyph n starts at n times the height.
    std::string out;
    for (const Glyph& g : glyphs.glyphs) out.append(g.rows.begin(), g.rows.end());
    return out;
}

// Formats with a signature are tried first; raw bytes have none and are recognized by their length
// for the given font. After a refusal `out` is in its default state.
std::string readFontFile(std::span<const std::uint8_t> bytes, std::size_t font, FontFile& out) {
    out = FontFile {};
    if (bytes.size() > kMaxFontFileBytes) return "larger than any font file";
    if (bytes.size() >= kPsf2Magic.size() && std::equal(kPsf2Magic.begin(), kPsf2Magic.end(), bytes.begin()))
        return readPsf2(bytes, out);
    if (bytes.size() >= kPsf1Magic.size() && std::equal(kPsf1Magic.begin(), kPsf1Magic.end(), bytes.begin()))
        return readPsf1(bytes, out);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("STARTFONT")) return readBdf(text, out);
    const FontInfo& info = FontInfoTable[font];
    const auto height = static_cast<std::size_t>(info.glyphBytes);
    // A complete font may cover fewer than 256 codes, and a file of just those glyphs is accepted
    // as well as one of all 256. For a supplement font only the full set fits.
    const std::size_t own = isComplete(info) ? static_cast<std::size_t>(info.glyphCount) : kCodes;
    if (bytes.size() == kCodes * height || bytes.size() == own * height) {
        const std::size_t count = bytes.size() / height;
        // A full set starts at code 0, a partial one at the font's first code: with 128 glyphs
        // from 80h, the file's glyph 0 gets code 128.
        const std::size_t first = count == kCodes ? 0 : static_cast<std::size_t>(info.firstCode);
        out.format = "raw";
        out.height = static_cast<int>(height);
        out.glyphs.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::ptrdiff_t>(i * height);
            out.glyphs[i].rows.assign(bytes.begin() + at, bytes.begin() + at + static_cast<std::ptrdiff_t>(height));
            out.glyphs[i].code = static_cast<std::uint32_t>(first + i);
        }
        return {};
    }
    // Still a refusal, but a clearer one for a full set of another height: 3584 bytes are reported
    // as 256 glyphs of 8 x 14.
    if (!bytes.empty() && bytes.size() % kCodes == 0 && bytes.size() / kCodes <= kMaxGlyphRows)
        return "raw glyph bytes of 256 glyphs of 8 x " + std::to_string(bytes.size() / kCodes) + ", but " +
               std::string(info.fontKeyword) + " is " + fontSize(info);
    return "no font: not PSF, not BDF, and not raw glyph bytes, which would be 256 x " + std::to_string(height) +
           " = " + std::to_string(kCodes * height) + " bytes for " + std::string(info.fontKeyword);
}

// The pointers lead into file.glyphs, so the file must outlive the result and stay unchanged; null
// marks a code the file has no glyph for.
std::array<const FileGlyph*, kCodes> glyphsByCode(const FontFile& file) {
    // Each code's glyph in the file: the first that shows the code's own character, else the
    // first that shows a twin of it.
    std::array<const FileGlyph*, kCodes> byCode {};
    if (file.byUnicode) {
        // The order of the values matters, as ranks are compared with less-than.
        enum Rank : std::uint8_t { none, twin, own };
        std::array<Rank, kCodes> rank {};
        for (const FileGlyph& g : file.glyphs)
            for (char32_t c : g.unicodes) {
                const std::optional<std::uint8_t> code = codeOfUnicode(c);
                if (!code) continue;
                const Rank r = unicodeOfCode(*code) == c ? own : twin;
                // Strictly less, so the first glyph of equal rank stays. If Greek beta comes
                // before sharp s, its glyph takes E1h as a twin and is then replaced by the sharp
                // s, the code's own character.
                if (rank[*code] < r) {
                    rank[*code] = r;
                    byCode[*code] = &g;
                }
            }
    } else {
        for (const FileGlyph& g : file.glyphs)
            if (g.code && *g.code < kCodes && byCode[*g.code] == nullptr) byCode[*g.code] = &g;
    }
    return byCode;
}

// The height must match exactly, while narrower glyphs are accepted. On a mismatch the plan is
// left untouched.
std::string planFontLoad(const FontFile& file, std::size_t font, const FontGlyphs& current, LoadPlan& plan) {
    const FontInfo& info = FontInfoTable[font];
    if (file.height != info.glyphBytes || file.width > kGlyphWidth)
        return "its glyphs are " + std::to_string(file.width) + " x " + std::to_string(file.height) + ", but " +
               std::string(info.fontKeyword) + " is " + fontSize(info);
    const std::array<const FileGlyph*, kCodes> byCode = glyphsByCode(file);
    plan = LoadPlan {};
    // Starting from a copy keeps the number, order and codes of the glyphs; the loop replaces rows
    // alone, and codes missing in the file keep their present glyph.
    plan.after = current;
    for (std::size_t n = 0; n < current.glyphs.size(); ++n) {
        const std::uint8_t code = codeOf(info, current, n);
        const FileGlyph* g = byCode[code];
        if (g == nullptr) {
            plan.keptCodes.push_back(code);
            continue;
        }
        // Counts real differences: loading a font's own glyphs back gives 0 changes, although the
        // rows are assigned all the same.
        if (g->rows != current.glyphs[n].rows) ++plan.changed;
        plan.after.glyphs[n].rows = g->rows;
    }
    return {};
}

// Joins neighbours that rise by one: 00 01 02 41 gives "00-02, 41". Codes out of order are not
// sorted but begin a new range. The sum is an int, so FFh followed by 00h does not count as a run.
std::string codeRanges(std::span<const std::uint8_t> codes) {
    std::string out;
    for (std::size_t i = 0; i < codes.size();) {
        std::size_t j = i;
        while (j + 1 < codes.size() && codes[j + 1] == codes[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += hex2(codes[i]);
        if (j > i) out += "-" + hex2(codes[j]);
        i = j + 1;
    }
    return out;
}

}  // namespace kesta::fonts
