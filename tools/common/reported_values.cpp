#include "reported_values.h"

#include <unordered_map>

#include "bios/catalogue.h"
#include "datafile/grammar.h"
#include "datafile/values.h"

namespace kesta::tools {

namespace {

// Drops everything but the digits, so 0101-00xx and 010100XX both become 010100XX.
std::string binaryDigits(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c == '0' || c == '1' || c == 'X' || c == 'x') digits.push_back(c == 'x' ? 'X' : c);
    return digits;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The export's text of a binary byte, bits 7..4, '-', bits 3..0 (a binary word: two of them).
bool isBinaryText(std::string_view text) {
    // Nine characters are four bits, a dash and four bits; nineteen are two of these with a blank
    // between. Taking i % 10 lets one test serve both: 4 and 14 are the dashes, 9 the blank.
    if (text.size() != 9 && text.size() != 19) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const std::size_t at = i % 10;
        if (at == 4 ? c != '-' : at == 9 ? c != ' ' : c != '0' && c != '1' && c != 'x') return false;
    }
    return true;
}

}  // namespace

ValueForm formOf(const ReportedValue& v) {
    if (v.section == grammar::kFontSection) return ValueForm::glyph;
    if (v.type == ItemType::STRING || v.section == ItemTypeTable[grammar::kStringRow].typeKeyword)
        return ValueForm::string;
    if (v.type == ItemType::BIN_BYTE || v.type == ItemType::BIN_WORD) return ValueForm::binary;
    // The export's report names no type: its binary texts have their own form.
    if (v.type == ItemType {} && isBinaryText(v.text)) return ValueForm::binary;
    return ValueForm::text;
}

std::string shownText(std::string_view stored) {
    std::string text;
    text.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (!(stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')) text.push_back(stored[i]);
    return text;
}

std::string glyphText(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 9);
    for (std::size_t r = 0; r < bytes.size(); ++r) {
        if (r != 0) text.push_back(' ');
        text += formatBitRow(bytes[r]);
    }
    return text;
}

NamedValue namedValueOf(const ReportedValue& v) {
    NamedValue n {std::string(v.section), std::string(v.entry), std::string(v.name), {}, formOf(v), v.line};
    if (n.form == ValueForm::string)
        n.value = shownText(v.text);
    else if (n.form == ValueForm::glyph && v.text.empty())
        n.value = glyphText(v.bytes);  // the rows as stored: they were typed so
    else
        n.value = v.text;
    return n;
}

std::vector<std::string_view> lineWords(std::string_view line, std::size_t limit) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    const std::size_t size = line.size();
    while (words.size() < limit) {
        while (at < size && grammar::isSeparator(line[at])) ++at;
        if (at == size) break;
        std::size_t end = at;
        while (end < size && !grammar::isSeparator(line[end])) ++end;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

bool sameText(std::string_view a, std::string_view b, ValueForm form) {
    if (form == ValueForm::string) return a == b;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool sameValue(std::string_view a, std::string_view b, ValueForm form) {
    if (form == ValueForm::binary) return binaryDigits(a) == binaryDigits(b);
    return sameText(a, b, form);
}

std::vector<std::string_view> glyphRows(std::string_view value) {
    std::vector<std::string_view> rows;
    // An empty value has no rows, and a single blank at the very end adds none; two blanks
    // together give an empty row between them.
    while (!value.empty()) {
        const std::size_t blank = value.find(' ');
        rows.push_back(value.substr(0, blank));
        if (blank == std::string_view::npos) break;
        value.remove_prefix(blank + 1);
    }
    return rows;
}

std::vector<std::string> valueKeys(const std::vector<NamedValue>& values) {
    std::vector<std::string> keys;
    keys.reserve(values.size());
    std::unordered_map<std::string, int> repeats;
    for (const NamedValue& v : values) {
        std::string key = v.section;
        // The separator keeps entry 1 with name 2X apart from entry 12 with name X.
        key.push_back('\x1f');
        key += v.entry;
        key.push_back('\x1f');
        key += v.name;
        // Counted on the bare key, so three equal names give the key itself, then the key with 1
        // and with 2. Repeats are thus matched between files by their order.
        const int n = repeats[key]++;
        if (n > 0) {
            key.push_back('\x1f');
            key += std::to_string(n);
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace kesta::tools
