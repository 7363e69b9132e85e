// Where the export writes the data file's text. The sink says which line end
// it stores: a file of the data file's own form takes CR LF, a text in memory
// LF. The export hands it text whose line ends are that one already
// (writeAsStored); write() takes text with LF line ends and makes them the
// sink's.
#pragma once

#include <string>
#include <string_view>

namespace kesta {

class TextSink {
public:
    virtual ~TextSink() = default;
    // Appends text whose line ends are LF; false once anything could not be written.
    [[nodiscard]] virtual bool write(std::string_view text) = 0;
    // The line end that the sink stores for an LF.
    [[nodiscard]] virtual std::string_view lineEnd() const { return "\n"; }
    // Appends text whose line ends are lineEnd() already, as it stands.
    [[nodiscard]] virtual bool writeAsStored(std::string_view text) { return write(text); }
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
