/*
 * Writes packed 8-bit RGB pixels, top row first, as PNG or BMP depending on the file name, using a
 * copy of stb_image_write compiled privately into this source.
 */
#include "app/desktop/Picture.h"

#include <algorithm>
#include <cctype>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace dl::desktop {

namespace {

// Ignores case, so "A.PNG" counts too; any other ending means BMP.
bool EndsWithPng(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".png";
}

} // namespace

// `error` is set only when the result is false.
bool WritePicture(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& rgb, std::string& error) {
    // The sizes are widened before multiplying so that a large picture can't overflow int. A
    // longer buffer is accepted and its tail ignored.
    if (width <= 0 || height <= 0 ||
        rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        error = "the picture is empty";
        return false;
    }
    const int ok = EndsWithPng(path)
                       ? stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3)
                       : stbi_write_bmp(path.c_str(), width, height, 3, rgb.data());
    if (!ok) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

} // namespace dl::desktop
