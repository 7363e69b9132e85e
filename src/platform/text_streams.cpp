// The DOS text stream translations, the same on every system: the output
// turns each LF into CR LF, the input drops CR and ends the file at 1Ah. Only
// moving the buffers to and from the file (flushBuffer, fill) is the system's;
// the input's rule is the one that every line source shares (takeDosLine).
#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace kesta {

namespace {
constexpr std::size_t kOutputBufferSize = TextOutput::kBufferSize;
}  // namespace

bool TextOutput::write(std::string_view text) {
    if (failed_) return false;
    while (!text.empty()) {
        if (kOutputBufferSize - buffer_.size() < 2 && !flushBuffer()) return false;
        // Every character takes at most two bytes, an LF becoming CR LF: take as much of the
        // text as surely fits, copy it run by run between the LFs, then drop the unused room.
        const std::size_t take = std::min(text.size(), (kOutputBufferSize - buffer_.size()) / 2);
        const std::size_t used = buffer_.size();
        buffer_.resize(used + 2 * take);
        char* out = buffer_.data() + used;
        const char* in = text.data();
        const char* const end = in + take;
        while (in != end) {
            const auto* lf = static_cast<const char*>(std::memchr(in, '\n', static_cast<std::size_t>(end - in)));
            const char* const stop = lf != nullptr ? lf : end;
            std::memcpy(out, in, static_cast<std::size_t>(stop - in));
            out += stop - in;
            in = stop;
            if (lf != nullptr) {
                *out++ = '\r';
                *out++ = '\n';
                ++in;
            }
        }
        buffer_.resize(static_cast<std::size_t>(out - buffer_.data()));
        text.remove_prefix(take);
    }
    if (buffer_.size() >= kOutputBufferSize) return flushBuffer();
    return true;
}

bool TextInput::readLine(std::string& line, std::size_t maxChars) {
    line.clear();
    for (;;) {
        std::string_view rest(buffer_.data() + pos_, len_ - pos_);
        const bool complete = takeDosLine(rest, line, maxChars, ended_);
        pos_ = len_ - rest.size();
        if (complete || !fill()) break;
    }
    return !line.empty();
}

}  // namespace kesta
