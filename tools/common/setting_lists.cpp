#include "setting_lists.h"

#include "json_reader.h"

namespace kesta::tools {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

const std::string* textMember(const JsonValue& object, std::string_view name) {
    const JsonValue* v = object.member(name);
    return v != nullptr && v->kind == JsonValue::Kind::string ? &v->text : nullptr;
}

// kesta-diff gives a string's text with its lines joined by LF; a setting writes each
// stored line end as \n.
std::string textValue(const std::string& text) {
    std::string stored;
    for (std::size_t i = 0; i < text.size(); ++i) {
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
    const std::size_t equals = arg.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    out.name = std::string(arg.substr(0, equals));
    out.value = std::string(arg.substr(equals + 1));
    return true;
}

bool readSettingList(std::string_view text, std::vector<SettingEdit>& out, std::string& problem) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (text[first] == '[' || text[first] == '{'))
        return readJsonList(text, out, problem);
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view bare = trimmed(line);
        if (bare.empty() || bare.front() == '#') continue;
        SettingEdit edit;
        // The name may stand indented; the value is taken as it stands, to its line end.
        if (!splitSetting(line.substr(line.find_first_not_of(" \t")), edit)) {
            problem = "line " + std::to_string(number) + " is not SETTING=VALUE";
            return false;
        }
        edit.name = std::string(trimmed(edit.name));
        edit.optional = true;
        out.push_back(std::move(edit));
    }
    return true;
}

}  // namespace kesta::tools

#include "core/messages.h"
#include "platform/platform.h"
#include "tool_files.h"

namespace kesta::tools {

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
