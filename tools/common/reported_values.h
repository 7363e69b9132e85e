// The values of a data file or a BIOS image by name, as the export and the import report them
// (datafile/value_report.h), kept as text so that two of them can be compared: every value
// line, string and glyph as (section, entry, name, value), in the data file's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/value_report.h"

namespace kesta::tools {

// How a value's text is compared: as written (letter case aside), as binary digits
// (separators do not count), as glyph rows, or as a stored text (case kept).
enum class ValueForm : std::uint8_t { text, binary, glyph, string };

struct NamedValue {
    std::string section;  // the heading keyword: HEX_BYTE, XMODE, PARM, FONT; STRING for texts
    std::string entry;    // "1", "2" ...; "standard mode 3", "extended 1"; a font's keyword
    std::string name;     // USER_OPTION_1, SR07, CR00, 41h
    std::string value;    // as the export writes it; a text's lines joined by "\n"
    ValueForm form = ValueForm::text;
    std::uint32_t line = 0;  // where it stands in its data file
};

// How a reported value is compared.
[[nodiscard]] ValueForm formOf(const ReportedValue& v);
// A stored text as the values show it, in kesta-get's form: each CR LF as "\n", the last one too.
[[nodiscard]] std::string shownText(std::string_view stored);
// The glyph rows of `bytes`, eight bits each, joined by single blanks.
[[nodiscard]] std::string glyphText(std::span<const std::uint8_t> bytes);
// A reported value as the export writes it (its text), by name.
[[nodiscard]] NamedValue namedValueOf(const ReportedValue& v);

// Keeps every value reported to it, at most `limit` of them: past that it keeps none and says
// so, for a crafted file of millions of values is not to take the memory of millions.
class ValueList final : public ValueObserver {
public:
    explicit ValueList(std::vector<NamedValue>& out, std::size_t limit = SIZE_MAX) : out_(out), limit_(limit) {}
    void value(const ReportedValue& v) override {
        if (out_.size() < limit_) out_.push_back(namedValueOf(v));
        else overflowed_ = true;
    }
    [[nodiscard]] bool overflowed() const { return overflowed_; }

private:
    std::vector<NamedValue>& out_;
    std::size_t limit_;
    bool overflowed_ = false;
};

// The words of a line as the data file's reader splits them, letter case kept; at most
// `limit` of them.
[[nodiscard]] std::vector<std::string_view> lineWords(std::string_view line, std::size_t limit);

// The same text, letter case aside (a stored text's case counts).
[[nodiscard]] bool sameText(std::string_view a, std::string_view b, ValueForm form);

// The same value under another spelling: equal once upper-cased, binary
// texts once their separators are dropped.
[[nodiscard]] bool sameValue(std::string_view a, std::string_view b, ValueForm form);

// The rows of a glyph's value, one word each.
[[nodiscard]] std::vector<std::string_view> glyphRows(std::string_view value);

// The key by which values of two files are matched: section, entry, name,
// and a running number for a name that repeats within its entry.
[[nodiscard]] std::vector<std::string> valueKeys(const std::vector<NamedValue>& values);

}  // namespace kesta::tools
