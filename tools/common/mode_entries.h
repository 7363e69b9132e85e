// The video-mode parameter entries of a BIOS image or a data file, whole, for the
// companions that show or compare what their timing is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bios/catalogue.h"
#include "reported_values.h"

namespace kesta {
struct BiosImage;
struct Directory;
}  // namespace kesta

namespace kesta::tools {

struct ModeEntry {
    std::string entry;  // as the values name it: "standard mode 12", "extended 1"
    std::string label;  // as shown: "mode 12", "mode 5f" (an extended mode of a BIOS), "extended 1"
    bool extended = false;
    std::array<std::uint8_t, kParameterEntryBytes> bytes {};
};

// The entries of a BIOS image's two parameter tables, as its directory locates them.
[[nodiscard]] std::vector<ModeEntry> modeEntries(const BiosImage& image, const Directory& dir);
// The entries whose values a list holds (the PARM section's values of an export or a data file),
// those of all 63 values only.
[[nodiscard]] std::vector<ModeEntry> modeEntries(const std::vector<NamedValue>& values);

}  // namespace kesta::tools
