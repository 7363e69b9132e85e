#include "core/content_kind.h"

#include <algorithm>

namespace kesta {

namespace {

constexpr std::uint8_t kEndOfText = 0x1A;
// Without a byte-order mark, UTF-16 text is told by its characters: at least
// this many, none of them NUL, and three in four of them plain ASCII.
constexpr std::size_t kMinUtf16Characters = 4;

bool plainAscii(std::uint8_t byte) { return byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte < 0x7F); }

// The bytes as UTF-16 characters, little-endian (`high` = 1) or big-endian (0).
bool looksUtf16(std::span<const std::uint8_t> head, std::size_t high) {
    const std::size_t characters = head.size() / 2;
    if (characters < kMinUtf16Characters) return false;
    std::size_t ascii = 0;
    for (std::size_t k = 0; k < characters; ++k) {
        const std::uint8_t hi = head[2 * k + high], lo = head[2 * k + 1 - high];
        if (hi == 0 && lo == 0) return false;
        if (hi == 0 && plainAscii(lo)) ++ascii;
    }
    return ascii * 4 >= characters * 3;
}

}  // namespace

ContentKind contentKindOf(std::span<const std::uint8_t> head) {
    head = head.first(std::min(head.size(), kContentProbeBytes));
    if (head.size() >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
        return ContentKind::utf16Text;
    if (looksUtf16(head, 1) || looksUtf16(head, 0)) return ContentKind::utf16Text;
    for (const std::uint8_t byte : head) {
        if (byte == kEndOfText) break;
        if (byte == 0) return ContentKind::binary;
    }
    return ContentKind::text;
}

}  // namespace kesta
