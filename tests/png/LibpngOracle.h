// libpng as the outside oracle of transparency: images it writes, palette
// images with per-entry alpha among them, and how it reads and composites
// them.
#pragma once

#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "png/PngCodec.h"

// The file libpng writes; `write` sets the header and writes info, rows and
// end on the structures it is given.
std::vector<uint8_t> LibpngWrite(const std::function<void(png_structp, png_infop)>& write);

struct PaletteAlphaImage {
  std::string Name;
  std::vector<uint8_t> File;
  int Width, Height;
  // How the picture must draw it: a mask only when that shows it right.
  TPNGTransparency Kind;
};

// Images whose tRNS a mask cannot show (several see-through entries, many
// alpha levels, partial alpha alone, a see-through colour that an opaque
// entry shares) and one it can.
const std::vector<PaletteAlphaImage>& PaletteAlphaImages();

// libpng's reading as straight 0xAARRGGBB pixels, rows top to bottom.
std::vector<uint32_t> LibpngArgb(const std::vector<uint8_t>& file);

// A straight 0xAARRGGBB pixel over an opaque 0x00RRGGBB background, each
// channel rounded to nearest as libpng composites.
uint32_t CompositeOver(uint32_t argb, uint32_t background);

// The largest difference of the red, green and blue bytes of two colours.
int LargestChannelGap(uint32_t a, uint32_t b);
// 0x00RRGGBB to 0x00BBGGRR and back.
inline uint32_t SwapRedBlue(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
