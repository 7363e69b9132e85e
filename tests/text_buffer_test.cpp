// The data file streams across their 64 KB buffers: a line end, a CR LF pair or a long line
// that straddles a refill or a flush must come out as if there were no buffer at all.
#include <gtest/gtest.h>

#include "core/line_source.h"
#include "platform/platform.h"
#include "support/files.h"

namespace kesta {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr std::size_t kBuffer = 64 * 1024;

std::string crLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

TEST(TextOutputBuffer, LineEndsAroundEveryFlushBecomeCrLf) {
    // Pieces of every length from 1 to 300 characters, an LF ending most of them, written
    // one by one and as one large text, put an LF at and beside each flush point.
    std::string text;
    for (std::size_t n = 1; text.size() < 3 * kBuffer; n = n % 300 + 1)
        text += std::string(n, static_cast<char>('a' + n % 26)) + (n % 7 == 0 ? "" : "\n");
    for (bool onePiece : {false, true}) {
        TempDir dir;
        const std::string path = dir.file("DATA.TXT");
        std::unique_ptr<TextOutput> out;
        ASSERT_EQ(TextOutput::open(path, "", out, test::causes()), TextOutput::OpenResult::ok);
        if (onePiece) {
            ASSERT_TRUE(out->write(text));
        } else {
            for (std::size_t at = 0, n = 1; at < text.size(); at += n, n = n % 13 + 1)
                ASSERT_TRUE(out->write(std::string_view(text).substr(at, n)));
        }
        ASSERT_TRUE(out->commit());
        out.reset();
        EXPECT_EQ(readFile(path), crLf(text)) << (onePiece ? "one piece" : "small pieces");
    }
}

TEST(TextInputBuffer, LinesSplitAcrossARefillReadWhole) {
    TempDir dir;
    const std::string path = dir.file("IN.TXT");
    // The CR LF pair of line 1 straddles the first refill; line 2 runs across the second.
    const std::string first(kBuffer - 1, 'a');
    const std::string across(150, 'b');
    const std::string longLine(250, 'c');
    writeFile(path, first + "\r\n" + std::string(kBuffer - 100, 'z') + "\n" + across + "\n" + longLine +
                        "\r\nend\x1A" + "after\n");
    auto in = TextInput::open(path, test::causes());
    ASSERT_TRUE(in);
    DosLineReader reader(*in);
    std::string line;
    std::vector<std::string> lines;
    while (reader.readLine(line, kBuffer + 200)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], first + "\n");
    EXPECT_EQ(lines[1], std::string(kBuffer - 100, 'z') + "\n");
    EXPECT_EQ(lines[2], across + "\n");
    EXPECT_EQ(lines[3], longLine + "\n");
    EXPECT_EQ(lines[4], "end");
    // The end-of-file mark stays final although bytes follow it in the buffer.
    EXPECT_FALSE(reader.readLine(line, 199));
}

TEST(TextInputBuffer, ALongLineSplitsAtTheLimitOnEitherSideOfARefill) {
    TempDir dir;
    const std::string path = dir.file("IN.TXT");
    const std::string text(kBuffer + 1000, 'x');
    writeFile(path, text + "\n");
    auto in = TextInput::open(path, test::causes());
    ASSERT_TRUE(in);
    DosLineReader reader(*in);
    std::string line;
    std::size_t total = 0;
    std::size_t pieces = 0;
    while (reader.readLine(line, 199)) {
        total += line.size();
        ++pieces;
        if (line.back() != '\n') {
            EXPECT_EQ(line.size(), 199u);
        }
    }
    EXPECT_EQ(total, text.size() + 1);
    EXPECT_EQ(pieces, (text.size() + 198) / 199 + ((text.size() % 199) == 0 ? 1 : 0));
}

// Hands out the given chunks one by one, as a pipe may.
class Chunks final : public ByteSource {
public:
    explicit Chunks(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
    std::string_view nextChunk() override {
        return next_ < chunks_.size() ? std::string_view(chunks_[next_++]) : std::string_view {};
    }

private:
    std::vector<std::string> chunks_;
    std::size_t next_ = 0;
};

TEST(TextInputBuffer, AByteOrderMarkBeforeTheFirstByteIsNoPartOfTheText) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    } cases[] = {
        {"a mark", {mark + "REM\r\nX\n"}, {"REM\n", "X\n"}},
        {"a mark in pieces", {"\xEF", "\xBB", "\xBF" "RE", "M\n"}, {"REM\n"}},
        {"a mark alone", {mark}, {}},
        {"a mark and then the text", {mark, "REM\n"}, {"REM\n"}},
        {"two marks", {mark + mark + "\n"}, {mark + "\n"}},
        {"a mark on the second line", {"\n" + mark + "REM\n"}, {"\n", mark + "REM\n"}},
        {"the start of a mark", {"\xEF\xBB" "A\n"}, {"\xEF\xBB" "A\n"}},
        {"the start of a mark in pieces", {"\xEF", "\xBB", "A\n"}, {"\xEF\xBB" "A\n"}},
        {"the start of a mark at the end", {"\xEF\xBB"}, {"\xEF\xBB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chunks source(c.chunks);
        DosLineReader reader(source);
        std::vector<std::string> lines;
        for (std::string line; reader.readLine(line, 199);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace kesta
