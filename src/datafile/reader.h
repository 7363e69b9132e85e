// The import's reader of the data file: line by line, skipping empty and
// comment lines, each data line upper-cased and split into its words. It
// keeps the line number and the last line read as it stood, for the report
// of a refused line, and can hold a line to be read again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/error_code.h"
#include "core/line_source.h"
#include "datafile/grammar.h"

namespace kesta {

class DataFileReader {
public:
    static constexpr std::size_t kMaxLineChars = 199;
    static constexpr std::size_t kMaxTokens = 9;

    explicit DataFileReader(ByteSource& source) : lines_(source) {}
    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    // The next line that is neither empty nor a comment: 154 for a line of
    // ten or more words, 161 when the data file ends first.
    [[nodiscard]] ErrorCode readDataLine();
    // The same, for a line where the export writes a value: "\t", the name, "=[", the value,
    // "]" and CR LF, after any empty lines, is recognised by its opening at once; any other
    // line is read as readDataLine() reads it.
    [[nodiscard]] ErrorCode readValueLine(const grammar::ValueLineOpening& opening);
    // The same, for the line of a supplement font's code: as the export writes it, "\t\t\t[",
    // two hexadecimal digits, "]" and its end, after any comments, it is recognised at once.
    [[nodiscard]] ErrorCode readCodeLine();
    // The next line as it stands, for the text of a string; false at the end.
    [[nodiscard]] bool readRawLine(std::string& line);
    // The line just read by readDataLine() is read again by its next call.
    void hold() { held_ = true; }

    // Glyph rows one after another, as readGlyphRow reads each: the same values, codes and
    // lines, taken at once where the rows stand as the export writes them.
    [[nodiscard]] ErrorCode readGlyphRows(std::span<std::uint8_t> rows);

    [[nodiscard]] std::string_view token(std::size_t i) const {
        return i < tokenCount_ ? tokens_[i] : std::string_view {};
    }
    [[nodiscard]] bool hasToken(std::size_t i) const { return i < tokenCount_; }
    // Word i of the last data line in the letter case it was typed in.
    [[nodiscard]] std::string_view typedToken(std::size_t i) const {
        if (!hasToken(i)) return {};
        // The words stand at the same places in the line as typed as in upper_.
        const char* const line = pendingRaw_ != nullptr ? pendingRaw_ : raw_.data();
        const std::string_view word = tokens_[i];
        return {line + (word.data() - upper_.data()), word.size()};
    }
    // From the start of word i to the end of word j (i <= j, both present), as typed.
    [[nodiscard]] std::string_view typedWords(std::size_t i, std::size_t j) const {
        const std::string_view first = typedToken(i), last = typedToken(j);
        return {first.data(), static_cast<std::size_t>(last.data() + last.size() - first.data())};
    }
    // The glyph rows read by readGlyphRows that hold characters other than 0 and 1, as typed:
    // the line of the first (0: none) and each such row by its place. Asking clears them.
    struct OddRows {
        std::uint16_t line = 0;
        std::uint32_t rows = 0;  // bit r: row r is odd
        std::array<std::array<char, 8>, 32> text {};
    };
    [[nodiscard]] const OddRows& oddRows() const { return oddRows_; }
    void clearOddRows() {
        if (oddRows_.line != 0) oddRows_ = {};
    }
    [[nodiscard]] std::size_t tokenCount() const { return tokenCount_; }

    // Lines read so far (16 bits, as the report shows it), the attempt at the end counted too.
    [[nodiscard]] std::uint16_t importLineNumber() const { return lineNumber_; }
    // The last line read, case kept, with its line end.
    [[nodiscard]] std::string_view importRawLine() const {
        keepRawLine();
        return {raw_.data(), rawSize_};
    }

private:
    // The longest line, its end included, that splitShortLine() takes.
    static constexpr std::size_t kShortLineChars = 64;
    // Reads and splits the next line when it stands whole in the chunk with an LF or CR LF
    // end and no other CR or 1Ah, as readRaw() and tokenize() would; false, with nothing
    // read, for any other line.
    [[nodiscard]] bool readWholeLine();
    // Passes over the comment line ahead when it stands whole in the chunk in the export's own
    // form, "REM" and a tab first, counting it and keeping it as the last line read; false,
    // with nothing read, for any other line.
    [[nodiscard]] bool skipExportedComment();
    // As readWholeLine(), for a line whose end comes within its first 64 bytes where the chunk
    // holds them: its bytes looked at 16 at a time, the words found by their bits.
    [[nodiscard]] bool splitShortLine();
    // Takes the line ahead, split into `count` words, whose characters end at `end`, when an LF
    // or CR LF follows within the line's room (`limit`); false, with nothing taken, else.
    [[nodiscard]] bool takeSplitLine(std::string_view ahead, std::size_t end, std::size_t limit,
                                     std::size_t count);
    // Copies the last line read, where it still stands in the chunk, into raw_.
    void keepRawLine() const;
    // Reads the next line into raw_; false at the end of the data file.
    [[nodiscard]] bool readRaw();
    // Makes the exported glyph row at `row` the line last read, as readDataLine() would.
    void takeGlyphRow(const char* row);
    // Keeps row `row` of the rows being read, whose eight characters are not all 0 and 1.
    void noteOddRow(std::size_t row, std::string_view bits);
    void tokenize();

    DosLineReader lines_;
    std::uint16_t lineNumber_ = 0;
    // The last line read, with an LF for its line end; a line read straight from the chunk
    // stays there (pendingRaw_, its characters without the end) until it is asked for.
    mutable std::array<char, kMaxLineChars> raw_ {};
    mutable std::size_t rawSize_ = 0;
    mutable const char* pendingRaw_ = nullptr;
    std::size_t pendingSize_ = 0;
    // The last data line upper-cased at its words' places; only tokens_, which look into it,
    // are meaningful.
    std::array<char, kMaxLineChars> upper_ {};
    // One more than a data line may have, to tell a line of too many words.
    std::array<std::string_view, kMaxTokens + 1> tokens_ {};
    std::size_t tokenCount_ = 0;
    bool glyphRow_ = false;  // raw_ holds a glyph row in the form the export writes
    bool held_ = false;
    OddRows oddRows_ {};
};

// A glyph row: the next data line's first word, eight binary digits. 149 for
// a word of another length.
[[nodiscard]] ErrorCode readGlyphRow(DataFileReader& reader, std::uint8_t& row);
[[nodiscard]] inline ErrorCode readGlyphRows(DataFileReader& reader, std::span<std::uint8_t> rows) {
    return reader.readGlyphRows(rows);
}

}  // namespace kesta
