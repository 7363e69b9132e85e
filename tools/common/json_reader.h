// A small JSON reader for the files that the tools take back: the --json
// output of kesta-get and kesta-diff. It reads the whole text into a tree,
// refusing what is not JSON and nesting deeper than a few levels.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kesta::tools {

struct JsonMember;

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool flag = false;
    std::string text;  // a string's bytes (\u00XX as the byte XX), a number as written
    std::vector<JsonValue> items;
    // An object's members in order; a vector of a type completed below, as `items` is, since a
    // std::pair of an incomplete type cannot be named here.
    std::vector<JsonMember> members;

    // The member called `name` of an object, or none.
    [[nodiscard]] const JsonValue* member(std::string_view name) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// False, with `where` the byte offset of the fault, for a text that is not one JSON value.
[[nodiscard]] bool readJson(std::string_view text, JsonValue& out, std::size_t& where);

}  // namespace kesta::tools
