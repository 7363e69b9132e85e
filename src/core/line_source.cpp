#include "core/line_source.h"

#include <algorithm>
#include <cstring>

namespace kesta {

bool takeDosLine(std::string_view& input, std::string& line, std::size_t maxChars, bool& ended) {
    while (line.size() < maxChars) {
        if (ended) return true;
        if (input.empty()) return false;
        // Take the characters before the first LF, CR or 1Ah, whichever comes first.
        std::size_t run = std::min(input.size(), maxChars - line.size());
        for (const char stop : {'\n', '\r', '\x1A'})
            if (const void* at = std::memchr(input.data(), stop, run); at != nullptr)
                run = static_cast<std::size_t>(static_cast<const char*>(at) - input.data());
        line.append(input.data(), run);
        input.remove_prefix(run);
        if (input.empty() || line.size() == maxChars) continue;
        const char c = input.front();
        input.remove_prefix(1);
        if (c == '\r') {
            // The usual DOS line end, CR LF, ends the line; any other CR is dropped. A CR at
            // the end of the input is dropped too, and an LF that continues it ends the line.
            if (input.empty() || input.front() != '\n') continue;
            input.remove_prefix(1);
            line.push_back('\n');
            return true;
        }
        if (c == '\x1A') {  // DOS end-of-file mark
            ended = true;
            return true;
        }
        line.push_back('\n');
        return true;
    }
    return true;
}

bool StringLineSource::readLine(std::string& line, std::size_t maxChars) {
    line.clear();
    (void)takeDosLine(rest_, line, maxChars, ended_);
    return !line.empty();
}

}  // namespace kesta
