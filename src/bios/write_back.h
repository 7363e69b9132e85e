#pragma once

#include "driver/errors.h"

namespace kesta {

struct Context;
struct BiosImage;

void markConfigured(BiosImage& image);
void fixChecksum(BiosImage& image);
// Marks the image, repairs its checksum and replaces the BIOS binary file's
// contents with it.
[[nodiscard]] ErrorCode writeBackImage(Context& ctx);

}  // namespace kesta
