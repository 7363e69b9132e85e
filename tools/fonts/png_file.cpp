#include "png_file.h"

#include <png.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "sheet.h"

namespace kesta::fonts {

bool writePng(const std::string& path, const Canvas& canvas) {
    const std::string temporary = path + ".part";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.width());
    image.height = static_cast<png_uint_32>(canvas.height());
    image.format = PNG_FORMAT_RGB;
    const bool written =
        png_image_write_to_file(&image, temporary.c_str(), 0, canvas.pixels().data(),
                                static_cast<png_int_32>(canvas.width() * 3), nullptr) != 0;
    png_image_free(&image);
    std::error_code ec;
    if (written) std::filesystem::rename(temporary, path, ec);
    if (!written || ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace kesta::fonts
