#include "setting_lists.h"

#include "json_reader.h"

namespace kesta::tools {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A member of another kind, such as a number, counts as missing. The pointer leads into the tree,
// which must outlive its use.
const std::string* textMember(const JsonValue& object, std::string_view name) {
    const JsonValue* v = object.member(name);
    return v != nullptr && v->kind == JsonValue::Kind::string ? &v->text : nullptr;
}

// kesta-diff gives a string's text with its lines joined by LF; a setting writes each
// stored line end as \n.
std::string textValue(const std::string& text) {
    std::string stored;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // a LF b becomes a CR LF b; an LF that already follows a CR is left alone, so no CR is
        // doubled. The i == 0 test keeps the look back inside the text.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) stored += '\r';
        stored += text[i];
    }
    return escapeText(stored);
}

bool readJsonList(std::string_view text, std::vector<SettingEdit>& out, std::string& problem) {
    JsonValue root;
    std::size_t where = 0;
    if (!readJson(text, root, where)) {
        problem = "not JSON at byte " + std::to_string(where);
        return false;
    }
    // kesta-get --json: an array of settings.
    if (root.kind == JsonValue::Kind::array) {
        for (const JsonValue& item : root.items) {
            const std::string* setting = textMember(item, "setting");
            const std::string* value = textMember(item, "value");
            if (setting == nullptr || value == nullptr) {
                problem = "an element without \"setting\" and \"value\"";
                return false;
            }
            out.push_back({*setting, *value, true});
        }
        return true;
    }
    // kesta-diff --json: the differences, each taken with its new value.
    const JsonValue* differences = root.kind == JsonValue::Kind::object ? root.member("differences") : nullptr;
    if (differences == nullptr || differences->kind != JsonValue::Kind::array) {
        problem = "neither kesta-get's nor kesta-diff's JSON";
        return false;
    }
    for (const JsonValue& d : differences->items) {
        const std::string *section = textMember(d, "section"), *entry = textMember(d, "entry"),
                          *name = textMember(d, "name"), *value = textMember(d, "new");
        if (section == nullptr || entry == nullptr || name == nullptr) {
            problem = "a difference without \"section\", \"entry\" and \"name\"";
            return false;
        }
        if (value == nullptr) continue;  // what only the old file holds
        out.push_back({settingPlace(*section, *entry, *name),
                       *section == "STRING" ? textValue(*value) : *value, true});
    }
    return true;
}

}  // namespace

bool splitSetting(std::string_view arg, SettingEdit& out) {
    return splitSettingLine(arg, out.name, out.value);
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One line of a list: false with `problem` for a line that is not SETTING=VALUE; `edit`
// left without a name for a comment or an empty line. A '#' begins a comment only at the
// line's start, after any blanks; a SETTING that begins with one is written in quotes.
bool readListLine(std::string_view line, std::size_t number, SettingEdit& edit, std::string& problem) {
    edit.name.clear();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view bare = trimmed(line);
    if (bare.empty() || bare.front() == '#') return true;
    // The name may stand indented; the value is taken as it stands, to its line end.
    if (!splitSettingLine(bare.data() == line.data() ? line : line.substr(line.find_first_not_of(" \t")), edit.name,
                          edit.value)) {
        problem = "line " + std::to_string(number) + " is not SETTING=VALUE";
        return false;
    }
    if (edit.name.empty() || edit.name.front() != '"') edit.name = std::string(trimmed(edit.name));
    edit.optional = true;
    return true;
}

}  // namespace

bool readSettingList(std::string_view text, std::vector<SettingEdit>& out, std::string& problem) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (text[first] == '[' || text[first] == '{'))
        return readJsonList(text, out, problem);
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        SettingEdit edit;
        if (!readListLine(line, ++number, edit, problem)) return false;
        if (!edit.name.empty()) out.push_back(std::move(edit));
    }
    return true;
}

SettingListReader::SettingListReader(BinaryFile& file) : file_(file) {}

bool SettingListReader::fill() {
    if (at_ > 0) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    if (ended_) return false;
    const std::size_t have = buffer_.size();
    buffer_.resize(have + kPiece);
    const std::size_t got = file_.readAt(offset_, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer_.data() + have), kPiece));
    offset_ += static_cast<std::int64_t>(got);
    buffer_.resize(have + got);
    if (got == 0) ended_ = true;
    return got != 0;
}

bool SettingListReader::next(SettingEdit& edit, std::string& problem) {
    for (;;) {
        if (json_) {
            if (jsonNext_ == jsonEdits_.size()) return false;
            edit = std::move(jsonEdits_[jsonNext_++]);
            return true;
        }
        std::size_t end = buffer_.find('\n', at_);
        while (end == std::string::npos && !ended_) {
            if (buffer_.size() - at_ > kLongestLine) {
                problem = "line " + std::to_string(number_ + 1) + " is longer than any setting";
                failed_ = true;
                return false;
            }
            const std::size_t from = buffer_.size() - at_;
            fill();
            end = buffer_.find('\n', from);
        }
        if (!started_) {
            started_ = true;
            if (std::string_view(buffer_).substr(at_).starts_with(kByteOrderMark)) at_ += kByteOrderMark.size();
            const std::size_t first = buffer_.find_first_not_of(" \t\r\n", at_);
            if (first != std::string::npos && (buffer_[first] == '[' || buffer_[first] == '{')) {
                // kesta-get's and kesta-diff's JSON are read whole, within the size of a data file.
                while (fill())
                    if (buffer_.size() > static_cast<std::size_t>(kMaxDataFileBytes)) {
                        problem = "a JSON list larger than " + std::to_string(kMaxDataFileBytes >> 20) + " MB";
                        failed_ = true;
                        return false;
                    }
                json_ = true;
                if (!readJsonList(std::string_view(buffer_).substr(at_), jsonEdits_, problem)) {
                    failed_ = true;
                    return false;
                }
                buffer_.clear();
                at_ = 0;
                continue;
            }
            end = buffer_.find('\n', at_);
        }
        if (at_ >= buffer_.size() && ended_) return false;
        const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
        const std::string_view line = std::string_view(buffer_).substr(at_, stop - at_);
        at_ = end == std::string::npos ? buffer_.size() : end + 1;
        if (!readListLine(line, ++number_, edit, problem)) {
            failed_ = true;
            return false;
        }
        if (!edit.name.empty()) return true;
    }
}

}  // namespace kesta::tools

#include "core/messages.h"
#include "platform/platform.h"
#include "tool_files.h"

namespace kesta::tools {

std::string echoedText(std::string_view text) {
    if (text.size() <= kEchoedChars) return std::string(text);
    std::size_t cut = kEchoedStart;
    // Not inside a letter of UTF-8.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " characters)";
}

// No names give an empty text, one gives "; did you mean A?" and three give "; did you mean A, B
// or C?". The leading semicolon lets the result follow directly on a message.
std::string nearestNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "; did you mean " : k + 1 == names.size() ? " or " : ", ") + names[k];
    return names.empty() ? text : text + "?";
}

void reportFileError(Platform& platform, std::string_view program, std::string_view file, ErrorCode code,
                     std::string_view order) {
    std::string text = std::string(program) + ": " + std::string(file) + ": " + messageText(code) +
                       " (kesta's code " + std::to_string(codeNumber(code)) + ")\n";
    const bool notAnImage = code == err::notBiosBinary || code == err::notMovaraBios ||
                            code == err::biosFileRead || code == err::biosFileSize;
    if (!order.empty() && notAnImage &&
        kindOfFile(std::string(file)) == FileKind::data)
        text += std::string(program) + ": " + std::string(file) +
                ": it is a data file, named where the BIOS binary file goes; the order is " + std::string(order) +
                "\n";
    platform.errorWrite(text);
}

}  // namespace kesta::tools
