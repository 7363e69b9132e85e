// Where the export writes the data file's text. Line ends arrive as "\n"; a
// sink that stores a DOS text file turns them into CR LF itself.
#pragma once

#include <string>
#include <string_view>

namespace kesta {

class TextSink {
public:
    virtual ~TextSink() = default;
    // Appends text; false once anything could not be written.
    [[nodiscard]] virtual bool write(std::string_view text) = 0;
    // Called once the whole text has been written: a file takes its name only
    // now. False when that fails.
    [[nodiscard]] virtual bool finish() { return true; }
};

// A sink in memory, for tests, fuzzers and companion programs.
class StringSink final : public TextSink {
public:
    [[nodiscard]] bool write(std::string_view text) override {
        text_.append(text);
        return true;
    }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace kesta
