#include "datafile/reader.h"

#include <array>
#include <utility>

#include "datafile/values.h"

namespace kesta {

namespace {

constexpr std::string_view kSeparators = " \t=:[]\n";
constexpr std::size_t kGlyphRowChars = 8;

// One entry per byte value, so that splitting a line looks each character up once.
constexpr std::array<bool, 256> kIsSeparator = [] {
    std::array<bool, 256> table {};
    for (char c : kSeparators) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool isSeparator(char c) { return kIsSeparator[static_cast<unsigned char>(c)]; }

constexpr std::array<char, 256> kUpperCaseTable = [] {
    std::array<char, 256> table {};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<char>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
    return table;
}();

char upperCaseChar(char c) { return kUpperCaseTable[static_cast<unsigned char>(c)]; }

}  // namespace

// Splits the raw line into its words, upper-cased into upper_ at the same places. The bytes
// between the words are not copied, and a comment is split no further than its first word, REM.
void DataFileReader::tokenize() {
    tokens_.clear();
    upper_.resize(rawLine_.size());
    // Plain pointers: a store through a char may alias anything, the strings' own fields too.
    const char* const raw = rawLine_.data();
    char* const upper = upper_.data();
    const std::size_t size = rawLine_.size();
    std::size_t pos = 0;
    while (tokens_.size() <= kMaxTokens) {
        while (pos < size && isSeparator(raw[pos])) ++pos;
        if (pos == size) break;
        std::size_t end = pos;
        for (; end < size && !isSeparator(raw[end]); ++end) upper[end] = upperCaseChar(raw[end]);
        tokens_.emplace_back(upper + pos, end - pos);
        if (tokens_.size() == 1 && tokens_[0] == "REM") break;
        pos = end;
    }
}

bool DataFileReader::nextRaw(std::string& line) {
    if (!source_.readLine(line, kMaxLineChars)) return false;
    ++lineNumber_;
    rawLine_ = line;
    return true;
}

ErrorCode DataFileReader::next() {
    if (held_) {
        held_ = false;
        return err::ok;
    }
    for (;;) {
        bool got = source_.readLine(upper_, kMaxLineChars);
        ++lineNumber_;  // every attempt counts, the one at the end too
        if (!got) {
            tokens_.clear();
            return err::noEndOfData;
        }
        // The line read becomes the raw line of the report; a read at the end of the file
        // leaves the last one there.
        std::swap(rawLine_, upper_);
        tokenize();
        if (tokens_.empty() || tokens_[0] == "REM") continue;
        return tokens_.size() > kMaxTokens ? err::invalidInput : err::ok;
    }
}

ErrorCode readGlyphRow(DataFileReader& reader, std::uint8_t& row) {
    if (ErrorCode rc = reader.next(); rc != err::ok) return rc;
    std::string_view bits = reader.token(0);
    if (bits.size() != kGlyphRowChars) return err::fontBits;
    row = static_cast<std::uint8_t>(bitTextValue(bits));
    return err::ok;
}

}  // namespace kesta
