// floor_export: the floor of an export. It writes the bytes of a data file from a recipe
// (the text between runs of glyph rows as it stands, and each run's row values), a row's
// whole line from a table of all 256, in 64 KB blocks through the same durable replacement
// as kesta. bench/run makes the recipe from an export and compares the output with it.
//
//   floor_export RECIPE OUT
//
// Recipe: records of a 4-byte little-endian text length, the text, a 4-byte row count and
// one byte per row.

#include <stdint.h>

#include "floor_common.h"

namespace {

// "\t\t\t[", eight digits, "]", CR LF, and a byte of room: 16 bytes a row.
struct RowTable {
    char lines[256][16];
    RowTable() {
        for (int v = 0; v < 256; ++v) {
            memcpy(lines[v], "\t\t\t[", 4);
            for (int bit = 0; bit < 8; ++bit) lines[v][4 + bit] = (v >> (7 - bit)) & 1 ? '1' : '0';
            memcpy(lines[v] + 12, "]\r\n", 4);
        }
    }
};

uint32_t word(const char* p) {
    uint32_t v = 0;
    memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: floor_export RECIPE OUT\n", stderr);
        return 2;
    }
    size_t size = 0;
    const char* recipe = floor_bench::readWhole(argv[1], size);
    const char* const end = recipe + size;
    static const RowTable table;
    constexpr size_t kBlock = 64 * 1024;
    static char block[kBlock + 1024];
    size_t used = 0;
    floor_bench::Replacement out(argv[2]);
    while (recipe < end) {
        uint32_t n = word(recipe);
        recipe += 4;
        while (n != 0) {
            const size_t take = n < kBlock - used ? n : kBlock - used;
            memcpy(block + used, recipe, take);
            used += take;
            recipe += take;
            n -= static_cast<uint32_t>(take);
            if (used == kBlock) {
                out.write(block, used);
                used = 0;
            }
        }
        const uint32_t rows = word(recipe);
        recipe += 4;
        for (uint32_t r = 0; r < rows; ++r) {
            memcpy(block + used, table.lines[static_cast<unsigned char>(recipe[r])], 16);
            used += 15;
            if (used >= kBlock) {
                out.write(block, used);
                used = 0;
            }
        }
        recipe += rows;
    }
    out.write(block, used);
    out.commit();
    return 0;
}
