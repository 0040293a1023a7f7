/*
 * Holds a PNG as a list of chunk objects that share the gamma curves, and reads, writes, copies
 * and edits its pixels. Loading checks the signature, makes each chunk from the name registry and
 * lets it read itself in file order, so each chunk sees the header and curves set by the ones
 * before it. Any failure leaves the list empty. The pixels live in the header's bottom-up DIB
 * buffer: RowPointer maps a PNG row onto it, and GetPixel, SetPixel and BlendAlpha read and write
 * through it, with colours as 0x00BBGGRR.
 */
#include "png/PngCodec.h"

#include <cstring>

#include "classlib/Streams.h"
#include "png/PngAncillaryChunks.h"
#include "png/PngErrors.h"
#include "png/PngHeaderChunk.h"
#include "png/PngIdatChunk.h"

namespace {

constexpr uint8_t Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Compares exactly four bytes, so chunk names are case-sensitive.
bool IsType(const TChunkName& type, const char* name) { return std::memcmp(type.data(), name, 4) == 0; }

template <class T>
std::unique_ptr<TChunk> Make(TPNGChunkList* owner) {
  return std::make_unique<T>(owner);
}

}  // namespace

// Each name maps to a function that makes its class; cHRM is absent because ReadChunks skips it.
void RegisterCodecChunkClasses(std::map<std::string, TChunkFactory>& registry) {
  registry["IEND"] = &Make<TChunkIEND>;
  registry["IHDR"] = &Make<TChunkIHDR>;
  registry["IDAT"] = &Make<TChunkIDAT>;
  registry["PLTE"] = &Make<TChunkPLTE>;
  registry["gAMA"] = &Make<TChunkgAMA>;
  registry["tRNS"] = &Make<TChunktRNS>;
  registry["tIME"] = &Make<TChunktIME>;
  registry["tEXt"] = &Make<TChunktEXt>;
  registry["zTXt"] = &Make<TChunkzTXt>;
}

void PngLineSize(uint8_t colorType, uint8_t d, uint32_t w, uint64_t& lineSize, uint32_t& pixelStride) {
  // Width times depth is computed in 64 bits, so no 32-bit width can overflow it.
  const uint64_t wd = uint64_t(w) * d;
  switch (colorType) {
    case 0:
      lineSize = (wd + 7) / 8;
      pixelStride = d == 16 ? 2 : 1;
      break;
    case 2:
      // RGB depths are 8 or 16, so the row is whole bytes: width 10 at depth 8 gives 30 bytes with
      // a stride of 3.
      lineSize = wd * 3 / 8;
      pixelStride = d * 3u / 8;
      break;
    case 3:
      lineSize = (wd + 7) / 8;
      pixelStride = 1;
      break;
    case 4:
      lineSize = wd * 2 / 8;
      // Grey plus alpha has two samples per pixel, so the stride is 2 bytes at depth 8 and 4 at
      // depth 16; RGBA below gives 4 and 8.
      pixelStride = d / 4u;
      break;
    case 6:
      lineSize = wd * 4 / 8;
      pixelStride = d / 2u;
      break;
    default:
      // An unknown colour type gives 0 for both values.
      lineSize = 0;
      pixelStride = 0;
      break;
  }
}

// The curves start as identity and stay so until a gAMA chunk loads.
TPNGChunkList::TPNGChunkList() { ResetGammaCurves(); }

TPNGChunkList::~TPNGChunkList() = default;

void TPNGChunkList::ResetGammaCurves() {
  for (int i = 0; i < 256; ++i) {
    GammaCurve[i] = static_cast<uint8_t>(i);
    InverseGammaCurve[i] = static_cast<uint8_t>(i);
  }
}

void TPNGChunkList::RemoveAllChunks() {
  // The curves are reset along with the chunks, so a file without gAMA is not read through the
  // previous file's curve.
  ResetGammaCurves();
  FChunks.Clear();
}

// Only chunk 0 is checked, since ReadChunks requires IHDR to come first.
bool TPNGChunkList::HasHeader() const { return dynamic_cast<TChunkIHDR*>(FChunks.Item(0)) != nullptr; }

TChunkIHDR& TPNGChunkList::Header() const {
  auto* h = dynamic_cast<TChunkIHDR*>(FChunks.Item(0));
  if (!h) RaisePNGError<EPNGHeaderNotPresent>(PngMessages::HeaderNotPresent);
  return *h;
}

void TPNGChunkList::RowAndPixelSize(uint32_t width, uint64_t& lineSize, uint32_t& pixelStride) const {
  if (!HasHeader()) {
    lineSize = 0;
    pixelStride = 0;
    return;
  }
  const TChunkIHDR& h = Header();
  PngLineSize(h.ColorType, h.BitDepth, width, lineSize, pixelStride);
}

void TPNGChunkList::LoadFromStream(TStream& stream) {
  RemoveAllChunks();
  try {
    ReadChunks(stream);
  } catch (...) {
    // Half a picture (a header without its pixels) is worse than none.
    RemoveAllChunks();
    throw;
  }
}

void TPNGChunkList::ReadChunks(TStream& stream) {
  uint8_t signature[8];
  if (stream.Read(signature, 8) != 8 || std::memcmp(signature, Signature, 8) != 0)
    RaisePNGError<EPNGInvalidFileHeader>(PngMessages::InvalidFileHeader);
  bool hasIdat = false;
  for (;;) {
    uint32_t length = 0;
    TChunkName type{};
    // A failed chunk header means the stream ended before IEND.
    if (!ReadChunkHeader(stream, length, type)) RaisePNGError<EPngUnexpectedEnd>(PngMessages::UnexpectedEnd);
    const bool isHeader = IsType(type, "IHDR");
    if (FChunks.Count() == 0 && !isHeader) RaisePNGError<EPNGIHDRNotFirst>(PngMessages::IHDRNotFirst);
    // A second header would re-lay the pixels under the decoder.
    if (FChunks.Count() > 0 && isHeader) RaisePNGError<EPngInvalidIHDR>(PngMessages::InvalidIHDR);
    // Only the first IDAT becomes a chunk. Later IDATs and cHRM are passed over, skipping their
    // length plus the 4-byte CRC.
    if (IsType(type, "cHRM") || (IsType(type, "IDAT") && hasIdat)) {
      stream.Seek(int64_t(length) + 4, soCurrent);
      continue;
    }
    bool known = false;
    TChunk* chunk = FChunks.Add(CreateChunkByName(this, type, &known));
    // Bit 5 of the first letter marks an ancillary chunk; an unknown chunk without it is critical.
    // For example, 'xYZw' passes and 'XYZw' raises, after the chunk is already in the list.
    if (!known && type[0] != 0 && (type[0] & 0x20) == 0)
      RaisePNGError<EPNGUnknownCriticalChunk>(PngMessages::UnknownCriticalChunk);
    if (IsType(type, "IDAT")) hasIdat = true;
    // A chunk whose load returns false ends reading early without error; IEND ends it in the usual
    // way.
    if (!chunk->LoadFromStream(stream, type, length)) break;
    if (IsType(type, "IEND")) break;
  }
  // A file with no IDAT raises even after a clean IEND.
  if (!hasIdat) RaisePNGError<EPNGNoImageData>(PngMessages::NoImageData);
}

void TPNGChunkList::SaveToStream(TStream& stream) {
  stream.WriteBuffer(Signature, 8);
  // Chunks are written in list order, after the signature.
  for (int i = 0; i < FChunks.Count(); ++i) FChunks.Item(i)->SaveToStream(stream);
}

void TPNGChunkList::CopyFromPNG(const TPNGChunkList& source) {
  // The settings are copied first, since RemoveAllChunks resets only the curves and the list.
  InterlaceMethod = source.InterlaceMethod;
  SetIdatSplitSize(source.IdatSplitSize());
  CompressionLevel = source.CompressionLevel;
  RowFilters = source.RowFilters;
  RemoveAllChunks();
  // The copied palette and pixels hold displayed values: the copy needs the
  // source's curves to write them back as the file had them.
  std::memcpy(GammaCurve, source.GammaCurve, sizeof GammaCurve);
  std::memcpy(InverseGammaCurve, source.InverseGammaCurve, sizeof InverseGammaCurve);
  try {
    for (int i = 0; i < source.FChunks.Count(); ++i) {
      const TChunk* src = source.FChunks.Item(i);
      // CreateSame makes an empty chunk of the source's class owned by this list, and Assign fills
      // it; any failure empties the list again.
      TChunk* copy = FChunks.Add(src->CreateSame(this));
      copy->Assign(*src);
    }
  } catch (...) {
    RemoveAllChunks();
    throw;
  }
}

TPNGTransparency TPNGChunkList::TransparencyKind() const {
  const TChunkIHDR& h = Header();
  const auto* trns = FChunks.ItemFromClass<TChunktRNS>();
  switch (h.ColorType) {
    case 0:
    // Grey and RGB images count as keyed only when tRNS holds a usable key. A palette tRNS that
    // the mask cannot draw needs per-pixel alpha.
    case 2: return trns && trns->MaskTransparency ? ptColorKey : ptOpaque;
    case 3:
      if (!trns) return ptOpaque;
      return trns->MaskTransparency ? ptColorKey : ptAlphaChannel;
    case 4:
    case 6: return ptAlphaChannel;
    default: return ptOpaque;
  }
}

uint32_t TPNGChunkList::TransparentColor() const {
  const auto* trns = FChunks.ItemFromClass<TChunktRNS>();
  // Returns 0 when there is no tRNS or no header.
  return trns && HasHeader() ? trns->TransparentColor() : 0;
}

uint8_t* TPNGChunkList::RowPointer(int row) const {
  const TChunkIHDR& h = Header();
  // The buffer is bottom-up, so PNG row 0 is its last row; with Height 10, row 0 lies 9 strides
  // in.
  return h.PixelBits + int64_t(h.RowStride) * (int64_t(h.Height) - 1 - row);
}

uint8_t* TPNGChunkList::AlphaRow(int y) const {
  const TChunkIHDR& h = Header();
  if ((h.ColorType != 4 && h.ColorType != 6) || !h.AlphaBits) return nullptr;
  // Alpha is a separate top-down plane with one byte per pixel, Width bytes per row.
  return h.AlphaBits + int64_t(h.Width) * y;
}

uint8_t TPNGChunkList::BlendAlpha(int x, int y) const {
  if (!HasHeader()) return 0;
  const TChunkIHDR& h = Header();
  if (x < 0 || y < 0 || uint32_t(x) >= h.Width || uint32_t(y) >= h.Height || !h.PixelBits) return 0;
  if (const uint8_t* alpha = AlphaRow(y)) return alpha[x];
  // Other colour types without an alpha plane are opaque.
  if (h.ColorType != 3) return 255;
  const auto* trns = FChunks.ItemFromClass<TChunktRNS>();
  // A palette pixel's alpha is looked up by its index in Alphas, where entries past the tRNS data
  // hold 255.
  return trns ? trns->Alphas[DIBIndexAt(RowPointer(y), x, h.DIBBitsPerPixel())] : 255;
}

uint32_t TPNGChunkList::GetPixel(int x, int y) const {
  if (!HasHeader()) return 0;
  const TChunkIHDR& h = Header();
  if (x < 0 || y < 0 || uint32_t(x) >= h.Width || uint32_t(y) >= h.Height || !h.PixelBits) return 0;
  const uint8_t* row = RowPointer(y);
  if (h.ColorType == 0 || h.ColorType == 3) {
    const int bpp = h.DIBBitsPerPixel();
    const unsigned v = DIBIndexAt(row, x, bpp);
    // Both come from the colour table: PLTE's colours or the grey ramp.
    const TPngRGBQuad& e = h.DIBInfo.bmiColors[v];
    return uint32_t(e.rgbRed) | (uint32_t(e.rgbGreen) << 8) | (uint32_t(e.rgbBlue) << 16);
  }
  if (h.ColorType == 4) {
    // Grey plus alpha keeps one byte per pixel in the colour buffer, looked up in the colour
    // table.
    const TPngRGBQuad& e = h.DIBInfo.bmiColors[row[x]];
    return uint32_t(e.rgbRed) | (uint32_t(e.rgbGreen) << 8) | (uint32_t(e.rgbBlue) << 16);
  }
  // The other types take three bytes per pixel, stored blue, green, red; red is moved to the low
  // byte.
  const uint8_t* p = row + int64_t(x) * 3;
  return uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
}

void TPNGChunkList::SetPixel(int x, int y, uint32_t color) {
  if (!HasHeader()) return;
  const TChunkIHDR& h = Header();
  if (x < 0 || y < 0 || uint32_t(x) >= h.Width || uint32_t(y) >= h.Height || !h.PixelBits) return;
  uint8_t* row = RowPointer(y);
  const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  // Indexed buffers get the nearest table entry by squared RGB distance, and the first of several
  // equal distances wins.
  if (h.ColorType == 0 || h.ColorType == 3 || h.ColorType == 4) {
    const int bpp = h.DIBBitsPerPixel();
    // Only the entries this depth can index.
    const unsigned entries = bpp < 8 ? 1u << bpp : 256u;
    unsigned best = 0;
    long bestDistance = -1;
    for (unsigned i = 0; i < entries; ++i) {
      const TPngRGBQuad& e = h.DIBInfo.bmiColors[i];
      const long d = long(e.rgbRed - r) * (e.rgbRed - r) + long(e.rgbGreen - g) * (e.rgbGreen - g) +
                     long(e.rgbBlue - b) * (e.rgbBlue - b);
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    switch (bpp) {
      case 1: {
        // At 1 bit per pixel the leftmost pixel is the high bit, so x = 10 sets bit 5 of byte 1.
        const int shift = 7 - (x & 7);
        row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1u << shift)) | (best << shift));
        break;
      }
      case 4: {
        // At 4 bits per pixel an even x takes the high nibble.
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15u << shift)) | (best << shift));
        break;
      }
      default: row[x] = static_cast<uint8_t>(best); break;
    }
    return;
  }
  // Blue is stored first, the reverse of color's byte order.
  uint8_t* p = row + int64_t(x) * 3;
  p[0] = static_cast<uint8_t>(b);
  p[1] = static_cast<uint8_t>(g);
  p[2] = static_cast<uint8_t>(r);
}
