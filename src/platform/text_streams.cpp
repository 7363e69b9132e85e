// The DOS text stream translation of the output: each LF becomes CR LF, unless
// the text comes with its CR LF line ends already.
// Moving the buffers to and from the file (flushBuffer, flushBytes, fill) is files.cpp's;
// the input is handed out as it is read, and DosLineReader applies the
// input's rules to it.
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

bool TextOutput::writeAsStored(std::string_view text) {
    if (failed_) return false;
    if (text.size() >= kOutputBufferSize / 2) {
        // A large text, such as a block of the export's, goes to the file as it is, without
        // a copy, after what the buffer holds.
        return flushBuffer() && flushBytes(text);
    }
    buffer_.append(text);
    if (buffer_.size() >= kOutputBufferSize) return flushBuffer();
    return true;
}

std::string_view TextInput::nextChunk() {
    if (!fill()) return {};
    pos_ = len_;
    return {buffer_.get(), len_};
}

}  // namespace kesta
