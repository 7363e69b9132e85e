// The bodies of the fuzz targets. Each runs the program's export and import
// (or its parsers) in memory on one input and checks what must hold whatever
// the input: every run ends with one of the program's error codes, and an
// import either leaves the BIOS binary file's bytes as they were or gives a
// marked image with a good checksum in place of its loaded blocks, the rest
// kept. The libFuzzer front ends (fuzz_main.cpp) and the replay of saved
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

// The input is a BIOS binary file: exported with everything selected, and a
// successful export imported back into the same image.
[[nodiscard]] Finding exportBiosFile(std::span<const std::uint8_t> input);

// The input is a data file, imported into the sample image.
[[nodiscard]] Finding importIntoSample(std::span<const std::uint8_t> input);

// A 2-byte little-endian length L, then L bytes of BIOS binary file (fewer
// when the input ends first), then the data file; imported into the first.
[[nodiscard]] Finding importIntoImage(std::span<const std::uint8_t> input);

// The value parsers and formatters over the input as text and as image bytes,
// and the import's line reader over the input as a data file.
[[nodiscard]] Finding valueParsers(std::span<const std::uint8_t> input);

// kesta-diff (fuzz/tool_targets.cpp): the input split as for importIntoImage; the data file
// compared with itself, and the dry run of it against the image.
[[nodiscard]] Finding diffDryRun(std::span<const std::uint8_t> input);

// kesta-info (fuzz/tool_targets.cpp): the input described as a BIOS binary file and as a data file.
[[nodiscard]] Finding infoOfBoth(std::span<const std::uint8_t> input);

// kesta-fonts (fuzz/font_targets.cpp): the input read as a font file for each font of the
// sample image and laid over it.
[[nodiscard]] Finding fontFiles(std::span<const std::uint8_t> input);

// kesta-set (fuzz/settings_targets.cpp): the input split as for importIntoImage, the rest a
// list of settings applied to the image and read back.
[[nodiscard]] Finding applySettingsList(std::span<const std::uint8_t> input);

// The input's first 64 bytes as a parameter entry (zeros after a short input), decoded,
// checked and explained; the rest as a typed timing for it, whose changes touch only the
// timing registers and, made, leave nothing for a second typing to change; and as a sign-on
// message laid out on the screen.
[[nodiscard]] Finding modeTimings(std::span<const std::uint8_t> input);

struct Target {
    std::string_view name;
    Finding (*run)(std::span<const std::uint8_t>);
};

inline constexpr Target kTargets[] = {
    {"fuzz_export", exportBiosFile},
    {"fuzz_import", importIntoSample},
    {"fuzz_import_image", importIntoImage},
    {"fuzz_values", valueParsers},
    {"fuzz_diff", diffDryRun},
    {"fuzz_info", infoOfBoth},
    {"fuzz_fonts", fontFiles},
    {"fuzz_settings", applySettingsList},
    {"fuzz_timing", modeTimings},
};

// The sample image that importIntoSample uses; read once from the path that
// the build gives (KESTA_SAMPLE_BIOS), or from $KESTA_SAMPLE_BIOS.
[[nodiscard]] std::span<const std::uint8_t> sampleImage();

}  // namespace kesta::fuzz
