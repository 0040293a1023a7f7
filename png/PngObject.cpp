/*
 * Puts a drawable, assignable picture on top of the PNG chunk list. Loading and saving go straight
 * to the chunk list, with a change notice after a load. Assign and AssignTo convert between this
 * picture, other PNG pictures, TBitmap and TIcon. Draw chooses one of three GDI paths from the
 * transparency kind: a plain stretch, a mask built from the colour key, or per-pixel alpha
 * blending into a DIB section. A palette handle is built on demand and cached until the header
 * lays out new pixel memory. At static initialisation the class is registered once as the picture
 * format for "PNG".
 */
#include "png/PngObject.h"

#include <cstdlib>
#include <cstring>

#include "png/PngAncillaryChunks.h"
#include "png/PngErrors.h"
#include "png/PngHeaderChunk.h"
#include "png/PngIdatChunk.h"

// AsBitmapInfo and the GetDIBits call reinterpret TPngDIBInfo as BITMAPINFO, so its header and
// colour entries must match the GDI sizes.
static_assert(sizeof(TPngDIBInfo::bmiHeader) == sizeof(BITMAPINFOHEADER));
static_assert(sizeof(TPngRGBQuad) == sizeof(RGBQUAD));

namespace {

const BITMAPINFO* AsBitmapInfo(const TPngDIBInfo& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }

// Mixes source s over destination d with alpha a, rounding up by adding 255 before the shift. For
// s=255, a=128, d=0 this gives (32640 + 0 + 255) >> 8 = 128. At a=255 and a=0 the end values are
// exact: 255 over 0 gives 255, and 0 over 255 at a=0 gives 255.
inline uint8_t Blend(unsigned s, unsigned a, unsigned d) { return static_cast<uint8_t>((s * a + (255 - a) * d + 255) >> 8); }

}  // namespace

TPNGObject::TPNGObject() = default;

// The chunks go before the cached palette handle is released.
TPNGObject::~TPNGObject() {
  RemoveAllChunks();
  FreePalette();
}

// Nulling the handle makes the next Palette() call build a new one from the current colour table.
void TPNGObject::FreePalette() {
  if (FPaletteHandle) DeleteObject(FPaletteHandle);
  FPaletteHandle = nullptr;
}

// New pixel memory can bring a new colour table, so the cached GDI palette is dropped and rebuilt
// lazily.
void TPNGObject::HeaderPrepared() { FreePalette(); }

int TPNGObject::Width() const { return HasHeader() ? static_cast<int>(Header().Width) : 0; }
int TPNGObject::Height() const { return HasHeader() ? static_cast<int>(Header().Height) : 0; }

// The size comes only from the header, so both setters always raise.
void TPNGObject::SetWidth(int) { RaisePNGError<EPngError>(PngMessages::CannotResize); }
void TPNGObject::SetHeight(int) { RaisePNGError<EPngError>(PngMessages::CannotResize); }

// Listeners are told in both cases, because a failed load leaves the picture empty rather than as
// it was.
void TPNGObject::LoadFromStream(TStream& stream) {
  try {
    TPNGChunkList::LoadFromStream(stream);
  } catch (...) {
    Changed(this);
    throw;
  }
  Changed(this);
}

void TPNGObject::SaveToStream(TStream& stream) { TPNGChunkList::SaveToStream(stream); }

// A null source empties the picture. Assigning the picture to itself returns without a change
// notice. A source of any other class goes to TGraphic, which does its own notification, so the
// shared Changed call at the end is skipped.
void TPNGObject::Assign(const TPersistent* source) {
  if (!source) {
    RemoveAllChunks();
  } else if (const auto* png = dynamic_cast<const TPNGObject*>(source)) {
    if (png == this) return;
    CopyFromPNG(*png);
  } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    auto* b = const_cast<TBitmap*>(bitmap);
    // A bitmap's Transparent flag and TransparentColor become a tRNS colour key.
    AssignFromBitmapHandle(b->Handle(), b->Transparent(), ColorToRGB(b->TransparentColor()));
  } else {
    TGraphic::Assign(source);
    return;
  }
  Changed(this);
}

// A picture without a header is not given to the bitmap path, so it falls through to
// TGraphic::AssignTo.
void TPNGObject::AssignTo(TPersistent* dest) const {
  if (auto* png = dynamic_cast<TPNGObject*>(dest)) {
    png->CopyFromPNG(*this);
    return;
  }
  // Without a header the icon gets a 32-bit image with no size.
  if (auto* icon = dynamic_cast<TIcon*>(dest)) {
    // An icon keeps the alpha: a 32-bit image with straight alpha.
    TBitmap image;
    image.SetPixelFormat(pf32bit);
    if (HasHeader()) {
      const int w = Width(), h = Height();
      image.SetSize(w, h);
      const TPNGTransparency kind = TransparencyKind();
      const uint32_t key = TransparentColor();
      for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint32_t*>(image.ScanLine(y));
        for (int x = 0; x < w; ++x) {
          const uint32_t c = GetPixel(x, y);  // 0x00BBGGRR
          // Only an alpha-channel picture uses its per-pixel alpha. With a colour key, exactly the
          // pixels equal to the key get alpha 0; every other pixel is opaque.
          const uint32_t a = kind == ptAlphaChannel ? BlendAlpha(x, y) : (kind == ptColorKey && c == key) ? 0 : 255;
          // Swaps 0x00BBGGRR into the 0xAARRGGBB layout of a 32-bit scanline. For example,
          // c=0x00332211 (red 0x11) with a=255 gives 0xFF112233.
          row[x] = (a << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
      }
    }
    icon->SetImage(image);
    return;
  }
  auto* bitmap = dynamic_cast<TBitmap*>(dest);
  if (bitmap && HasHeader()) {
    const TChunkIHDR& h = Header();
    // The screen DC is deleted before the failure check, so it is not leaked when the
    // out-of-memory error is raised.
    HDC screen = CreateScreenDC();
    HBITMAP handle = CreateDIBitmap(screen, &AsBitmapInfo(h.DIBInfo)->bmiHeader, CBM_INIT, h.PixelBits,
                                    AsBitmapInfo(h.DIBInfo), DIB_RGB_COLORS);
    DeleteDC(screen);
    if (!handle) RaisePNGError<EPNGOutMemory>(PngMessages::OutMemory);
    bitmap->SetHandle(handle);
    // Only a colour key is carried over as bitmap transparency.
    if (TransparencyKind() == ptColorKey) {
      bitmap->SetTransparentColor(static_cast<TColor>(TransparentColor()));
      bitmap->SetTransparent(true);
    }
    return;
  }
  TGraphic::AssignTo(dest);
}

void TPNGObject::AssignFromBitmapHandle(HBITMAP handle, bool transparent, COLORREF color) {
  BITMAP bm{};
  // A failed GetObject, a zero or negative width, or a zero height count as invalid. A negative
  // height marks a top-down bitmap and is accepted.
  const bool valid = handle && GetObject(handle, sizeof bm, &bm) != 0 && bm.bmWidth > 0 && bm.bmHeight != 0;
  // The old content is removed even when the handle is invalid.
  RemoveAllChunks();
  if (!valid) return;  // an empty bitmap gives an empty picture
  int b = bm.bmBitsPixel;
  // Palette depths a PNG can hold; anything else is taken as RGB.
  const bool palette = b == 1 || b == 4 || b == 8;
  // Any other depth, such as 16 or 32 bits, is read back as 24-bit RGB, stored as colour type 2
  // with 8 bits per sample.
  if (!palette) b = 24;
  try {
    // The chunks are added in file order IHDR, PLTE, tRNS, IDAT, IEND before their fields are
    // filled in.
    auto* header = static_cast<TChunkIHDR*>(Chunks().Add(std::make_unique<TChunkIHDR>(this)));
    TChunkPLTE* plte = palette ? static_cast<TChunkPLTE*>(Chunks().Add(std::make_unique<TChunkPLTE>(this))) : nullptr;
    TChunktRNS* trns = transparent ? static_cast<TChunktRNS*>(Chunks().Add(std::make_unique<TChunktRNS>(this))) : nullptr;
    Chunks().Add(std::make_unique<TChunkIDAT>(this));
    Chunks().Add(std::make_unique<TChunkIEND>(this));
    header->Width = static_cast<uint32_t>(bm.bmWidth);
    header->Height = static_cast<uint32_t>(bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight);
    // The limit check comes after the chunks exist; the catch below removes them, so an oversized
    // bitmap leaves an empty picture.
    if (header->Width > 65535 || header->Height > 65535) RaisePNGError<EPNGSizeExceeds>(PngMessages::SizeExceeds);
    header->BitDepth = static_cast<uint8_t>(palette ? b : 8);
    header->ColorType = palette ? 3 : 2;
    // Width, height, depth and colour type must be set before PrepareDIB lays out PixelBits and
    // DIBInfo, because GetDIBits writes the rows and the colour table into exactly that memory.
    header->PrepareDIB();
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, handle, 0, header->Height, header->PixelBits,
              reinterpret_cast<BITMAPINFO*>(&header->DIBInfo), DIB_RGB_COLORS);
    DeleteDC(dc);
    // A palette depth b gives 2^b entries, for example 16 for a 4-bit bitmap.
    if (plte) plte->Count = 1u << b;
    if (trns) trns->SetTransparentColor(color);
  } catch (...) {
    // Any failure, including the size limit, leaves an empty picture rather than a half-built
    // chunk list.
    RemoveAllChunks();
    throw;
  }
}

void TPNGObject::Draw(TCanvas& canvas, const TRect& rect) {
  if (Empty()) return;
  HDC dc = canvas.Handle();
  switch (TransparencyKind()) {
    // The key is stored as 0x00BBGGRR, the same layout as COLORREF.
    case ptColorKey: DrawMaskTransparent(dc, ColorToRGB(static_cast<TColor>(TransparentColor())), rect); break;
    case ptAlphaChannel: DrawAlphaBlended(dc, rect); break;
    case ptOpaque: {
      const TChunkIHDR& h = Header();
      // COLORONCOLOR drops rows and columns when shrinking instead of combining them, so indexed
      // colours stay unmixed.
      SetStretchBltMode(dc, COLORONCOLOR);
      StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                    static_cast<int>(h.Width), static_cast<int>(h.Height), h.PixelBits, AsBitmapInfo(h.DIBInfo),
                    DIB_RGB_COLORS, SRCCOPY);
      break;
    }
  }
}

// Builds a monochrome mask from the key colour, punches the opaque area out of a copy of the
// background, blacks out the key in the image, and ORs the two together before a single blit to
// the target.
void TPNGObject::DrawMaskTransparent(HDC dc, COLORREF color, const TRect& rect) const {
  const TChunkIHDR& h = Header();
  TRect r = rect;
  // A mirrored rectangle is normalised rather than flipping the image; a zero-width or zero-height
  // rectangle draws nothing.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  const int w = r.Width(), hgt = r.Height();
  if (w == 0 || hgt == 0) return;
  const int srcW = static_cast<int>(h.Width), srcH = static_cast<int>(h.Height);

  HDC srcDC = CreateCompatibleDC(dc);
  HBITMAP src = CreateDIBitmap(dc, &AsBitmapInfo(h.DIBInfo)->bmiHeader, CBM_INIT, h.PixelBits,
                               AsBitmapInfo(h.DIBInfo), DIB_RGB_COLORS);
  HDC maskDC = CreateCompatibleDC(dc), invDC = CreateCompatibleDC(dc), workDC = CreateCompatibleDC(dc);
  HBITMAP mask = CreateBitmap(w, hgt, 1, 1, nullptr);
  HBITMAP inv = CreateBitmap(w, hgt, 1, 1, nullptr);
  HBITMAP work = CreateCompatibleBitmap(dc, w, hgt);
  // If any DC or bitmap could not be created, nothing is drawn and only the objects that exist are
  // freed.
  if (srcDC && src && maskDC && invDC && workDC && mask && inv && work) {
    HGDIOBJ oldSrc = SelectObject(srcDC, src), oldMask = SelectObject(maskDC, mask);
    HGDIOBJ oldInv = SelectObject(invDC, inv), oldWork = SelectObject(workDC, work);
    // The key colour becomes 1 in the mask, everything else 0.
    const COLORREF oldBk = SetBkColor(srcDC, color);
    // When a colour source is copied to a monochrome bitmap, GDI turns pixels equal to the source
    // DC's background colour into 1 and all others into 0. Setting the background to the key is
    // what makes this blit a mask.
    StretchBlt(maskDC, 0, 0, w, hgt, srcDC, 0, 0, srcW, srcH, SRCCOPY);
    SetBkColor(srcDC, oldBk);
    // The inverse mask is 1 where the image is opaque.
    BitBlt(invDC, 0, 0, w, hgt, maskDC, 0, 0, NOTSRCCOPY);
    // Background where transparent, image where opaque.
    BitBlt(workDC, 0, 0, w, hgt, dc, r.left, r.top, SRCCOPY);
    BitBlt(workDC, 0, 0, w, hgt, maskDC, 0, 0, SRCAND);
    // This changes the private source bitmap in place: the key pixels become black so that the OR
    // below adds nothing there. The mask is stretched back to the image size for this.
    StretchBlt(srcDC, 0, 0, srcW, srcH, invDC, 0, 0, w, hgt, SRCAND);
    StretchBlt(workDC, 0, 0, w, hgt, srcDC, 0, 0, srcW, srcH, SRCPAINT);
    BitBlt(dc, r.left, r.top, w, hgt, workDC, 0, 0, SRCCOPY);
    SelectObject(srcDC, oldSrc);
    SelectObject(maskDC, oldMask);
    SelectObject(invDC, oldInv);
    SelectObject(workDC, oldWork);
  }
  for (HBITMAP b : {src, mask, inv, work})
    if (b) DeleteObject(b);
  for (HDC d : {srcDC, maskDC, invDC, workDC})
    if (d) DeleteDC(d);
}

// Copies the target area into a top-down 32-bit DIB section, blends each covered image pixel into
// it with nearest-neighbour sampling, and copies the result back. Pixels with alpha 0 and
// unsupported formats leave the background untouched.
void TPNGObject::DrawAlphaBlended(HDC dc, const TRect& rect) const {
  const TChunkIHDR& h = Header();
  if (rect.right == rect.left || rect.bottom == rect.top) return;
  TRect r = rect;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  const int w = r.Width(), hgt = r.Height();
  const bool scaled = h.Width != uint32_t(w) || h.Height != uint32_t(hgt);
  // Scale factors are target over image size. For an image 4 wide drawn 10 wide, fx=2.5, so x=9
  // samples column int(9/2.5)=3.
  const double fx = scaled ? double(w) / h.Width : 1.0, fy = scaled ? double(hgt) / h.Height : 1.0;

  HDC mem = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so row y starts at bits + y*w*4.
  bi.bmiHeader.biHeight = -hgt;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bitsPtr = nullptr;
  HBITMAP dib = mem ? CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bitsPtr, nullptr, 0) : nullptr;
  // On a failed allocation, what was created is freed before the error is raised.
  if (!mem || !dib || !bitsPtr) {
    if (dib) DeleteObject(dib);
    if (mem) DeleteDC(mem);
    RaisePNGError<EPNGOutMemory>(PngMessages::OutMemory);
  }
  HGDIOBJ old = SelectObject(mem, dib);
  // The existing target pixels are the background the blend mixes with.
  BitBlt(mem, 0, 0, w, hgt, dc, r.left, r.top, SRCCOPY);

  const int bpp = h.DIBBitsPerPixel();
  // Palette alpha from the 256 entries of tRNS and colours from the DIB's
  // own table: indices past a short palette or tRNS never fail.
  const auto* trns = Chunks().ItemFromClass<TChunktRNS>();
  auto* bits = static_cast<uint8_t*>(bitsPtr);
  for (int y = 0; y < hgt; ++y) {
    int sy = scaled ? static_cast<int>(y / fy) : y;
    // Clamps against floating-point rounding that could land one past the last row; the same is
    // done for columns below.
    if (sy >= int(h.Height)) sy = int(h.Height) - 1;
    const uint8_t* src = RowPointer(sy);
    // Alpha is stored as one byte per pixel with unpadded rows, so row sy starts Width*sy bytes
    // in.
    const uint8_t* alpha = h.AlphaBits ? h.AlphaBits + uint64_t(h.Width) * uint32_t(sy) : nullptr;
    uint8_t* d = bits + int64_t(y) * w * 4;
    for (int x = 0; x < w; ++x, d += 4) {
      int sx = scaled ? static_cast<int>(x / fx) : x;
      if (sx >= int(h.Width)) sx = int(h.Width) - 1;
      unsigned a, sb, sg, sr;
      if (bpp == 24 && alpha) {
        a = alpha[sx];
        // 24-bit DIB rows hold blue, green, red in that order.
        sb = src[sx * 3], sg = src[sx * 3 + 1], sr = src[sx * 3 + 2];
      } else if (h.ColorType == 4 && bpp == 8 && alpha) {
        a = alpha[sx];
        const TPngRGBQuad& e = h.DIBInfo.bmiColors[src[sx]];
        sb = e.rgbBlue, sg = e.rgbGreen, sr = e.rgbRed;
      } else if (bpp == 1 || bpp == 4 || bpp == 8) {
        const unsigned i = DIBIndexAt(src, sx, bpp);
        // Without a tRNS chunk, indexed pixels are fully opaque.
        a = trns ? trns->Alphas[i] : 255;
        const TPngRGBQuad& e = h.DIBInfo.bmiColors[i];
        sb = e.rgbBlue, sg = e.rgbGreen, sr = e.rgbRed;
      } else {
        continue;  // no format to blend: the area stays as it was
      }
      if (a == 0) continue;
      if (a == 255) {
        d[0] = uint8_t(sb), d[1] = uint8_t(sg), d[2] = uint8_t(sr);
      } else {
        d[0] = Blend(sb, a, d[0]);
        d[1] = Blend(sg, a, d[1]);
        d[2] = Blend(sr, a, d[2]);
      }
    }
  }
  BitBlt(dc, r.left, r.top, w, hgt, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
}

// Only grey (type 0) and palette (type 3) images get a palette: all 256 DIB colour-table entries
// are copied into a version 0x300 LOGPALETTE. For other types the cached handle is returned.
// Header() raises when there is no header.
HPALETTE TPNGObject::Palette() {
  const TChunkIHDR& h = Header();
  if ((h.ColorType == 0 || h.ColorType == 3) && !FPaletteHandle) {
    struct {
      WORD palVersion;
      WORD palNumEntries;
      PALETTEENTRY entries[256];
    } pal{0x300, 256, {}};
    for (int i = 0; i < 256; ++i) {
      const TPngRGBQuad& e = h.DIBInfo.bmiColors[i];
      pal.entries[i] = PALETTEENTRY{e.rgbRed, e.rgbGreen, e.rgbBlue, 0};
    }
    FPaletteHandle = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&pal));
  }
  return FPaletteHandle;
}

void TPNGObject::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  TBitmap bitmap;
  bitmap.LoadFromClipboardFormat(format, data, palette);
  // Clipboard data comes in as a plain bitmap, without a transparency key.
  AssignFromBitmapHandle(bitmap.Handle(), false, 0);
  Changed(this);
}

void TPNGObject::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  TBitmap bitmap;
  bitmap.SetSize(Width(), Height());
  // Transparent and alpha pixels are drawn over whatever the new bitmap holds, so the clipboard
  // gets a flattened opaque image.
  Draw(bitmap.Canvas(), TRect(0, 0, Width(), Height()));
  bitmap.SaveToClipboardFormat(format, data, palette);
}

namespace {

// The constructor registers the file format and the destructor unregisters the class at program
// exit.
struct TPNGRegistration {
  TPNGRegistration() { TPicture::RegisterFileFormat("PNG", "Portable Network Graphics", GraphicClassOf<TPNGObject>()); }
  ~TPNGRegistration() { TPicture::UnregisterGraphicClass(GraphicClassOf<TPNGObject>()); }
};

}  // namespace

// The function-local static makes registration happen once, however often this is called.
void RegisterPNGPicture() { static TPNGRegistration registration; }

namespace {
// The unit initialisation: registered before any form can ask for it.
const bool Registered = (RegisterPNGPicture(), true);
}  // namespace
