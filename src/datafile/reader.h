// The import's reader of the data file: line by line, skipping empty and
// comment lines, each data line upper-cased and split into its words. It
// keeps the line number and the last line read as it stood, for the report
// of a refused line, and can hold a line to be read again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_code.h"
#include "core/line_source.h"

namespace kesta {

class DataFileReader {
public:
    static constexpr std::size_t kMaxLineChars = 199;
    static constexpr std::size_t kMaxTokens = 9;

    explicit DataFileReader(LineSource& source) : source_(source) {}
    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    // The next line that is neither empty nor a comment: 154 for a line of
    // ten or more words, 161 when the data file ends first.
    [[nodiscard]] ErrorCode next();
    // The next line as it stands, for the text of a string; false at the end.
    [[nodiscard]] bool nextRaw(std::string& line);
    // The line just read by next() is read again by the next call.
    void hold() { held_ = true; }

    [[nodiscard]] std::string_view token(std::size_t i) const {
        return i < tokens_.size() ? tokens_[i] : std::string_view {};
    }
    [[nodiscard]] bool hasToken(std::size_t i) const { return i < tokens_.size(); }
    [[nodiscard]] std::size_t tokenCount() const { return tokens_.size(); }

    // Lines read so far (16 bits, as the report shows it), the attempt at the end counted too.
    [[nodiscard]] std::uint16_t lineNumber() const { return lineNumber_; }
    // The last line read, case kept, with its line end.
    [[nodiscard]] const std::string& rawLine() const { return rawLine_; }

private:
    void tokenize();

    LineSource& source_;
    std::uint16_t lineNumber_ = 0;
    std::string rawLine_;
    // The last data line upper-cased at its words' places; only tokens_, which look into it,
    // are meaningful.
    std::string upper_;
    std::vector<std::string_view> tokens_;
    bool held_ = false;
};

// A glyph row: the next data line's first word, eight binary digits. 149 for
// a word of another length.
[[nodiscard]] ErrorCode readGlyphRow(DataFileReader& reader, std::uint8_t& row);

}  // namespace kesta
