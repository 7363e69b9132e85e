/*
 * Recognises gzip data and unpacks it in memory through zlib, in pieces of 64 KiB and up to a
 * limit set by the caller. The result is a reason, empty on success; after a failure the output is
 * empty.
 */
#include "gzip_data.h"

#include <zlib.h>

#include <array>
#include <climits>

namespace kesta::fonts {

bool isGzip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

std::string gunzip(std::span<const std::uint8_t> packed, std::size_t limit, std::vector<std::uint8_t>& out) {
    out.clear();
    if (packed.size() > UINT_MAX) return "larger than any font file";
    z_stream z {};
    // 16 + the largest window: a gzip header and trailer around deflated data.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return "cannot be unpacked (no memory)";
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    std::array<std::uint8_t, 64 * 1024> chunk {};
    std::string reason;
    for (;;) {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = chunk.size() - z.avail_out;
        // Tested before the append, so out never grows past the limit; exactly limit bytes still
        // pass.
        if (out.size() + got > limit) {
            reason = "unpacks to more than any font file";
            break;
        }
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (rc == Z_STREAM_END) {
            // Another member may follow, as gzip writes concatenated files.
            if (z.avail_in == 0) break;
            // The reset keeps the input position, so the next member is read from there and
            // appended to the same output.
            if (inflateReset(&z) != Z_OK) {
                reason = "a broken gzip file";
                break;
            }
            continue;
        }
        if (rc != Z_OK) {
            // Z_BUF_ERROR means that inflate could make no progress; with no input left, the data
            // was cut short.
            reason = z.avail_in == 0 && rc == Z_BUF_ERROR ? "a gzip file that ends too early" : "a broken gzip file";
            break;
        }
    }
    inflateEnd(&z);
    if (!reason.empty()) out.clear();
    return reason;
}

}  // namespace kesta::fonts
