#include "png_file.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "output_file.h"
#include "sheet.h"

namespace kesta::fonts {

namespace {

// Compression for pictures of large single-coloured areas: zlib's run-length
// friendly middle level finds the repeats at a fraction of the default's cost.
constexpr int kCompressionLevel = 3;

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

int bitsPerPixel(std::size_t colours) {
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
}

// Packs one row of palette indices into bytes of `Bits` bits a pixel, the
// leftmost pixel in the high bits; a last byte not filled is padded with 0.
template <int Bits>
void packRowOf(const std::uint8_t* indices, int width, png_byte* out) {
    constexpr int perByte = 8 / Bits;
    int x = 0;
    for (; x + perByte <= width; x += perByte) {
        unsigned byte = 0;
        for (int k = 0; k < perByte; ++k) byte = byte << Bits | indices[x + k];
        *out++ = static_cast<png_byte>(byte);
    }
    if (x < width) {
        unsigned byte = 0;
        for (int k = 0; k < perByte; ++k) byte = byte << Bits | (x + k < width ? indices[x + k] : 0u);
        *out = static_cast<png_byte>(byte);
    }
}

// The same for 2 bits, four pixels at a time: the four index bytes read as
// one little-endian word, each index (0 to 3) moved by one multiplication to
// its place in the top byte of the product. The shifted copies land on
// disjoint bit pairs, so no carry disturbs that byte.
void packRowOf2(const std::uint8_t* indices, int width, png_byte* out) {
    constexpr std::uint64_t kGather = (std::uint64_t {1} << 30) | (1u << 20) | (1u << 10) | 1u;
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        std::uint32_t four = 0;
        std::memcpy(&four, indices + x, sizeof four);
        if constexpr (std::endian::native == std::endian::big) four = __builtin_bswap32(four);
        *out++ = static_cast<png_byte>((four * kGather) >> 24);
    }
    if (x < width) packRowOf<2>(indices + x, width - x, out);
}

void packRow(const std::uint8_t* indices, int width, int bits, std::vector<png_byte>& row) {
    switch (bits) {
    case 1: packRowOf<1>(indices, width, row.data()); break;
    case 2: packRowOf2(indices, width, row.data()); break;
    case 4: packRowOf<4>(indices, width, row.data()); break;
    default: packRowOf<8>(indices, width, row.data()); break;
    }
}

// What one encoding needs, prepared before libpng may jump back on an error.
struct Encoding {
    const Canvas* canvas;
    std::string* out;
    std::vector<png_byte>* row;
    const std::vector<png_color>* colours;
    int bits;
};

void writePicture(png_structp png, png_infop info, const Encoding& e) {
    const int width = e.canvas->width(), height = e.canvas->height();
    png_set_write_fn(png, e.out, appendBytes, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), e.bits,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, e.colours->data(), static_cast<int>(e.colours->size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, kCompressionLevel);
    png_write_info(png, info);
    const std::uint8_t* pixels = e.canvas->pixels().data();
    for (int y = 0; y < height; ++y) {
        packRow(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width, e.bits, *e.row);
        png_write_row(png, e.row->data());
    }
    png_write_end(png, info);
}

// libpng reports an error by a jump back here: this frame holds nothing to destroy.
bool encode(png_structp png, png_infop info, const Encoding& e) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    writePicture(png, info, e);
    return true;
}

}  // namespace

std::string pngBytes(const Canvas& canvas) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return {};
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    std::vector<png_color> colours;
    for (const Rgb& c : canvas.palette()) colours.push_back(png_color {c.r, c.g, c.b});
    const int bits = bitsPerPixel(colours.size());
    std::vector<png_byte> row(static_cast<std::size_t>((canvas.width() * bits + 7) / 8));
    const bool written = encode(png, info, Encoding {&canvas, &out, &row, &colours, bits});
    png_destroy_write_struct(&png, &info);
    return written ? out : std::string();
}

bool writePng(const std::string& path, const Canvas& canvas, CauseSink& causes) {
    const std::string bytes = pngBytes(canvas);
    return !bytes.empty() && writeOutputFile(path, bytes, {}, causes);
}

}  // namespace kesta::fonts
