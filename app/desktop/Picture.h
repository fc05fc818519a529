#pragma once
// Writes a picture of the window to a file: PNG when the name ends in ".png" (any case), BMP
// otherwise. Kept apart from the window so it is checked without one.
#include <cstdint>
#include <string>
#include <vector>

namespace dl::desktop {

// `rgb`: width x height pixels, three bytes each, rows from the top. False with the reason in
// `error` when the file cannot be written or the picture is empty.
bool WritePicture(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& rgb, std::string& error);

} // namespace dl::desktop
