// floor_import: the floor of an import. It reads a data file in 64 KB chunks and splits it
// into lines with memchr; a glyph row's eight digits become a byte, stored one after another into a copy of the image, which then replaces the BIOS
// binary file through the same durable replacement as kesta. Its bytes are not the import's:
// it is the least work that reads the same lines.
//
//   floor_import DATA BIOS

#include <stdint.h>

#include "floor_common.h"

namespace {

// The value of eight digits '0' or '1', first digit highest: their low bits gathered by one
// multiplication (a little-endian machine).
unsigned rowValue(const char* digits) {
    uint64_t x = 0;
    memcpy(&x, digits, sizeof x);
    return static_cast<unsigned>(((x & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: floor_import DATA BIOS\n", stderr);
        return 2;
    }
    size_t imageSize = 0;
    char* image = floor_bench::readWhole(argv[2], imageSize);
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) floor_bench::die("cannot open", argv[1]);
    constexpr size_t kChunk = 64 * 1024;
    static char chunk[kChunk + 256];
    size_t kept = 0;  // bytes of a line begun in the chunk before
    size_t stored = 0;
    unsigned long lines = 0;
    for (;;) {
        const ssize_t got = read(fd, chunk + kept, kChunk);
        if (got < 0) floor_bench::die("cannot read", argv[1]);
        const size_t size = kept + static_cast<size_t>(got);
        const char* p = chunk;
        const char* const end = chunk + size;
        for (const char* lf; (lf = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr;
             p = lf + 1) {
            ++lines;
            if (lf - p >= 13 && p[3] == '[' && p[12] == ']' && imageSize != 0) {
                image[stored] = static_cast<char>(rowValue(p + 4));
                if (++stored == imageSize) stored = 0;
            }
        }
        kept = static_cast<size_t>(end - p);
        if (got == 0) break;
        if (kept > 256) floor_bench::die("a line longer than 256 bytes", argv[1]);
        memmove(chunk, p, kept);
    }
    close(fd);
    floor_bench::Replacement out(argv[2]);
    out.write(image, imageSize);
    out.commit();
    printf("%lu lines\n", lines);
    return 0;
}
