// Unpacking a gzip-compressed file in memory (the console's fonts come as
// .psf.gz), with a bound on what it unpacks to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kesta::fonts {

// Whether the bytes begin as a gzip file does.
[[nodiscard]] bool isGzip(std::span<const std::uint8_t> bytes);

// The unpacked bytes of a gzip file of one or more members, which zero bytes
// after the last may pad; the reason why not, as said of the file ("is a
// broken gzip file", "unpacks to more than 16 MB, ..."), empty on success.
[[nodiscard]] std::string gunzip(std::span<const std::uint8_t> packed, std::size_t limit,
                                 std::vector<std::uint8_t>& out);

}  // namespace kesta::fonts
