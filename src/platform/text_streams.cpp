// The DOS text stream translations: the output turns each LF into CR LF, the
// input drops CR and ends the file at 1Ah. Moving the buffers to and from the
// file (flushBuffer, fill) is files.cpp's.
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
    while (line.size() < maxChars) {
        if (ended_ || (pos_ == len_ && !fill())) break;
        // Take the characters before the first LF, CR or 1Ah, whichever comes first.
        const char* const start = buffer_.data() + pos_;
        std::size_t run = std::min(len_ - pos_, maxChars - line.size());
        for (const char stop : {'\n', '\r', '\x1A'})
            if (const void* at = std::memchr(start, stop, run); at != nullptr)
                run = static_cast<std::size_t>(static_cast<const char*>(at) - start);
        line.append(start, run);
        pos_ += run;
        if (pos_ == len_ || line.size() == maxChars) continue;
        const char c = buffer_[pos_++];
        if (c == '\r') {
            // The usual DOS line end, CR LF, ends the line at once.
            if (pos_ == len_ || buffer_[pos_] != '\n') continue;
            ++pos_;
            line.push_back('\n');
            break;
        }
        if (c == '\x1A') {  // DOS end-of-file mark
            ended_ = true;
            break;
        }
        line.push_back('\n');
        break;
    }
    return !line.empty();
}

}  // namespace kesta
