#include "core/line_source.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace kesta {

namespace {

constexpr char kEndOfText = '\x1A';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// From `from` on, which the caller has looked at up to.
std::size_t firstLineStopPast(std::string_view text, std::size_t limit, std::size_t from) {
    std::size_t k = from;
    for (; k < limit && k + ByteBlock::kSize <= text.size(); k += ByteBlock::kSize) {
        std::uint32_t stops = ByteBlock(text.data() + k).matching<'\n', '\r', kEndOfText>();
        if (limit - k < ByteBlock::kSize) stops &= (1u << (limit - k)) - 1;
        if (stops != 0) return k + static_cast<std::size_t>(std::countr_zero(stops));
    }
    for (; k < limit; ++k)
        if (const char c = text[k]; c == '\n' || c == '\r' || c == kEndOfText) return k;
    return limit;
}

std::string_view DosLineReader::firstChunk() {
    // The mark may be split over chunks of a pipe; bytes that only begin like one are text.
    std::size_t matched = 0;
    for (;;) {
        std::string_view chunk = source_.nextChunk();
        if (chunk.empty()) return kByteOrderMark.substr(0, matched);
        while (matched < kByteOrderMark.size() && !chunk.empty() &&
               chunk.front() == kByteOrderMark[matched]) {
            chunk.remove_prefix(1);
            ++matched;
        }
        if (matched == kByteOrderMark.size()) return chunk.empty() ? source_.nextChunk() : chunk;
        if (!chunk.empty()) {
            if (matched == 0) return chunk;
            deferred_ = chunk;
            return kByteOrderMark.substr(0, matched);
        }
    }
}

std::string_view DosLineReader::fetch() {
    if (!started_) {
        started_ = true;
        return firstChunk();
    }
    if (!deferred_.empty()) return std::exchange(deferred_, {});
    return source_.nextChunk();
}

bool DosLineReader::next(Line& line, std::size_t maxChars) {
    if (ended_) return false;
    // The usual case, a whole line inside the chunk with an LF or a CR LF end, is a view into
    // the chunk; anything else is put together in assembled_.
    const std::size_t k = firstLineStop(chunk_, std::min(chunk_.size(), maxChars));
    if (k < chunk_.size() && k < maxChars) {
        const char c = chunk_[k];
        if (c == '\n' || (c == '\r' && k + 1 < chunk_.size() && chunk_[k + 1] == '\n')) {
            line = {chunk_.substr(0, k), true};
            chunk_.remove_prefix(k + (c == '\n' ? 1 : 2));
            return true;
        }
    }
    return assemble(line, maxChars);
}

bool DosLineReader::assemble(Line& line, std::size_t maxChars) {
    assembled_.clear();
    bool lineEnd = false;
    while (!lineEnd && assembled_.size() < maxChars && !ended_) {
        if (chunk_.empty()) {
            chunk_ = fetch();
            if (chunk_.empty()) break;
        }
        const std::size_t run = std::min(chunk_.size(), maxChars - assembled_.size());
        const std::size_t k = firstLineStop(chunk_, run);
        assembled_.append(chunk_.data(), k);
        chunk_.remove_prefix(k);
        if (chunk_.empty() || assembled_.size() == maxChars) continue;
        const char c = chunk_.front();
        chunk_.remove_prefix(1);
        if (c == '\r') {
            // A CR is dropped; one before an LF leaves the LF to end the line, even when
            // the LF comes with the next chunk.
            if (!chunk_.empty() && chunk_.front() == '\n') {
                chunk_.remove_prefix(1);
                lineEnd = true;
            }
            continue;
        }
        if (c == kEndOfText) {
            if (!markEndsText_) {
                assembled_.push_back(c);
                continue;
            }
            ended_ = true;
            break;
        }
        lineEnd = true;  // an LF
    }
    line = {assembled_, lineEnd};
    return lineEnd || !assembled_.empty();
}

bool DosLineReader::readLine(std::string& line, std::size_t maxChars) {
    line.clear();
    Line l;
    if (!next(l, maxChars)) return false;
    line.assign(l.text);
    if (l.lineEnd) line.push_back('\n');
    return true;
}

}  // namespace kesta
