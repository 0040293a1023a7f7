/*
 * Holds the 32-bit bitmap: a top-down DIB section with a memory DC, the notifying and lockable
 * bases under it, the default sampler conversions and the bilinear pixel reads. Change notices
 * flow through Changed, which the update count and MeasureOnly gate, so batch work such as Assign
 * wraps itself in BeginUpdate and EndUpdate and notifies once at the end. SetSize goes through
 * ChangeSize, which tears down font, canvas, DC and DIB before making new ones, and always ends in
 * HandleChanged so a canvas and listeners see the new DC. The file's static initializer picks the
 * SSE2 or plain 2x2 mixer, fills GammaLUT with gamma 0.7 and registers the class with its streamed
 * "Data" property.
 */
#include "bitmap32/Bitmap32.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "bitmap32/Bitmap32Blend.h"
#include "bitmap32/Bitmap32Mix.h"
#include "bitmap32/Bitmap32Resamplers.h"
#include "bitmap32/Bitmap32System.h"
#include "bitmap32/Bitmap32Transfers.h"
#include "classlib/FormReader.h"

// ---- Notifying and lockable bases

void TNotifiablePersistent::Changed() {
  // While any BeginUpdate is unmatched, OnChange stays silent; EndUpdate does not send the missed
  // notice itself.
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TNotifiablePersistent::BeginUpdate() { ++FUpdateCount; }

void TNotifiablePersistent::EndUpdate() {
  if (FUpdateCount <= 0) throw EAssertionFailed("Unpaired TThreadPersistent.EndUpdate");
  --FUpdateCount;
}

// The count goes up before the mutex is taken, so it also counts a thread still waiting for the
// lock.
void TThreadPersistent::Lock() {
  ++FLockCount;
  FLock.lock();
}

void TThreadPersistent::Unlock() {
  FLock.unlock();
  --FLockCount;
}

// ChangeSize writes FWidth and FHeight through references; if it throws, Changed and Resized are
// skipped.
bool TCustomMap::SetSize(int newWidth, int newHeight) {
  if (newWidth < 0) newWidth = 0;
  if (newHeight < 0) newHeight = 0;
  if (newWidth == FWidth && newHeight == FHeight) return false;
  ChangeSize(FWidth, FHeight, newWidth, newHeight);
  Changed();
  Resized();
  return true;
}

void TCustomMap::Resized() {
  if (OnResize) OnResize(this);
}

void TCustomMap::ChangeSize(int& width, int& height, int newWidth, int newHeight) {
  width = newWidth;
  height = newHeight;
}

// ---- Samplers

TColor32 TCustomSampler::SampleInt(int x, int y) {
  // Shifting as unsigned makes 16.16 fixed point, e.g. x = 3 gives 0x30000, and keeps negative
  // inputs from a signed shift.
  return SampleFixed(static_cast<TFixed>(static_cast<uint32_t>(x) << 16),
                     static_cast<TFixed>(static_cast<uint32_t>(y) << 16));
}
// SampleFixed and SampleFloat each forward to the other, so a sampler overrides at least one of
// them.
TColor32 TCustomSampler::SampleFixed(TFixed x, TFixed y) { return SampleFloat(x / 65536.0f, y / 65536.0f); }
TColor32 TCustomSampler::SampleFloat(float x, float y) { return SampleFixed(Fixed(x), Fixed(y)); }
TRect TCustomSampler::SampleBoundsRect() { return TRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX); }

// ---- Interpolation

uint8_t GammaLUT[256];

void BuildGammaLUT(float gamma) {
  // Each entry is 255 x (i/255)^gamma rounded; with 0.7 the ends stay 0 and 255 and i = 128 maps
  // to 157, giving middle weights more pull.
  for (int i = 0; i < 256; ++i)
    GammaLUT[i] = static_cast<uint8_t>(std::nearbyint(255.0 * std::pow(i / 255.0, static_cast<double>(gamma))));
}

TColor32 Mix4PixelsPlain(uint32_t wx, uint32_t wy, const TColor32* p1, const TColor32* p2) {
  // Weights above 255 are clamped so the combines below never see an out-of-range weight.
  if (wx > 255) wx = 255;
  if (wy > 255) wy = 255;
  TColor32 top = CombinePixel(p1[0], p1[1], wx);
  TColor32 bottom = CombinePixel(p2[0], p2[1], wx);
  return CombinePixel(top, bottom, wy);
}

// Does the same work as the plain path, but mixes the top and bottom pairs horizontally in one
// step before the vertical combine.
TColor32 Mix4PixelsSSE2(uint32_t wx, uint32_t wy, const TColor32* p1, const TColor32* p2) {
  if (wx > 255) wx = 255;
  if (wy > 255) wy = 255;
  // Top and bottom side by side in one register, mixed as the plain combine.
  __m128i left = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p1[0])),
                                                      _mm_cvtsi32_si128(static_cast<int>(p2[0]))),
                                   _mm_setzero_si128());
  __m128i right = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p1[1])),
                                                       _mm_cvtsi32_si128(static_cast<int>(p2[1]))),
                                    _mm_setzero_si128());
  __m128i tb;
  // wx 0 takes the right pixels and 255 the left ones without mixing.
  if (wx == 0) {
    tb = right;
  } else if (wx == 255) {
    tb = left;
  } else {
    tb = MixLanes(left, right, _mm_set1_epi16(static_cast<short>(wx)));
  }
  // Saturating pack back to bytes; the top row's colour sits in the low 32 bits and the bottom
  // row's in the next 32.
  __m128i packed = _mm_packus_epi16(tb, tb);
  TColor32 top = static_cast<TColor32>(_mm_cvtsi128_si32(packed));
  TColor32 bottom = static_cast<TColor32>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
  return CombinePixel(top, bottom, wy);
}

// Plain until the static initializer below checks the CPU.
TMix4Pixels Mix4Pixels = Mix4PixelsPlain;

namespace {
HGDIOBJ SharedFont = nullptr;

void RegisterBitmap32Class();

// Runs during static initialization of this unit, before main in a typical build.
const bool Bitmap32UnitReady = [] {
  Mix4Pixels = CPUHasFeature(cfSSE2) ? Mix4PixelsSSE2 : Mix4PixelsPlain;
  BuildGammaLUT(0.7f);
  RegisterBitmap32Class();
  return true;
}();
}  // namespace

// ---- TBitmap32

TBitmap32::TBitmap32() {
  // 40 is the size of a BITMAPINFOHEADER; one plane, 32 bits per pixel, uncompressed.
  FBitmapInfo.bmiHeader.biSize = 40;
  FBitmapInfo.bmiHeader.biPlanes = 1;
  FBitmapInfo.bmiHeader.biBitCount = 32;
  FBitmapInfo.bmiHeader.biCompression = BI_RGB;
  FFont = std::make_unique<TFont>();
  // Changing the font unselects it from the DC.
  FFont->OnChange = [this](TObject*) { ReleaseFont(); };
  FResampler = std::make_unique<TNearestResampler>(this);
}

// Handlers are cleared and BeginUpdate is never ended, so tearing down sends no notices; the lock
// is held while storage goes, and exceptions from the teardown are swallowed.
TBitmap32::~TBitmap32() {
  // Silent while the update count is up anyway; measuring would still send areas.
  OnChange = nullptr;
  OnAreaChanged = nullptr;
  BeginUpdate();
  Lock();
  try {
    FreeCanvas();
    SetSize(0, 0);
  } catch (...) {
  }
  FResampler.reset();
  FFont.reset();
  Unlock();
}

void TBitmap32::Changed() {
  // MeasureOnly still reports the area during updates but suppresses OnChange; the whole bitmap is
  // reported as a rectangle.
  if ((FUpdateCount == 0 || MeasureOnly) && OnAreaChanged) OnAreaChanged(this, BoundsRect(), AREA_FLAG_RECT);
  if (!MeasureOnly) TCustomMap::Changed();
}

void TBitmap32::Changed(const TRect& area, uint32_t info) {
  if ((FUpdateCount == 0 || MeasureOnly) && OnAreaChanged) OnAreaChanged(this, area, info);
  if (!MeasureOnly) TCustomMap::Changed();
}

void TBitmap32::ReleaseFont() {
  if (FSelectedFontHandle) {
    // Puts SharedFont, or the stock system font if it is unset, back into the DC so the bitmap's
    // own font handle is no longer selected.
    if (FDC) SelectObject(FDC, SharedFont ? SharedFont : GetStockObject(SYSTEM_FONT));
    FSelectedFontHandle = nullptr;
  }
}

void TBitmap32::FreeCanvas() {
  if (FCanvas) {
    // The canvas is detached from the DC before it is destroyed.
    FCanvas->SetHandle(nullptr);
    FCanvas.reset();
  }
}

namespace {

// The largest storage a bitmap gets: its bytes fit a 32-bit signed count,
// so every Width x Height x 4 the library computes in int stays exact.
bool SizeFits(int width, int height) {
  // The limit is 536870911 pixels: 23170 x 23170 fits, 23171 x 23171 does not.
  return static_cast<int64_t>(width) * height <= INT64_C(0x7FFFFFFF) / 4;
}

}  // namespace

// The guard's destructor calls HandleChanged on both normal exit and exception.
void TBitmap32::ChangeSize(int& width, int& height, int newWidth, int newHeight) {
  struct Finally {
    TBitmap32* self;
    ~Finally() { self->HandleChanged(); }
  } finally{this};
  // Everything old is released first and the sides are zeroed, so a failed allocation leaves an
  // empty bitmap, not a stale one.
  ReleaseFont();
  FreeCanvas();
  if (FDC) DeleteDC(FDC);
  FDC = nullptr;
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  FBits = nullptr;
  width = 0;
  height = 0;
  // A zero side allocates nothing; the sides are still stored, and Empty reports true because
  // there is no handle.
  if (newWidth > 0 && newHeight > 0) {
    void* bits = nullptr;
    if (SizeFits(newWidth, newHeight)) {
      FBitmapInfo.bmiHeader.biWidth = newWidth;
      // A negative height makes the DIB top-down, so row 0 is the first row in memory, as ScanLine
      // assumes.
      FBitmapInfo.bmiHeader.biHeight = -newHeight;
      FHandle = CreateDIBSection(nullptr, &FBitmapInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    // If the size did not fit, no DIB was created, bits stays null and the throw below follows.
    FBits = static_cast<TColor32*>(bits);
    if (!FBits) {
      if (FHandle) DeleteObject(FHandle);
      FHandle = nullptr;
      throw Exception("Can't allocate the DIB handle");
    }
    FDC = CreateCompatibleDC(nullptr);
    if (!FDC) {
      DeleteObject(FHandle);
      FHandle = nullptr;
      FBits = nullptr;
      throw Exception("Can't create compatible DC");
    }
    if (!SelectObject(FDC, FHandle)) {
      DeleteDC(FDC);
      DeleteObject(FHandle);
      FDC = nullptr;
      FHandle = nullptr;
      FBits = nullptr;
      throw Exception("Can't select an object into DC");
    }
  }
  width = newWidth;
  height = newHeight;
  ResetClipRect();
}

void TBitmap32::HandleChanged() {
  if (FCanvas) FCanvas->SetHandle(FDC);
  if (OnHandleChanged) OnHandleChanged(this);
}

// Made on first use on the current DC; edits through it notify the bitmap.
TCanvas& TBitmap32::Canvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TCanvas>();
    FCanvas->SetHandle(FDC);
    FCanvas->OnChange = [this](TObject*) { Changed(); };
  }
  return *FCanvas;
}

void TBitmap32::SetClipRect(const TRect& value) {
  // The clip is always kept inside the bounds.
  IntersectRect(FClipRect, value, BoundsRect());
  FFixedClipRect = BuildFixedRect(FClipRect);
  auto s8 = [](LONG v) { return static_cast<LONG>(static_cast<uint32_t>(v) << 8); };
  // Clip in 1/256 pixel units, e.g. left 3 becomes 768; the unsigned shift keeps negative values
  // from a signed shift.
  FClipRect256 = TRect(s8(FClipRect.left), s8(FClipRect.top), s8(FClipRect.right), s8(FClipRect.bottom));
  // Clipping is true only when the clip is smaller than the whole bitmap.
  FClipping = !EqualRect(FClipRect, BoundsRect());
}

void TBitmap32::SetDrawMode(TDrawMode value) {
  // Each setter ignores an unchanged value and otherwise sends one change notice.
  if (value == FDrawMode) return;
  FDrawMode = value;
  Changed();
}
void TBitmap32::SetCombineMode(TCombineMode value) {
  if (value == FCombineMode) return;
  FCombineMode = value;
  Changed();
}
void TBitmap32::SetWrapMode(TWrapMode value) {
  if (value == FWrapMode) return;
  FWrapMode = value;
  Changed();
}
void TBitmap32::SetMasterAlpha(uint32_t value) {
  if (value == FMasterAlpha) return;
  FMasterAlpha = value;
  Changed();
}

void TBitmap32::Draw(int dstX, int dstY, TBitmap32* src) {
  if (!src) return;
  // The source's draw mode and combine callback decide the blend, and this bitmap's clip bounds
  // the result.
  CopyBlockArea(this, dstX, dstY, FClipRect, src, src->BoundsRect(), src->DrawMode(), src->OnPixelCombine);
}

void TBitmap32::Draw(const TRect& dstRect, const TRect& srcRect, TBitmap32* src) {
  if (!src) return;
  CopyStretchedArea(this, dstRect, FClipRect, src, srcRect, src->Resampler(), src->DrawMode(), src->OnPixelCombine);
}

void TBitmap32::DrawTo(HDC dc, int x, int y) {
  if (Empty()) return;
  // Copied to the DC at the same size, with no scaling.
  StretchDIBits(dc, x, y, FWidth, FHeight, 0, 0, FWidth, FHeight, FBits, &FBitmapInfo, DIB_RGB_COLORS, SRCCOPY);
}

void TBitmap32::SetAlpha(uint8_t alpha) {
  if (!MeasureOnly && FBits) {
    // Byte 3 of each little-endian pixel is its alpha, so every fourth byte is written.
    auto* p = reinterpret_cast<uint8_t*>(FBits) + 3;
    int64_t n = static_cast<int64_t>(FWidth) * FHeight;
    for (int64_t i = 0; i < n; ++i) p[i * 4] = alpha;
  }
  // Notifies even under MeasureOnly, when no pixel is written.
  Changed();
}

void TBitmap32::Clear(TColor32 fillColor) {
  if (Empty()) return;
  if (!MeasureOnly) {
    if (FClipping) {
      FillRect(FClipRect.left, FClipRect.top, FClipRect.right, FClipRect.bottom, fillColor);
    } else {
      // Rows are contiguous: fill row by row so no count passes an int.
      for (int y = 0; y < FHeight; ++y) FillDwords(ScanLine(y), FWidth, fillColor);
    }
  }
  Changed();
}

void TBitmap32::FillRect(int x1, int y1, int x2, int y2, TColor32 value) {
  // Each row fills x2 - x1 pixels; the area sent is the given rectangle.
  for (int y = y1; y < y2; ++y) FillDwords(PixelAddress(x1, y), x2 - x1, value);
  Changed(BuildRect(x1, y1, x2, y2), AREA_FLAG_RECT);
}

void TBitmap32::CopySizeTo(TBitmap32* dst) const {
  // Copies pixels as well as size; if either side is empty only the resize happens.
  dst->SetSize(FWidth, FHeight);
  if (Empty() || dst->Empty()) return;
  for (int y = 0; y < FHeight; ++y) MoveDwords(ScanLine(y), dst->ScanLine(y), FWidth);
}

void TBitmap32::CopySettingsTo(TBitmap32* dst) const {
  dst->SetDrawMode(FDrawMode);
  dst->SetCombineMode(FCombineMode);
  dst->SetWrapMode(FWrapMode);
  dst->SetMasterAlpha(FMasterAlpha);
  dst->OuterColor = OuterColor;
  // The resampler class is matched by name, then its settings are copied over.
  dst->SetResamplerClassName(ResamplerClassName());
  if (dst->Resampler() && FResampler) dst->Resampler()->Assign(FResampler.get());
  dst->Font().Assign(FFont.get());
}

void TBitmap32::SetResampler(std::unique_ptr<TCustomResampler> resampler) {
  if (!resampler || resampler.get() == FResampler.get()) return;
  FResampler = std::move(resampler);
  Changed();
}

std::string TBitmap32::ResamplerClassName() const { return FResampler ? FResampler->ClassName() : std::string(); }

void TBitmap32::SetResamplerClassName(const std::string& name) {
  if (name.empty() || name == ResamplerClassName()) return;
  // The named class comes from ResamplerList and is created with this bitmap as its owner.
  if (auto ref = ResamplerList().Find(name)) SetResampler(ref->Create(this));
}

void TBitmap32::DrawGraphic(TGraphic* graphic) {
  TCanvas canvas;
  // A temporary canvas on this DC lets the graphic draw into the pixels, then lets go of the
  // handle.
  canvas.SetHandle(FDC);
  graphic->Draw(canvas, TRect(0, 0, FWidth, FHeight));
  canvas.SetHandle(nullptr);
}

void TBitmap32::AssignFromBitmap(TBitmap* src) {
  SetSize(src->Width(), src->Height());
  if (Empty()) return;
  TCanvas& sc = src->Canvas();
  // The source canvas stays locked during the blit and is unlocked on both paths.
  sc.Lock();
  try {
    BitBlt(FDC, 0, 0, FWidth, FHeight, sc.Handle(), 0, 0, SRCCOPY);
  } catch (...) {
    sc.Unlock();
    throw;
  }
  sc.Unlock();
  // Sources other than 32-bit carry no alpha, so every pixel is made opaque.
  if (src->PixelFormat() != pf32bit) ResetAlpha();
  if (src->Transparent()) {
    // A pixel whose low 24 bits equal the key keeps its colour but gets alpha 0.
    TColor32 key = Color32(src->TransparentColor()) & 0x00FFFFFF;
    int64_t n = static_cast<int64_t>(FWidth) * FHeight;
    for (int64_t i = 0; i < n; ++i)
      if ((FBits[i] & 0x00FFFFFF) == key) FBits[i] &= 0x00FFFFFF;
  }
  FFont->Assign(&sc.Font());
}

void TBitmap32::Assign(const TPersistent* source) {
  // One notice at the end: the guard ends the update and calls Changed even on an exception or the
  // early return for self-assignment.
  BeginUpdate();
  struct Finally {
    TBitmap32* self;
    ~Finally() noexcept(false) {
      self->EndUpdate();
      self->Changed();
    }
  } finally{this};
  auto* src = const_cast<TPersistent*>(source);
  if (!src) {
    SetSize(0, 0);
  } else if (auto* b32 = dynamic_cast<TBitmap32*>(src)) {
    if (b32 == this) return;
    b32->CopySizeTo(this);
    b32->CopySettingsTo(this);
  } else if (auto* bmp = dynamic_cast<TBitmap*>(src)) {
    AssignFromBitmap(bmp);
  } else if (auto* pic = dynamic_cast<TPicture*>(src)) {
    TGraphic* g = pic->Graphic();
    if (auto* pb = dynamic_cast<TBitmap*>(g)) {
      AssignFromBitmap(pb);
    } else if (dynamic_cast<TIcon*>(g)) {
      // Drawn over white and over red: where the two agree the pixel is the
      // icon's, where they differ it is see-through.
      SetSize(pic->Width(), pic->Height());
      if (!Empty()) {
        Clear(0xFFFFFFFF);
        DrawGraphic(g);
        TBitmap32 other;
        other.SetSize(pic->Width(), pic->Height());
        other.Clear(0xFFFF0000);
        other.DrawGraphic(g);
        int64_t n = static_cast<int64_t>(FWidth) * FHeight;
        for (int64_t i = 0; i < n; ++i) {
          // An icon pixel that is see-through shows white on this copy and red on the other, so
          // the colours differ and it gets alpha 0; matching pixels become opaque.
          if ((FBits[i] & 0x00FFFFFF) == (other.Bits()[i] & 0x00FFFFFF))
            FBits[i] |= 0xFF000000u;
          else
            FBits[i] &= 0x00FFFFFF;
        }
      }
    } else if (g) {
      // Other graphics are drawn and made fully opaque.
      SetSize(pic->Width(), pic->Height());
      if (!Empty()) {
        DrawGraphic(g);
        ResetAlpha();
      }
    } else {
      SetSize(0, 0);
    }
  } else if (auto* graphic = dynamic_cast<TGraphic*>(src)) {
    SetSize(graphic->Width(), graphic->Height());
    if (!Empty()) {
      DrawGraphic(graphic);
      ResetAlpha();
    }
  } else {
    TCustomMap::Assign(source);
  }
}

void TBitmap32::AssignToBitmap(TBitmap* bmp) const {
  // The target is a 32-bit DIB so the rows line up with this bitmap's rows, 4 bytes per pixel.
  bmp->SetHandleType(bmDIB);
  bmp->SetPixelFormat(pf32bit);
  bmp->Canvas().Font().Assign(FFont.get());
  bmp->SetSize(FWidth, FHeight);
  if (Empty() || bmp->Empty()) return;
  // Row by row, so the alpha bytes arrive as they are.
  for (int y = 0; y < FHeight; ++y) std::memcpy(bmp->ScanLine(y), ScanLine(y), static_cast<size_t>(FWidth) * 4);
  bmp->SetModified(true);
}

void TBitmap32::AssignTo(TPersistent* dest) const {
  // A picture receives the copy in its Bitmap.
  if (auto* pic = dynamic_cast<TPicture*>(dest))
    AssignToBitmap(&pic->Bitmap());
  else if (auto* bmp = dynamic_cast<TBitmap*>(dest))
    AssignToBitmap(bmp);
  else
    TCustomMap::AssignTo(dest);
}

bool TBitmap32::Equal(const TBitmap32* other) const {
  if (!other) return false;
  if (Empty() || other->Empty()) return Empty() && other->Empty();
  // Bitmaps of different exact classes are never equal, even with identical pixels.
  if (typeid(*this) != typeid(*other)) return false;
  if (FWidth != other->FWidth || FHeight != other->FHeight) return false;
  return std::memcmp(FBits, other->FBits, static_cast<size_t>(FWidth) * FHeight * 4) == 0;
}

void TBitmap32::WriteData(TStream& stream) const {
  // An 8-byte header then the pixels; an empty bitmap writes the header only.
  int32_t w = FWidth, h = FHeight;
  stream.WriteBuffer(&w, 4);
  stream.WriteBuffer(&h, 4);
  if (FBits) stream.WriteBuffer(FBits, static_cast<int64_t>(FWidth) * FHeight * 4);
}

void TBitmap32::ReadData(TStream& stream) {
  struct Finally {
    TBitmap32* self;
    // Changed runs even when reading fails.
    ~Finally() noexcept(false) { self->Changed(); }
  } finally{this};
  int32_t w = 0, h = 0;
  stream.ReadBuffer(&w, 4);
  stream.ReadBuffer(&h, 4);
  // A damaged size is refused before storage is made for it.  The pixel
  // count is compared, not its bytes: near 2^31 x 2^31 those pass 63 bits.
  const int64_t pixels = static_cast<int64_t>(std::max(w, 0)) * std::max(h, 0);
  // Sides below zero count as 0; e.g. 1000 x 1000 needs at least 4000000 bytes left after the
  // header.
  if (pixels > (stream.Size() - stream.Position()) / 4) throw EReadError("Stream read error");
  SetSize(w, h);
  if (FBits) stream.ReadBuffer(FBits, pixels * 4);
}

bool TBitmap32::StoresData(const TPersistent* ancestor) const {
  // Without an ancestor, data is stored only when there are pixels; an ancestor that is not a
  // TBitmap32 always forces it.
  if (!ancestor) return !Empty();
  const auto* other = dynamic_cast<const TBitmap32*>(ancestor);
  return !other || !other->Equal(this);
}

namespace {

// The streamed property "Data" as a form resource holds it: exactly what
// WriteData writes, checked whole before the bitmap is touched.
void ReadDataProperty(TBitmap32& bitmap, const TFormValue& value) {
  if (value.Kind != TFormValue::vkBinary)
    RaisePropertyError("Invalid property value: bitmap data expected, not " + value.Describe());
  const std::string& data = value.Str;
  if (data.size() < 8)
    RaisePropertyError("Invalid property value: bitmap data of " + std::to_string(data.size()) +
                       " bytes ends before its size");
  int32_t w = 0, h = 0;
  std::memcpy(&w, data.data(), 4);
  std::memcpy(&h, data.data() + 4, 4);
  const std::string size = std::to_string(w) + " x " + std::to_string(h);
  if (w < 0 || h < 0) RaisePropertyError("Invalid property value: bitmap data of " + size + " pixels");
  // A size must match exactly, e.g. 2 x 3 needs 8 + 24 = 32 bytes; the unsigned math cannot
  // overflow for sides below 2^31.
  const uint64_t needed = 8 + static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
  if (data.size() != needed)
    RaisePropertyError("Invalid property value: bitmap data of " + size + " pixels needs " + std::to_string(needed) +
                       " bytes, not " + std::to_string(data.size()));
  // The checked bytes go into a memory stream so ReadData reads them as a stream would supply
  // them.
  TMemoryStream stream;
  stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  stream.SetPosition(0);
  bitmap.ReadData(stream);
}

void RegisterBitmap32Class() {
  RegisterClass<TBitmap32, TPersistent>("TBitmap32");
  RegisterProperty<TBitmap32>("Data", ReadDataProperty);
}
}  // namespace

// ---- Pixel reads

TColor32 TBitmap32::GetPixelClipped(int x, int y) const {
  // Anything outside the clip, including any read on an empty clip, returns OuterColor.
  if (x >= FClipRect.left && x < FClipRect.right && y >= FClipRect.top && y < FClipRect.bottom) return GetPixel(x, y);
  return OuterColor;
}

TColor32 TBitmap32::GetPixelWrapped(int x, int y) const {
  // An empty clip has nothing to wrap into.
  if (FClipRect.IsEmpty()) return OuterColor;
  // The wrap procedure for the current mode folds the coordinate into the clip's first and last
  // pixel.
  TWrapProc f = WRAP_PROCS[FWrapMode];
  return GetPixel(f(x, FClipRect.left, FClipRect.right - 1), f(y, FClipRect.top, FClipRect.bottom - 1));
}

TColor32 TBitmap32::GetPixel256(int x, int y) const {
  // Coordinates are in 1/256 pixel; XOR 255 turns the fraction into the left/upper weight, e.g. x
  // = 640 is pixel 2 with fraction 128, weight GammaLUT[127].
  uint32_t wx = GammaLUT[(x & 255) ^ 255];
  uint32_t wy = GammaLUT[(y & 255) ^ 255];
  // Reads the pixel right of and the row below this one, so the caller keeps x >> 8 and y >> 8
  // below the last column and row.
  const TColor32* p1 = PixelAddress(x >> 8, y >> 8);
  return Mix4Pixels(wx, wy, p1, p1 + FWidth);
}

TColor32 TBitmap32::GetPixel256Clipped(int x, int y) const {
  if (x < 0 || y < 0) return OuterColor;
  // The last column and row start at (side - 1) x 256, e.g. width 10 gives 2304.
  int64_t xm = static_cast<int64_t>(FWidth - 1) * 256;
  int64_t ym = static_cast<int64_t>(FHeight - 1) * 256;
  if (FWidth <= 0 || FHeight <= 0) return OuterColor;
  // Strictly inside blends four pixels; exactly on the last column or row reads that edge pixel
  // with no blend; past them is OuterColor.
  if (x < xm && y < ym) return GetPixel256(x, y);
  if (x == xm && y <= ym) return GetPixel(FWidth - 1, y >> 8);
  if (x <= xm && y == ym) return GetPixel(x >> 8, FHeight - 1);
  return OuterColor;
}

namespace {
// Turns 16.16 into 24.8 with rounding: 1.5 is 98304, and (98304 + 127) >> 8 = 384.
inline int To256(TFixed v) { return static_cast<int>((static_cast<int64_t>(v) + 127) >> 8); }
}  // namespace

TColor32 TBitmap32::GetPixelFixed(TFixed x, TFixed y) const {
  TColor32 c = GetPixel256(To256(x), To256(y));
  // The mix may use SIMD state, so it is closed before returning.
  EndMMXBlock();
  return c;
}

TColor32 TBitmap32::GetPixelFixedClipped(TFixed x, TFixed y) const {
  TColor32 c = GetPixel256Clipped(To256(x), To256(y));
  EndMMXBlock();
  return c;
}

TColor32 TBitmap32::GetPixelFixedWrapped(TFixed x, TFixed y) const {
  if (FClipRect.IsEmpty()) return OuterColor;
  TWrapProc f = WRAP_PROCS[FWrapMode];
  int l = FClipRect.left, r = FClipRect.right - 1, t = FClipRect.top, b = FClipRect.bottom - 1;
  // Both neighbours are wrapped separately, so at the clip edge the second pixel can come from the
  // other side.
  int x1 = f(x >> 16, l, r), x2 = f((x >> 16) + 1, l, r);
  int y1 = f(y >> 16, t, b), y2 = f((y >> 16) + 1, t, b);
  // Bits 8 to 15 of the fraction weigh the right and lower pixels, e.g. x = 2.25 gives 64; unlike
  // GetPixel256 no gamma table is used.
  uint32_t wx = (static_cast<uint32_t>(x) >> 8) & 255;
  uint32_t wy = (static_cast<uint32_t>(y) >> 8) & 255;
  TColor32 upper = CombinePixel(GetPixel(x2, y1), GetPixel(x1, y1), wx);
  TColor32 lower = CombinePixel(GetPixel(x2, y2), GetPixel(x1, y2), wx);
  TColor32 c = CombinePixel(lower, upper, wy);
  EndMMXBlock();
  return c;
}
