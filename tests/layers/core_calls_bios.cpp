// Code of the lowest layer that calls into a layer above it. Linked against
// the lowest layer's library alone, as a target of that layer is, it does not
// link: the layer above is not among what it links.
#include <cstdint>
#include <vector>

#include "bios/image.h"

int main() {
    const std::vector<std::uint8_t> bytes(1024);
    kesta::BiosImage image;
    return kesta::loadImageBytes(bytes, image) == kesta::err::ok ? 0 : 1;
}
