#include "datafile/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/byte_block.h"
#include "datafile/grammar.h"
#include "datafile/value_notes.h"
#include "datafile/values.h"

namespace kesta {

namespace {

using grammar::isSeparator;
using grammar::kGlyphRowChars;

constexpr std::array<char, 256> kUpperCaseTable = [] {
    std::array<char, 256> table {};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<char>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
    return table;
}();

char upperCaseChar(char c) { return kUpperCaseTable[static_cast<unsigned char>(c)]; }

// What a byte is to a line read straight from the chunk: a character of a word, a separator,
// or a byte that ends the line or needs the line reader's rules (LF, CR, 1Ah).
enum class ByteClass : std::uint8_t { word, separator, stop };
constexpr std::array<ByteClass, 256> kByteClass = [] {
    std::array<ByteClass, 256> table {};
    for (char c : grammar::kSeparators) table[static_cast<unsigned char>(c)] = ByteClass::separator;
    for (char c : {'\n', '\r', '\x1A'}) table[static_cast<unsigned char>(c)] = ByteClass::stop;
    return table;
}();

// The separators that splitShortLine() looks for at once are the grammar's.
static_assert(grammar::kSeparators == " \t=:[]\n");

ByteClass byteClass(char c) { return kByteClass[static_cast<unsigned char>(c)]; }

// A glyph row as the export writes it, "\t\t\t[" eight binary digits "]" and a line end: the
// most common line of a data file by far, so it is recognised without splitting the line. Its
// only word is the digits, which upper case leaves as they are.
constexpr std::string_view kRowOpen = grammar::kGlyphRowOpen;
constexpr std::size_t kRowTextChars = kRowOpen.size() + kGlyphRowChars + 1;

constexpr std::uint32_t kRowOpenWord =
    std::endian::native == std::endian::little ? 0x5B090909u : 0x0909095Bu;  // "\t\t\t["

// The bytes that the row at `p` takes with its line end (CR LF or LF), or 0 when the `size`
// bytes at `p` do not start with such a row. `digits` receives its eight digits as they stand.
inline std::size_t exportedGlyphRow(const char* p, std::size_t size, std::uint64_t& digits) {
    if (size < kRowTextChars + 1) return 0;
    std::uint32_t open = 0;
    std::memcpy(&open, p, sizeof open);
    std::memcpy(&digits, p + kRowOpen.size(), sizeof digits);
    // Every digit '0' (30h) or '1' (31h).
    if (open != kRowOpenWord || (digits | 0x0101010101010101u) != 0x3131313131313131u ||
        p[kRowTextChars - 1] != ']')
        return 0;
    if (p[kRowTextChars] == '\r' && size > kRowTextChars + 1 && p[kRowTextChars + 1] == '\n')
        return kRowTextChars + 2;
    return p[kRowTextChars] == '\n' ? kRowTextChars + 1 : 0;
}
inline std::size_t exportedGlyphRow(std::string_view ahead) {
    std::uint64_t digits = 0;
    return exportedGlyphRow(ahead.data(), ahead.size(), digits);
}

// The value of eight digits that are each '0' or '1', the first as bit 7: their low bits
// gathered by one multiplication.
inline std::uint8_t rowDigitsValue(std::uint64_t digits) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::uint8_t>(((digits & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
    } else {
        char text[sizeof digits];
        std::memcpy(text, &digits, sizeof digits);
        return bitRowValue(std::string_view(text, sizeof text));
    }
}

// A row with a CR LF end, as the export writes it, and the byte after it, compared in one
// block: each byte under its mask, which keeps the fixed characters whole and takes from each
// digit all but its low bit, so that '0' and '1' (30h, 31h) both match 30h.
constexpr std::size_t kRowWithCrLf = kRowTextChars + 2;
constexpr std::array<char, ByteBlock::kSize> kRowKeep = {
    '\xFF', '\xFF', '\xFF', '\xFF', '\xFE', '\xFE', '\xFE', '\xFE',
    '\xFE', '\xFE', '\xFE', '\xFE', '\xFF', '\xFF', '\xFF', '\x00'};
constexpr std::array<char, ByteBlock::kSize> kRowWant = {
    '\t', '\t', '\t', '[', '0', '0', '0', '0', '0', '0', '0', '0', ']', '\r', '\n', '\x00'};
constexpr std::uint32_t kWholeBlock = (1u << ByteBlock::kSize) - 1;

// The rows in the export's form at the start of `ahead`, up to rows.size(), their values into
// `rows`; how many were read, and in `taken` the bytes they took. `last` is the last of them.
std::size_t readExportedRows(std::string_view ahead, std::span<std::uint8_t> rows, std::size_t& taken,
                             const char*& last) {
    const char* p = ahead.data();
    const char* const end = p + ahead.size();
    std::size_t r = 0;
    // Rows with a CR LF end while a block can be read, then any others one by one.
    if (ahead.size() >= ByteBlock::kSize) {
        const std::size_t blocks = std::min(rows.size(), (ahead.size() - ByteBlock::kSize) / kRowWithCrLf + 1);
        const ByteBlock keep(kRowKeep.data()), want(kRowWant.data());
        for (; r < blocks && ByteBlock(p).matchingUnder(keep, want) == kWholeBlock; ++r, p += kRowWithCrLf) {
            std::uint64_t digits = 0;
            std::memcpy(&digits, p + kRowOpen.size(), sizeof digits);
            rows[r] = rowDigitsValue(digits);
        }
    }
    const char* previous = r != 0 ? p - kRowWithCrLf : nullptr;
    for (; r < rows.size(); ++r) {
        std::uint64_t digits = 0;
        const std::size_t size = exportedGlyphRow(p, static_cast<std::size_t>(end - p), digits);
        if (size == 0) break;
        rows[r] = rowDigitsValue(digits);
        previous = p;
        p += size;
    }
    taken = static_cast<std::size_t>(p - ahead.data());
    last = previous;
    return r;
}

// The bytes that the line at the start of `ahead` takes with its end when its first LF, CR or
// 1Ah, at `stop`, is an LF or a CR LF within the line's room (`limit`); else 0.
inline std::size_t lineWithEnd(std::string_view ahead, std::size_t stop, std::size_t limit) {
    if (stop < limit && ahead[stop] == '\r' && stop + 1 < ahead.size() && ahead[stop + 1] == '\n')
        return stop + 2;
    return stop < limit && ahead[stop] == '\n' ? stop + 1 : 0;
}

}  // namespace

void DataFileReader::noteOddRow(std::size_t row, std::string_view bits) {
    if (oddRows_.line == 0) oddRows_.line = lineNumber_;
    if (row >= oddRows_.text.size()) return;
    oddRows_.rows |= 1u << row;
    bits.copy(oddRows_.text[row].data(), kGlyphRowChars);
}

void DataFileReader::keepRawLine() const {
    if (pendingRaw_ == nullptr) return;
    std::memcpy(raw_.data(), pendingRaw_, pendingSize_);
    raw_[pendingSize_] = '\n';
    rawSize_ = pendingSize_ + 1;
    pendingRaw_ = nullptr;
}

void DataFileReader::takeGlyphRow(const char* row) {
    pendingRaw_ = nullptr;
    std::memcpy(raw_.data(), row, kRowTextChars);
    raw_[kRowTextChars] = '\n';
    rawSize_ = kRowTextChars + 1;
    glyphRow_ = true;
    char* const digits = upper_.data() + kRowOpen.size();
    std::memcpy(digits, row + kRowOpen.size(), kGlyphRowChars);
    tokens_[0] = std::string_view(digits, kGlyphRowChars);
    tokenCount_ = 1;
}

bool DataFileReader::readRaw() {
    if (const std::size_t taken = exportedGlyphRow(lines_.ahead()); taken != 0) {
        takeGlyphRow(lines_.ahead().data());
        lines_.skip(taken);
        return true;
    }
    glyphRow_ = false;
    // The line reader may move to the next chunk, where the last line's bytes are gone.
    keepRawLine();
    DosLineReader::Line line;
    if (!lines_.next(line, kMaxLineChars)) return false;
    // The line and its end fit in raw_: the reader counts the end among the line's characters.
    std::memcpy(raw_.data(), line.text.data(), line.text.size());
    rawSize_ = line.text.size();
    if (line.lineEnd) raw_[rawSize_++] = '\n';
    return true;
}

inline bool DataFileReader::takeSplitLine(std::string_view ahead, std::size_t end, std::size_t limit,
                                          std::size_t count) {
    const std::size_t taken = lineWithEnd(ahead, end, limit);
    if (taken == 0) return false;
    tokenCount_ = count;
    pendingRaw_ = ahead.data();  // copied only when asked for, or before the chunk is left
    pendingSize_ = end;
    glyphRow_ = false;
    lines_.skip(taken);
    return true;
}

bool DataFileReader::skipExportedComment() {
    const std::string_view ahead = lines_.ahead();
    constexpr std::size_t kOpen = grammar::kCommentStart.size();
    if (!ahead.starts_with(grammar::kCommentStart)) return false;
    const std::size_t limit = std::min(ahead.size(), kMaxLineChars);
    const std::size_t stop =
        kOpen + firstLineStop(std::string_view(ahead.data() + kOpen, ahead.size() - kOpen), limit - kOpen);
    if (!takeSplitLine(ahead, stop, limit, 0)) return false;
    ++lineNumber_;
    return true;
}

bool DataFileReader::splitShortLine() {
    const std::string_view ahead = lines_.ahead();
    const char* const line = ahead.data();
    const std::size_t limit = std::min(ahead.size(), kMaxLineChars);
    // The line's blocks, upper-cased into upper_, until one holds a line stop.
    std::uint64_t stops = 0, ends = 0;  // bit i: byte i is a line stop; a separator or a stop
    std::size_t read = 0;
    while (stops == 0) {
        if (read == kShortLineChars || read + ByteBlock::kSize > ahead.size()) return false;
        const ByteBlock block(line + read);
        const std::uint64_t blockStops = block.matching<'\n', '\r', '\x1A'>();
        stops |= blockStops << read;
        ends |= (blockStops | block.matching<' ', '\t', '=', ':', '[', ']'>()) << read;
        block.upperCaseInto(upper_.data() + read);
        read += ByteBlock::kSize;
    }
    const auto stop = static_cast<std::size_t>(std::countr_zero(stops));
    // Bit i: byte i is a character of a word.
    std::uint64_t words = ~ends & ((std::uint64_t {1} << stop) - 1);
    std::size_t count = 0;
    while (words != 0) {
        const int start = std::countr_zero(words);
        const int end = start + std::countr_one(words >> start);
        tokens_[count++] = std::string_view(upper_.data() + start, static_cast<std::size_t>(end - start));
        // A comment, or a line of more words than a data line may have, is split no further.
        if ((count == 1 && tokens_[0] == grammar::kComment) || count == tokens_.size()) break;
        words &= ~std::uint64_t {0} << end;  // end < stop < 64
    }
    return takeSplitLine(ahead, stop, limit, count);  // false for a lone CR or 1Ah: the line reader's
}

bool DataFileReader::readWholeLine() {
    const std::string_view ahead = lines_.ahead();
    const char* const line = ahead.data();
    // A line end must come within the line's room, the end counted as one character.
    const std::size_t limit = std::min(ahead.size(), kMaxLineChars);
    char* const upper = upper_.data();
    std::size_t pos = 0;
    std::size_t count = 0;
    for (;;) {
        while (pos < limit && byteClass(line[pos]) == ByteClass::separator) ++pos;
        if (pos == limit || byteClass(line[pos]) == ByteClass::stop) break;
        const std::size_t start = pos;
        for (; pos < limit && byteClass(line[pos]) == ByteClass::word; ++pos)
            upper[pos] = upperCaseChar(line[pos]);
        tokens_[count++] = std::string_view(upper + start, pos - start);
        // A comment, or a line of more words than a data line may have, is split no further.
        if ((count == 1 && tokens_[0] == "REM") || count == tokens_.size()) {
            pos += firstLineStop(ahead.substr(pos), limit - pos);
            break;
        }
    }
    // False for a lone CR, 1Ah, a long line or the chunk's end: the line reader's.
    return takeSplitLine(ahead, pos, limit, count);
}

ErrorCode DataFileReader::readValueLine(const grammar::ValueLineOpening& opening) {
    static_assert(grammar::ValueLineOpening::kBlock == ByteBlock::kSize);
    if (!held_ && opening.usable) {
        // Empty lines as the export writes them, then the line itself.
        std::string_view ahead = lines_.ahead();
        for (; ahead.starts_with("\r\n") && takeSplitLine(ahead, 0, ahead.size(), 0); ahead = lines_.ahead())
            ++lineNumber_;
        const std::size_t limit = std::min(ahead.size(), kMaxLineChars);
        if (ahead.size() >= ByteBlock::kSize &&
            ByteBlock(ahead.data()).matchingUnder(ByteBlock(opening.keep.data()), ByteBlock(opening.text.data())) ==
                kWholeBlock) {
            // The name as typed is the opening's, upper case; the value follows it.
            char* const upper = upper_.data();
            std::memcpy(upper, opening.text.data(), opening.text.size());
            std::size_t end = opening.size;
            for (; end < limit && byteClass(ahead[end]) == ByteClass::word; ++end)
                upper[end] = upperCaseChar(ahead[end]);
            if (end != opening.size && end < limit && ahead[end] == ']') {
                tokens_[0] = std::string_view(upper + 1, opening.nameSize);
                tokens_[1] = std::string_view(upper + opening.size, end - opening.size);
                if (takeSplitLine(ahead, end + 1, limit, 2)) {
                    ++lineNumber_;
                    return err::ok;
                }
            }
        }
    }
    return readDataLine();
}

ErrorCode DataFileReader::readCodeLine() {
    if (!held_) {
        while (skipExportedComment()) {
        }
        // "\t\t\t[", two word characters, "]" and the line end: the two are the line's one word.
        const std::string_view ahead = lines_.ahead();
        constexpr std::size_t kCode = kRowOpen.size(), kEnd = kCode + 3;
        if (ahead.size() > kEnd && ahead.starts_with(kRowOpen) && byteClass(ahead[kCode]) == ByteClass::word &&
            byteClass(ahead[kCode + 1]) == ByteClass::word && ahead[kCode + 2] == ']') {
            upper_[kCode] = upperCaseChar(ahead[kCode]);
            upper_[kCode + 1] = upperCaseChar(ahead[kCode + 1]);
            tokens_[0] = std::string_view(upper_.data() + kCode, 2);
            if (takeSplitLine(ahead, kEnd, std::min(ahead.size(), kMaxLineChars), 1)) {
                ++lineNumber_;
                return err::ok;
            }
        }
    }
    return readDataLine();
}

// Splits the raw line into its words, upper-cased into upper_ at the same places. The bytes
// between the words are not copied, and a comment is split no further than its first word, REM.
void DataFileReader::tokenize() {
    tokenCount_ = 0;
    const char* const raw = raw_.data();
    char* const upper = upper_.data();
    const std::size_t size = rawSize_;
    std::size_t pos = 0;
    while (tokenCount_ < tokens_.size()) {
        while (pos < size && isSeparator(raw[pos])) ++pos;
        if (pos == size) break;
        std::size_t end = pos;
        for (; end < size && !isSeparator(raw[end]); ++end) upper[end] = upperCaseChar(raw[end]);
        tokens_[tokenCount_++] = std::string_view(upper + pos, end - pos);
        if (tokenCount_ == 1 && tokens_[0] == grammar::kComment) break;
        pos = end;
    }
}

bool DataFileReader::readRawLine(std::string& line) {
    if (!readRaw()) return false;
    ++lineNumber_;
    line.assign(raw_.data(), rawSize_);
    return true;
}

ErrorCode DataFileReader::readDataLine() {
    if (held_) {
        held_ = false;
        return err::ok;
    }
    for (;;) {
        // The usual line, whole in the chunk, is split as it is read; a comment as the export
        // writes it is only passed over.
        const std::string_view ahead = lines_.ahead();
        if (ahead.starts_with(grammar::kCommentStart) && skipExportedComment()) continue;
        // A glyph row as the export writes it is read below, as the line last read.
        if (exportedGlyphRow(ahead) == 0 && (splitShortLine() || readWholeLine())) {
            ++lineNumber_;
            if (tokenCount_ == 0 || tokens_[0] == "REM") continue;
            return tokenCount_ > kMaxTokens ? err::invalidInput : err::ok;
        }
        // The line read becomes the raw line of the report; a read at the end of the file
        // leaves the last one there.
        const bool got = readRaw();
        ++lineNumber_;  // every attempt counts, the one at the end too
        if (!got) {
            tokenCount_ = 0;
            return err::noEndOfData;
        }
        if (glyphRow_) return err::ok;  // its word is taken already
        tokenize();
        if (tokenCount_ == 0 || tokens_[0] == grammar::kComment) continue;
        return tokenCount_ > kMaxTokens ? err::invalidInput : err::ok;
    }
}

ErrorCode DataFileReader::readGlyphRows(std::span<std::uint8_t> rows) {
    // Rows in the exported form are read straight from the chunk; only the last of them needs
    // to become the line last read, before any other line is read and when the rows end.
    std::size_t r = 0;
    while (r < rows.size()) {
        if (!held_) {
            // The comment line of the character, as the export writes it, before its rows.
            if (lines_.ahead().starts_with(grammar::kCommentStart) && skipExportedComment()) continue;
            std::size_t taken = 0;
            const char* last = nullptr;
            if (const std::size_t read = readExportedRows(lines_.ahead(), rows.subspan(r), taken, last); read != 0) {
                r += read;
                lineNumber_ = static_cast<std::uint16_t>(lineNumber_ + read);
                lines_.skip(taken);
                takeGlyphRow(last);
                continue;
            }
        }
        // A row in another form, or one across the chunk's end, as any data line.
        if (ErrorCode rc = readGlyphRow(*this, rows[r]); rc != err::ok) return rc;
        if (const std::string_view bits = tokens_[0]; !isBinaryRow(bits)) noteOddRow(r, bits);
        ++r;
    }
    return err::ok;
}

ErrorCode readGlyphRow(DataFileReader& reader, std::uint8_t& row) {
    if (ErrorCode rc = reader.readDataLine(); rc != err::ok) return rc;
    std::string_view bits = reader.token(0);
    if (bits.size() != kGlyphRowChars) return err::fontBits;
    row = bitRowValue(bits);
    return err::ok;
}

}  // namespace kesta
