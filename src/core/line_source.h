// The data file's text as the import reads it: bytes in chunks from a file or
// from memory, split into lines by the DOS text rule: a CR LF or an LF ends a
// line, any other CR is dropped, and a byte 1Ah ends the text. A UTF-8
// byte-order mark (EF BB BF) before the text's first byte, as some editors
// save one, is not part of the text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/byte_block.h"

namespace kesta {

// Bytes handed out a chunk at a time. A chunk stays valid until the next call.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next bytes; an empty view once there are no more.
    [[nodiscard]] virtual std::string_view nextChunk() = 0;
    // Whether a byte 1Ah ends the text, as it ends a DOS text file. A text that a program
    // made in memory, such as an export, may hold it as a character of a stored string.
    [[nodiscard]] virtual bool endsAtEndOfTextMark() const { return true; }
};

// The bytes of a text held in memory, such as a data file's, in one chunk; or, given a piece
// size, that many bytes at a time, as a pipe may hand them out.
class StringSource final : public ByteSource {
public:
    enum class EndOfTextMark { endsText, isCharacter };
    explicit StringSource(std::string_view text, EndOfTextMark mark = EndOfTextMark::endsText,
                          std::size_t piece = std::string_view::npos)
        : rest_(text), mark_(mark), piece_(piece == 0 ? 1 : piece) {}
    [[nodiscard]] std::string_view nextChunk() override {
        const std::string_view chunk = rest_.substr(0, piece_);
        rest_.remove_prefix(chunk.size());
        return chunk;
    }
    [[nodiscard]] bool endsAtEndOfTextMark() const override {
        return mark_ == EndOfTextMark::endsText;
    }

private:
    std::string_view rest_;
    EndOfTextMark mark_;
    std::size_t piece_;
};

// The offset of the first LF, CR or 1Ah among the first `limit` bytes of text (limit <=
// text.size()), or `limit`. Sixteen bytes at a time while they last, for the lines of a data
// file are mostly short; a block may reach past the limit where the text goes on, but what
// lies past it is not looked at.
[[nodiscard]] std::size_t firstLineStopPast(std::string_view text, std::size_t limit, std::size_t from);
[[nodiscard]] inline std::size_t firstLineStop(std::string_view text, std::size_t limit) {
    // The usual line ends within its first block.
    if (limit >= ByteBlock::kSize)
        if (const std::uint32_t stops = ByteBlock(text.data()).matching<'\n', '\r', '\x1A'>(); stops != 0)
            return static_cast<std::size_t>(std::countr_zero(stops));
    return firstLineStopPast(text, limit, limit >= ByteBlock::kSize ? ByteBlock::kSize : 0);
}

class DosLineReader {
public:
    // One line: its characters, and whether a line end closed it (a line cut at the length
    // limit, or ended by 1Ah or by the end of the text, has none).
    struct Line {
        std::string_view text;
        bool lineEnd = false;
    };

    explicit DosLineReader(ByteSource& source)
        : source_(source), markEndsText_(source.endsAtEndOfTextMark()) {}
    DosLineReader(const DosLineReader&) = delete;
    DosLineReader& operator=(const DosLineReader&) = delete;

    // The next line of at most maxChars characters, its line end counted as one; false when
    // the text has ended. The line's text stays valid until the next call.
    [[nodiscard]] bool next(Line& line, std::size_t maxChars);

    // The same line as a string, its line end as "\n"; false, leaving `line` empty, at the end.
    [[nodiscard]] bool readLine(std::string& line, std::size_t maxChars);

    // The bytes of the current chunk not read yet, for a reader that recognises a common line
    // shape by itself; skip(n) then takes the n bytes of that line, its line end included.
    [[nodiscard]] std::string_view ahead() const { return ended_ ? std::string_view {} : chunk_; }
    void skip(std::size_t n) { chunk_.remove_prefix(n); }

private:
    [[nodiscard]] bool assemble(Line& line, std::size_t maxChars);
    // The next chunk of the text; the first comes without a byte-order mark.
    [[nodiscard]] std::string_view fetch();
    [[nodiscard]] std::string_view firstChunk();

    ByteSource& source_;
    std::string_view chunk_;
    std::string_view deferred_;  // the source's chunk, handed out after the bytes before it
    bool started_ = false;
    std::string assembled_;  // a line that runs across chunks or holds a lone CR
    bool markEndsText_;
    bool ended_ = false;
};

}  // namespace kesta
