// A small JSON writer for the tools' --json output. Texts from a BIOS or a
// data file may hold any byte: each byte outside printable ASCII is written
// as \u00XX (its Latin-1 character), so the output is always valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesta::tools {

[[nodiscard]] std::string jsonString(std::string_view text);

class JsonWriter {
public:
    JsonWriter& beginObject() { return open('{'); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray() { return open('['); }
    JsonWriter& endArray() { return close(']'); }
    // The name of the next member of the object being written.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(bool flag);
    // A number with `decimals` places after the point (a rate, a clock).
    JsonWriter& decimal(double number, int decimals);
    JsonWriter& null();
    // Starts a new line before the next element, for one element per line.
    JsonWriter& newline();

    [[nodiscard]] const std::string& text() const { return out_; }

private:
    void separate();
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);

    std::string out_;
    std::vector<bool> first_;  // per open object or array: nothing written in it yet
    bool afterKey_ = false;
    bool pendingNewline_ = false;
};

}  // namespace kesta::tools
