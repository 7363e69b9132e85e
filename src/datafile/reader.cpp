#include "datafile/reader.h"

#include <cstring>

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

// A glyph row as the export writes it, "\t\t\t[" eight binary digits "]" and a line end: the
// most common line of a data file by far, so it is recognised without splitting the line. Its
// only word is the digits, which upper case leaves as they are.
constexpr std::string_view kRowOpen = grammar::kGlyphRowOpen;
constexpr std::size_t kRowTextChars = kRowOpen.size() + kGlyphRowChars + 1;

// The bytes that the row at the start of `ahead` takes with its line end (CR LF or LF), or 0
// when `ahead` does not start with such a row.
inline std::size_t exportedGlyphRow(std::string_view ahead) {
    if (ahead.size() < kRowTextChars + 1 || !ahead.starts_with(kRowOpen) ||
        ahead[kRowTextChars - 1] != ']')
        return 0;
    std::uint64_t digits = 0;
    std::memcpy(&digits, ahead.data() + kRowOpen.size(), sizeof digits);
    // Every byte '0' (30h) or '1' (31h).
    if ((digits | 0x0101010101010101u) != 0x3131313131313131u) return 0;
    if (ahead[kRowTextChars] == '\n') return kRowTextChars + 1;
    if (ahead[kRowTextChars] == '\r' && ahead.size() > kRowTextChars + 1 &&
        ahead[kRowTextChars + 1] == '\n')
        return kRowTextChars + 2;
    return 0;
}

}  // namespace

void DataFileReader::noteOddRow(std::ptrdiff_t row, std::string_view bits) {
    if (oddRows_.line == 0) oddRows_.line = lineNumber_;
    if (row < 0 || static_cast<std::size_t>(row) >= oddRows_.text.size()) return;
    oddRows_.rows |= 1u << row;
    bits.copy(oddRows_.text[static_cast<std::size_t>(row)].data(), kGlyphRowChars);
}

void DataFileReader::takeGlyphRow(const char* row) {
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
    DosLineReader::Line line;
    if (!lines_.next(line, kMaxLineChars)) return false;
    // The line and its end fit in raw_: the reader counts the end among the line's characters.
    std::memcpy(raw_.data(), line.text.data(), line.text.size());
    rawSize_ = line.text.size();
    if (line.lineEnd) raw_[rawSize_++] = '\n';
    return true;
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
    const char* last = nullptr;
    for (std::uint8_t& row : rows) {
        const std::string_view ahead = held_ ? std::string_view {} : lines_.ahead();
        const std::size_t taken = exportedGlyphRow(ahead);
        if (taken == 0) {
            if (last != nullptr) takeGlyphRow(last);
            last = nullptr;
            if (ErrorCode rc = readGlyphRow(*this, row); rc != err::ok) return rc;
            if (const std::string_view bits = tokens_[0]; !isBinaryRow(bits)) noteOddRow(&row - rows.data(), bits);
            continue;
        }
        row = bitRowValue(ahead.substr(kRowOpen.size(), kGlyphRowChars));
        last = ahead.data();
        lines_.skip(taken);
        ++lineNumber_;
    }
    if (last != nullptr) takeGlyphRow(last);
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
