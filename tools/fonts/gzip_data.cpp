#include "gzip_data.h"

#include <zlib.h>

#include <array>
#include <climits>
#include <string>

namespace kesta::fonts {

namespace {

bool onlyZeros(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace

bool isGzip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

std::string gunzip(std::span<const std::uint8_t> packed, std::size_t limit, std::vector<std::uint8_t>& out) {
    out.clear();
    if (packed.size() > UINT_MAX) return "is larger than any font file";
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
        if (out.size() + got > limit) {
            reason = "unpacks to more than " + std::to_string(limit >> 20) + " MB, more than any font file";
            break;
        }
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (rc == Z_STREAM_END) {
            // Another member may follow, as gzip writes concatenated files; zero bytes that
            // pad the file to a block (as tape and some tools write it) end it as gzip does.
            if (z.avail_in == 0 || onlyZeros({z.next_in, z.avail_in})) break;
            if (inflateReset(&z) != Z_OK) {
                reason = "is a broken gzip file";
                break;
            }
            continue;
        }
        if (rc != Z_OK) {
            reason = z.avail_in == 0 && rc == Z_BUF_ERROR ? "is a gzip file that ends too early" : "is a broken gzip file";
            break;
        }
    }
    inflateEnd(&z);
    if (!reason.empty()) out.clear();
    return reason;
}

}  // namespace kesta::fonts
