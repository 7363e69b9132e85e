// The export's writer of the data file. It lays the text out in a block of
// its own with the sink's line end (CR LF for a data file, LF for a text in
// memory) and hands each full block to the sink, the rest on flush() and
// finish(). It remembers the first failure: after it nothing more is written,
// and the export asks failed() where a failure must stop it (before each
// progress step and at the end), not after every line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "core/byte_block.h"
#include "core/text_sink.h"

namespace kesta {

// The LF bytes of a text, sixteen bytes at a time.
[[nodiscard]] inline std::uint32_t countLineEnds(std::string_view text) {
    return static_cast<std::uint32_t>(ByteBlock::countOf<'\n'>(text.data(), text.size()));
}

class DataFileWriter {
public:
    // Room that a caller may ask for at once (room()); a block is handed over once it holds
    // kBlockSize bytes.
    static constexpr std::size_t kMaxRoom = 1024;
    static constexpr std::size_t kBlockSize = 64 * 1024;

    // A writer that counts its lines can say on which line the next text begins (for a
    // report of each value's line); counting costs nothing until it is asked for.
    enum class Lines { uncounted, counted };

    explicit DataFileWriter(TextSink& sink, Lines lines = Lines::uncounted)
        : sink_(sink), crLf_(sink.lineEnd() == "\r\n"), counted_(lines == Lines::counted),
          block_(new char[kBlockSize + kMaxRoom]) {}
    DataFileWriter(const DataFileWriter&) = delete;
    DataFileWriter& operator=(const DataFileWriter&) = delete;

    // A text whose line ends are LF.
    void write(std::string_view text) {
        append(text);
        handOver();
    }
    // The pieces of one or more lines, one after another.
    void writeLine(std::initializer_list<std::string_view> pieces) {
        std::size_t total = 0;
        for (std::string_view piece : pieces) total += piece.size();
        if (total <= kMaxRoom / 2) {  // the usual line: laid out at once
            char* const start = room().data();
            char* out = start;
            for (std::string_view piece : pieces) out = copy(piece, out);
            used(static_cast<std::size_t>(out - start));
        } else {
            for (std::string_view piece : pieces) append(piece);
        }
        handOver();
    }

    // Lines laid out in place: room for n bytes (at most kMaxRoom), of which the caller fills
    // the first k and then calls used(k). Their line ends must be lineEnd().
    [[nodiscard]] std::span<char, kMaxRoom> room() {
        if (used_ > kBlockSize) flush();
        return std::span<char, kMaxRoom>(block_.get() + used_, kMaxRoom);
    }
    void used(std::size_t k) {
        used_ += k;
        handOver();
    }
    [[nodiscard]] std::string_view lineEnd() const { return crLf_ ? "\r\n" : "\n"; }

    // Hands what the block holds to the sink.
    void flush() {
        if (counted_) countLines();
        if (!failed_ && used_ != 0 && !sink_.writeAsStored({block_.get(), used_})) failed_ = true;
        used_ = 0;
        countedUpTo_ = 0;
    }
    // The line that the next text begins on (1 = first), for a counting writer.
    [[nodiscard]] std::uint32_t nextLine() {
        countLines();
        return lines_ + 1;
    }
    // The whole text is written: the sink completes it (a file takes its name).
    void finish() {
        flush();
        if (!failed_ && !sink_.finish()) failed_ = true;
    }
    [[nodiscard]] bool failed() const { return failed_; }

private:
    void handOver() {
        if (used_ >= kBlockSize) flush();
    }
    // Counts the line ends that the block holds beyond those counted.
    void countLines() {
        lines_ += countLineEnds({block_.get() + countedUpTo_, used_ - countedUpTo_});
        countedUpTo_ = used_;
    }
    // Copies text into the block, each LF as the sink's line end, handing full blocks over.
    void append(std::string_view text) {
        if (failed_) return;
        // The usual piece, short, fits into the room beyond kBlockSize.
        if (used_ <= kBlockSize && text.size() <= kMaxRoom / 2) {
            used_ = static_cast<std::size_t>(copy(text, block_.get() + used_) - block_.get());
            return;
        }
        while (!text.empty() && !failed_) {
            if (used_ > kBlockSize) flush();
            const std::string_view piece = text.substr(0, kMaxRoom / 2);
            used_ = static_cast<std::size_t>(copy(piece, block_.get() + used_) - block_.get());
            text.remove_prefix(piece.size());
        }
    }
    // Writes text at `out`, each LF as the sink's line end; the byte after it.
    [[nodiscard]] char* copy(std::string_view text, char* out) const {
        if (!crLf_) {
            std::memcpy(out, text.data(), text.size());
            return out + text.size();
        }
        for (char c : text) {
            // A CR, kept only before an LF, and the character.
            const bool lineEnd = c == '\n';
            out[0] = '\r';
            out[lineEnd] = c;
            out += 1 + lineEnd;
        }
        return out;
    }

    TextSink& sink_;
    const bool crLf_;
    const bool counted_;
    std::uint32_t lines_ = 0;        // line ends handed over or counted in the block
    std::size_t countedUpTo_ = 0;    // how much of the block they cover
    std::unique_ptr<char[]> block_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace kesta
