// The bodies of the fuzz targets. Each runs the real program (or the real
// parsers) on one input and checks what must hold whatever the input: the
// program ends with one of its error codes, a BIOS binary file is either left
// byte for byte as it was or replaced whole by a marked image with a good
// checksum, and no file other than the ones named on the command line is left
// behind. The libFuzzer front ends (fuzz_main.cpp) and the replay of saved
// inputs in the test suite call the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kesta::fuzz {

// What went wrong, or empty when every check held.
using Finding = std::string;

// The input is a BIOS binary file: exported with -ba, and a successful export
// imported back into the same file with -i.
[[nodiscard]] Finding exportBiosFile(std::span<const std::uint8_t> input);

// The input is a data file, imported with -i into the sample image.
[[nodiscard]] Finding importIntoSample(std::span<const std::uint8_t> input);

// A 2-byte little-endian length L, then L bytes of BIOS binary file (fewer
// when the input ends first), then the data file; imported with -i.
[[nodiscard]] Finding importIntoImage(std::span<const std::uint8_t> input);

// The value parsers and formatters over the input as text and as image bytes,
// and the import's line reader over the input as a data file.
[[nodiscard]] Finding valueParsers(std::span<const std::uint8_t> input);

struct Target {
    std::string_view name;
    Finding (*run)(std::span<const std::uint8_t>);
};

inline constexpr Target kTargets[] = {
    {"fuzz_export", exportBiosFile},
    {"fuzz_import", importIntoSample},
    {"fuzz_import_image", importIntoImage},
    {"fuzz_values", valueParsers},
};

// The sample image that importIntoSample uses; read once from the path that
// the build gives (KESTA_SAMPLE_BIOS), or from $KESTA_SAMPLE_BIOS.
[[nodiscard]] std::span<const std::uint8_t> sampleImage();

}  // namespace kesta::fuzz
