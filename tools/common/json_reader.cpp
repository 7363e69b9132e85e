/*
 * Parses one JSON text into a tree of JsonValue by recursive descent. A single position moves
 * forward through the text and is never set back; the first character of a value picks the method
 * that reads it. The first syntax error ends the whole read, and the position reached is handed
 * back to the caller. Numbers are kept as text.
 */
#include "json_reader.h"

namespace kesta::tools {

namespace {

// The outermost value has depth 0, so a value inside 17 nested arrays is refused, which bounds the
// recursion.
constexpr int kDeepest = 16;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool document(JsonValue& out) {
        if (!value(out, 0)) return false;
        // Only blanks may follow the value; a second value leaves the position short of the end
        // and fails.
        skipBlanks();
        return at_ == text_.size();
    }
    [[nodiscard]] std::size_t where() const { return at_; }

private:
    void skipBlanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // The word need not end here: in truex the x is left over and fails at the next step.
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    bool value(JsonValue& out, int depth) {
        if (depth > kDeepest) return false;
        skipBlanks();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.kind = JsonValue::Kind::string;
            return string(out.text);
        }
        if (word("true")) {
            out.kind = JsonValue::Kind::boolean;
            out.flag = true;
            return true;
        }
        if (word("false")) {
            out.kind = JsonValue::Kind::boolean;
            return true;
        }
        // Leaves out as constructed; each caller passes a fresh JsonValue.
        if (word("null")) return true;
        return number(out);
    }

    bool object(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::object;
        ++at_;
        if (take('}')) return true;
        do {
            skipBlanks();
            std::string name;
            // string() steps over its first character without looking at it, so the quote is
            // checked here first. A name is needed after each comma, so a trailing comma fails.
            if (at_ >= text_.size() || text_[at_] != '"' || !string(name) || !take(':')) return false;
            JsonValue member;
            if (!value(member, depth + 1)) return false;
            out.members.push_back(JsonMember {std::move(name), std::move(member)});
        } while (take(','));
        return take('}');
    }

    bool array(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::array;
        ++at_;
        if (take(']')) return true;
        do {
            JsonValue item;
            if (!value(item, depth + 1)) return false;
            out.items.push_back(std::move(item));
        } while (take(','));
        return take(']');
    }

    bool number(JsonValue& out) {
        const std::size_t start = at_;
        while (at_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos)
            ++at_;
        if (at_ == start) return false;
        out.kind = JsonValue::Kind::number;
        out.text = text_.substr(start, at_ - start);
        return true;
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A code point as UTF-8; the ones below 100h as the byte itself, as the tools write bytes.
    static void append(std::string& out, unsigned code) {
        if (code < 0x100) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            // 20ACh becomes E2h 82h ACh: the top 4 bits, then two groups of 6.
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool string(std::string& out) {
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            // Without the cast, bytes from 80h up would be negative where char is signed and be
            // refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char e = text_[at_++];
            switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                // Checked once for all four digits, so the loop can index without its own test.
                if (at_ + 4 > text_.size()) return false;
                unsigned code = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = hexValue(text_[at_++]);
                    if (h < 0) return false;
                    code = code * 16 + static_cast<unsigned>(h);
                }
                append(out, code);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

// Repeated names are all kept in members, and the first one wins here. The pointer goes into this
// value, so it is good only while members is unchanged.
const JsonValue* JsonValue::member(std::string_view name) const {
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

// Starts from an empty out on each call, but after a failure out may hold the part read so far.
// The position in where is then the offset at which reading stopped; on success it is the text's
// length.
bool readJson(std::string_view text, JsonValue& out, std::size_t& where) {
    Reader reader(text);
    out = JsonValue {};
    const bool ok = reader.document(out);
    where = reader.where();
    return ok;
}

}  // namespace kesta::tools
