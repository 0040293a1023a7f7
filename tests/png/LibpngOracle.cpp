/*
 * Builds reference PNG files with libpng and reads files back through libpng's simplified API as
 * straight ARGB pixels, so tests can compare the project's decoder against it. LibpngWrite owns
 * the libpng write structures and gathers the output bytes in a vector; the caller's function must
 * run the whole write sequence on them. The palette-with-alpha test images are built once, on
 * first use, by Make, then WritePalettePng, then LibpngWrite. CompositeOver and LargestChannelGap
 * work on the low 24 colour bits so decoded pixels can be matched within a tolerance.
 */
#include "LibpngOracle.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// One palette colour together with the alpha it should carry in tRNS.
struct Entry {
  uint8_t R, G, B, A;
};

// A palette image at `depth` from its entries and one index per pixel.
std::vector<uint8_t> WritePalettePng(int width, int height, int depth, const std::vector<Entry>& entries,
                                     int transCount, const std::vector<uint8_t>& indices) {
  // The lambda captures by reference, which holds up because LibpngWrite calls it before
  // returning.
  return LibpngWrite([&](png_structp p, png_infop info) {
    png_set_IHDR(p, info, png_uint_32(width), png_uint_32(height), depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    for (const Entry& e : entries) {
      colours.push_back({e.R, e.G, e.B});
      alphas.push_back(e.A);
    }
    png_set_PLTE(p, info, colours.data(), int(colours.size()));
    // Only the first transCount alphas go into tRNS, and entries past it are opaque by the PNG
    // rules. In the first image, transCount 3 writes 0, 0, 255, so entries 3 and 4 have no stored
    // alpha.
    png_set_tRNS(p, info, alphas.data(), transCount, nullptr);
    png_write_info(p, info);
    png_set_packing(p);  // one index per byte in, `depth` bits per pixel out
    // Each row starts width bytes further on, because the index buffer holds one byte per pixel.
    for (int y = 0; y < height; ++y) png_write_row(p, indices.data() + size_t(y) * size_t(width));
    png_write_end(p, nullptr);
  });
}

// Every entry of `count`, left to right, then the same backwards.
std::vector<uint8_t> TwoRowsOfEveryEntry(int count) {
  std::vector<uint8_t> indices;
  // For count 3 the indices are 0, 1, 2, 2, 1, 0, so row two mirrors row one.
  for (int i = 0; i < count; ++i) indices.push_back(uint8_t(i));
  for (int i = count - 1; i >= 0; --i) indices.push_back(uint8_t(i));
  return indices;
}

PaletteAlphaImage Make(std::string name, int depth, std::vector<Entry> entries, int transCount,
                       TPNGTransparency kind) {
  const int n = int(entries.size());
  // The image is n pixels wide and 2 high, so each row shows every entry exactly once.
  return {std::move(name), WritePalettePng(n, 2, depth, entries, transCount, TwoRowsOfEveryEntry(n)), n, 2, kind};
}

}  // namespace

std::vector<uint8_t> LibpngWrite(const std::function<void(png_structp, png_infop)>& write) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  // Each block libpng emits is appended to out through the io pointer; no flush callback is given.
  png_set_write_fn(
      p, &out,
      [](png_structp pp, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(pp));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  write(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

const std::vector<PaletteAlphaImage>& PaletteAlphaImages() {
  // The list is built once, thread-safely, by the function-local static initialiser.
  static const std::vector<PaletteAlphaImage> images = [] {
    std::vector<PaletteAlphaImage> v;
    v.push_back(Make("tRNS 0 0 255: two see-through entries", 8,
                     {{200, 30, 40, 0}, {20, 90, 220, 0}, {0, 0, 0, 255}, {250, 250, 250, 255}, {60, 160, 70, 255}},
                     3, ptAlphaChannel));
    // As colour quantisers write them: see-through entries first, the tRNS
    // ending at the last one below 255, and black both clear and opaque.
    std::vector<Entry> levels;
    for (int i = 0; i < 16; ++i) {
      // Entries 0 and 15 are both black, with alpha 0 and 255. With transCount 15, entry 15 takes
      // the opaque default. Entry 1, for example, is (242, 16, 49) at alpha 17.
      const bool black = i == 0 || i == 15;
      levels.push_back({uint8_t(black ? 0 : 255 - i * 13), uint8_t(black ? 0 : i * 16), uint8_t(black ? 0 : 40 + i * 9),
                        uint8_t(i * 17)});
    }
    v.push_back(Make("sixteen alpha levels at 4 bits", 4, levels, 15, ptAlphaChannel));
    v.push_back(Make("tRNS 128 alone", 8, {{180, 20, 20, 128}, {0, 0, 0, 255}, {30, 200, 90, 255}}, 1,
                     ptAlphaChannel));
    v.push_back(Make("tRNS 255 128 255", 2, {{0, 0, 0, 255}, {40, 60, 230, 128}, {240, 240, 20, 255}}, 3,
                     ptAlphaChannel));
    v.push_back(Make("one see-through black beside an opaque black", 8,
                     {{0, 0, 0, 0}, {120, 130, 140, 255}, {0, 0, 0, 255}}, 1, ptAlphaChannel));
    // The only entry at 0 is the last one, and its colour appears nowhere else, so a mask shows it
    // correctly.
    v.push_back(Make("one see-through entry of its own colour", 8,
                     {{10, 20, 30, 255}, {0, 0, 0, 255}, {70, 80, 90, 255}, {250, 0, 250, 0}}, 4, ptColorKey));
    return v;
  }();
  return images;
}

std::vector<uint32_t> LibpngArgb(const std::vector<uint8_t>& file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) throw std::runtime_error(image.message);
  // RGBA is requested only after the header is read, so libpng expands palette indices and tRNS
  // into straight alpha.
  image.format = PNG_FORMAT_RGBA;
  // The buffer holds width × height × 4 bytes. A row stride of 0 in the finish call means rows are
  // packed tightly.
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) throw std::runtime_error(image.message);
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    out.push_back((uint32_t(rgba[i + 3]) << 24) | (uint32_t(rgba[i]) << 16) | (uint32_t(rgba[i + 1]) << 8) |
                  rgba[i + 2]);
  return out;
}

uint32_t CompositeOver(uint32_t argb, uint32_t background) {
  const unsigned a = argb >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned s = (argb >> shift) & 0xFF, d = (background >> shift) & 0xFF;
    // Rounds to nearest. For a = 128, s = 255 and d = 0, (32640 + 127) / 255 gives 128. The alpha
    // byte of the result stays 0.
    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

int LargestChannelGap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    // Alpha is outside the shifts, so only red, green and blue are compared.
    gap = std::max(gap, d < 0 ? -d : d);
  }
  return gap;
}
