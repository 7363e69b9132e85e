// The video-mode parameter entries of a BIOS image or a data file, whole, for the
// companions that show or compare what their timing is.
#pragma once

#include <array>
#include <cstdint>
#include <map>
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

// The parameter entries of a data file gathered from the values the import reports as it reads
// them, from their stored bytes: every value may be given, those of the PARM section are taken.
// At most kMostModeEntries entries are kept, whatever a crafted file holds; entries() gives
// those of all 63 values only.
class ModeCollector {
public:
    static constexpr std::size_t kMostModeEntries = 4096;
    void add(const ReportedValue& v);
    [[nodiscard]] std::vector<ModeEntry> entries() const;

private:
    std::vector<ModeEntry> entries_;
    std::vector<std::size_t> counts_;  // the values of each entry read
    std::size_t current_ = 0;          // the entry of the last value, when entries_ holds it
    std::map<std::string, std::size_t, std::less<>> index_;
};

}  // namespace kesta::tools
