// Where the import reads the data file's lines from. Both sources below and
// the data file on disk read the text the same way, as a DOS text stream: a
// CR LF or an LF ends a line (kept as "\n"), any other CR is dropped, and a
// byte 1Ah ends the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kesta {

class LineSource {
public:
    virtual ~LineSource() = default;
    // Reads characters up to and including the next line end, at most
    // maxChars. False, leaving `line` empty, when the text has ended.
    [[nodiscard]] virtual bool readLine(std::string& line, std::size_t maxChars) = 0;
};

// The DOS text rule over a buffer that may end in the middle of a line:
// moves characters from `input` to `line` until the line is complete (true)
// or `input` is used up (false, and more input may continue the line).
// `ended` is set at a byte 1Ah, after which nothing more is read.
[[nodiscard]] bool takeDosLine(std::string_view& input, std::string& line, std::size_t maxChars,
                               bool& ended);

// The lines of a text held in memory, such as a data file's bytes.
class StringLineSource final : public LineSource {
public:
    explicit StringLineSource(std::string_view text) : rest_(text) {}
    [[nodiscard]] bool readLine(std::string& line, std::size_t maxChars) override;

private:
    std::string_view rest_;
    bool ended_ = false;
};

}  // namespace kesta
