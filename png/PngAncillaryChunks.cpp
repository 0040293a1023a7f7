/*
 * Reads and writes PNG's palette, transparency, gamma, time and text chunks for a TPNGChunkList
 * that keeps the image in displayed values. Loading gAMA fills the list's GammaCurve and
 * InverseGammaCurve. Loading PLTE then passes each file colour through GammaCurve into the
 * header's DIB colour table, and saving PLTE passes it back through InverseGammaCurve, so a gAMA
 * read after PLTE leaves the palette uncorrected. tRNS keeps per-entry alphas or key samples in
 * Alphas, decides whether a one-colour mask can draw them, and uses the same curves to convert its
 * key between file samples and displayed colours. The text chunks split keyword from text at the
 * first zero byte, and zTXt also inflates or deflates the text.
 */
#include "png/PngAncillaryChunks.h"

#include <cmath>
#include <cstring>

#include "png/PngErrors.h"
#include "png/PngHeaderChunk.h"
#include "png/PngCodec.h"
#include "png/PngZlib.h"

namespace {

// Packs red into the low byte, giving 0x00BBGGRR, the order that TransparentColor returns.
uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }

// The displayed value of a grey or colour sample at the image's depth: what
// the decoder puts on screen for it (high byte, grey ramp, gamma).
uint8_t DisplayedSample(const TPNGChunkList& png, uint8_t depth, uint16_t sample) {
  // A 16-bit sample uses its high byte. Depths below 8 are stretched to 0..255 with rounding: at
  // depth 2, max is 3, so sample 2 gives (510 + 1) / 3 = 170 before the curve.
  if (depth == 16) return png.GammaCurve[sample >> 8];
  if (depth >= 8) return png.GammaCurve[sample & 0xFF];
  const unsigned max = (1u << depth) - 1;
  const unsigned s = sample > max ? max : sample;
  return png.GammaCurve[(s * 255 + max / 2) / max];
}

// The sample at the image's depth that displays as `value`.
uint16_t SampleForDisplayed(const TPNGChunkList& png, uint8_t depth, uint8_t value) {
  // The gamma is undone first, then the value is scaled to the depth. At 16 bits it is multiplied
  // by 257, so 0xFF becomes 0xFFFF. Below 8 bits it is rounded: at depth 2, a value of 170 gives
  // (510 + 127) / 255 = 2.
  const unsigned v = png.InverseGammaCurve[value];
  if (depth == 16) return static_cast<uint16_t>(v * 257);
  if (depth >= 8) return static_cast<uint16_t>(v);
  const unsigned max = (1u << depth) - 1;
  return static_cast<uint16_t>((v * max + 127) / 255);
}

// The curve for a gAMA value. Files carry a handful of values, so the last
// few curves are kept: their powers are the costly part of a small image.
const uint8_t* GammaCurveFor(uint32_t g) {
  struct Entry {
    uint32_t Gamma = 0;
    uint8_t Curve[256];
  };
  // Each thread has its own four slots, so no lock is needed; slots are replaced in turn, and
  // Gamma 0 marks an empty one, a value the only caller never asks for.
  thread_local Entry cache[4];
  thread_local unsigned next = 0;
  for (const Entry& e : cache)
    if (e.Gamma == g) return e.Curve;
  Entry& e = cache[next++ % 4];
  // gAMA holds 100000 times the file's exponent, and the curve raises to 1 / (gamma * 2.2). For
  // example, g = 45455 gives 0.45455 * 2.2, about 1.0, so the curve is close to identity.
  const long double exponent = 1.0L / (static_cast<long double>(g) / 100000.0L * 2.2L);
  for (int i = 0; i < 256; ++i) {
    const long double base = static_cast<long double>(i) / 255.0L;
    const long double p = i == 0 ? 0.0L : std::pow(base, exponent);
    long double v = std::nearbyint(p * 255.0L);
    if (!(v >= 0)) v = 0;  // also NaN
    if (v > 255) v = 255;
    e.Curve[i] = static_cast<uint8_t>(v);
  }
  e.Gamma = g;
  return e.Curve;
}

}  // namespace

// --- PLTE -------------------------------------------------------------------

void TChunkPLTE::Assign(const TChunk& source) {
  const auto* src = dynamic_cast<const TChunkPLTE*>(&source);
  if (!src) RaisePNGError<EPngError>(PngMessages::IncompatibleChunks);
  Count = src->Count;  // the colours travel with the header
}

bool TChunkPLTE::LoadFromStream(TStream& stream, const TChunkName& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  // A palette holds whole RGB triples, at most 256 of them (768 bytes); an empty chunk passes this
  // check and gives Count 0.
  if (DataSize() % 3 != 0 || DataSize() > 768) RaisePNGError<EPNGInvalidPalette>(PngMessages::InvalidPalette);
  Count = DataSize() / 3;
  TChunkIHDR& header = GetHeader();
  const uint8_t* gamma = Owner()->GammaCurve;
  const uint8_t* d = Data();
  for (uint32_t i = 0; i < Count; ++i) {
    TPngRGBQuad& e = header.DIBInfo.bmiColors[i];
    e.rgbRed = gamma[d[i * 3]];
    e.rgbGreen = gamma[d[i * 3 + 1]];
    e.rgbBlue = gamma[d[i * 3 + 2]];
    // Each file colour is stored through the curve in force when this chunk loads, and the
    // reserved byte is cleared.
    e.rgbReserved = 0;
  }
  return true;
}

bool TChunkPLTE::SaveToStream(TStream& stream) {
  // Entries past 256 are not written, which matches the 768-byte limit that LoadFromStream
  // enforces.
  const uint32_t count = Count > 256 ? 256 : Count;
  ResizeData(count * 3);
  const TChunkIHDR& header = GetHeader();
  const uint8_t* inverse = Owner()->InverseGammaCurve;
  uint8_t* d = Data();
  for (uint32_t i = 0; i < count; ++i) {
    const TPngRGBQuad& e = header.DIBInfo.bmiColors[i];
    d[i * 3] = inverse[e.rgbRed];
    d[i * 3 + 1] = inverse[e.rgbGreen];
    d[i * 3 + 2] = inverse[e.rgbBlue];
  }
  return SaveData(stream);
}

uint32_t TChunkPLTE::Item(unsigned index) const {
  // Both bounds are checked, so an index past this palette's Count raises even when it is below
  // 256.
  if (index >= Count || index > 255) RaisePNGError<EPngError>(PngMessages::UnknownPalEntry);
  const TPngRGBQuad& e = GetHeader().DIBInfo.bmiColors[index];
  // Unlike Rgb, this puts red in the high byte.
  return (uint32_t(e.rgbRed) << 16) | (uint32_t(e.rgbGreen) << 8) | e.rgbBlue;
}

// --- tRNS -------------------------------------------------------------------

void TChunktRNS::Assign(const TChunk& source) {
  // Only a tRNS source brings its alphas and mask flag; TChunk::Assign runs for any source.
  if (const auto* src = dynamic_cast<const TChunktRNS*>(&source)) {
    std::memcpy(Alphas, src->Alphas, sizeof(Alphas));
    MaskTransparency = src->MaskTransparency;
  }
  TChunk::Assign(source);
}

bool TChunktRNS::LoadFromStream(TStream& stream, const TChunkName& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  if (DataSize() > 256) RaisePNGError<EPNGInvalidPalette>(PngMessages::InvalidPalette);
  // Entries the chunk leaves out read as 255 (opaque); a 3-byte tRNS leaves entries 3 to 255
  // opaque.
  std::memset(Alphas, 255, sizeof(Alphas));
  if (DataSize() > 0) std::memcpy(Alphas, Data(), DataSize());
  switch (GetHeader().ColorType) {
    // A key shorter than its samples would be padded with 255s and make
    // some other colour see-through: such a chunk keys nothing.
    case 0: MaskTransparency = DataSize() >= 2; break;
    case 2: MaskTransparency = DataSize() >= 6; break;
    case 3: MaskTransparency = PaletteKeyDrawsRight(); break;
    default: MaskTransparency = false; break;
  }
  return true;
}

// The mask draws one colour fully transparent and every other one opaque.
// That is a palette's alpha only when a single entry is below 255, at 0, and
// no other entry shows its colour; partial alpha, several see-through
// entries or a shared colour need per-entry blending.
bool TChunktRNS::PaletteKeyDrawsRight() const {
  // keyed holds the single entry at alpha 0, or -1 while none has been found. For example, alphas
  // {255, 0, 255} key entry 1, while {0, 0} or {128} return false.
  int keyed = -1;
  for (uint32_t i = 0; i < DataSize(); ++i) {
    if (Alphas[i] == 255) continue;
    if (Alphas[i] != 0 || keyed >= 0) return false;
    keyed = static_cast<int>(i);
  }
  if (keyed < 0) return false;
  const auto* plte = Owner()->Chunks().ItemFromClass<TChunkPLTE>();
  // Without a PLTE chunk the colour table is not checked for shared colours.
  if (!plte) return true;
  const TPngRGBQuad* colours = GetHeader().DIBInfo.bmiColors;
  const TPngRGBQuad& key = colours[keyed];
  // Only entries within the palette's Count are compared with the key.
  for (uint32_t i = 0; i < plte->Count && i < 256; ++i) {
    const TPngRGBQuad& e = colours[i];
    if (int(i) != keyed && e.rgbRed == key.rgbRed && e.rgbGreen == key.rgbGreen && e.rgbBlue == key.rgbBlue)
      return false;
  }
  return true;
}

bool TChunktRNS::SaveToStream(TStream& stream) {
  // Alphas goes back into the chunk data only when the size set by load or SetTransparentColor
  // fits it.
  if (DataSize() <= 256 && DataSize() > 0) std::memcpy(Data(), Alphas, DataSize());
  return SaveData(stream);
}

uint32_t TChunktRNS::TransparentColor() const {
  const TChunkIHDR& header = GetHeader();
  const TPNGChunkList& png = *Owner();
  switch (header.ColorType) {
    case 0: {
      // A grey key is two big-endian bytes, displayed through the same curve as the pixels.
      const uint8_t v = DisplayedSample(png, header.BitDepth, ReadBE16(Alphas));
      return Rgb(v, v, v);
    }
    case 2:
      return Rgb(DisplayedSample(png, header.BitDepth, ReadBE16(Alphas)),
                 DisplayedSample(png, header.BitDepth, ReadBE16(Alphas + 2)),
                 DisplayedSample(png, header.BitDepth, ReadBE16(Alphas + 4)));
    case 3:
      // The entry's colour as the DIB shows it; an entry past the palette's
      // end is black there, like the pixels that use it.
      for (uint32_t i = 0; i < DataSize() && i < 256; ++i) {
        if (Alphas[i] == 0) {
          if (!png.Chunks().ItemFromClass<TChunkPLTE>()) return 0;
          const TPngRGBQuad& e = header.DIBInfo.bmiColors[i];
          return Rgb(e.rgbRed, e.rgbGreen, e.rgbBlue);
        }
      }
      return 0;
    default: return 0;
  }
}

void TChunktRNS::SetTransparentColor(uint32_t color) {
  // Clearing Alphas leaves zeros in the key bytes that grey and RGB do not use; the palette case
  // then fills 255 below the entry it finds.
  std::memset(Alphas, 0, sizeof(Alphas));
  MaskTransparency = true;
  const TChunkIHDR& header = GetHeader();
  const TPNGChunkList& png = *Owner();
  // color comes as 0x00BBGGRR, the form that TransparentColor returns.
  const uint8_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  switch (header.ColorType) {
    case 0:
      ResizeData(2);
      WriteBE16(Alphas, SampleForDisplayed(png, header.BitDepth, r));
      break;
    case 2:
      ResizeData(6);
      WriteBE16(Alphas, SampleForDisplayed(png, header.BitDepth, r));
      WriteBE16(Alphas + 2, SampleForDisplayed(png, header.BitDepth, g));
      WriteBE16(Alphas + 4, SampleForDisplayed(png, header.BitDepth, b));
      break;
    case 3: {
      // Only entries that the image's depth can index.
      const int bpp = header.DIBBitsPerPixel();
      // A depth of 1 searches 2 entries and a depth of 4 searches 16; other depths search all 256.
      const unsigned entries = bpp > 0 && bpp < 8 ? 1u << bpp : 256u;
      unsigned found = 0;
      for (unsigned i = 0; i < entries; ++i) {
        const TPngRGBQuad& e = header.DIBInfo.bmiColors[i];
        if (e.rgbRed == r && e.rgbGreen == g && e.rgbBlue == b) {
          found = i;
          break;
        }
      }
      // If no entry matches, found stays 0 and entry 0 becomes the key. The chunk holds found + 1
      // bytes, 255 for each earlier entry and then 0; for example, found = 3 gives {255, 255, 255,
      // 0}.
      std::memset(Alphas, 255, found);
      ResizeData(found + 1);
      break;
    }
    default: break;
  }
  // The key goes into the chunk data so that SaveToStream writes it.
  if (DataSize() > 0) std::memcpy(Data(), Alphas, DataSize());
}

// --- gAMA -------------------------------------------------------------------

TChunkgAMA::TChunkgAMA(TPNGChunkList* owner) : TChunk(owner) {
  SetNameFrom("gAMA");
  // This gives the data its 4 bytes at once, so Gamma reads the stored 1 until a load replaces it.
  SetGamma(1);
}

uint32_t TChunkgAMA::Gamma() const { return DataSize() == 4 ? ReadBE32(Data()) : 1; }

void TChunkgAMA::SetGamma(uint32_t value) {
  // The data is resized only when its size is wrong; otherwise the value is written over the
  // existing 4 bytes.
  if (DataSize() != 4) ResizeData(4);
  WriteBE32(Data(), value);
}

void TChunkgAMA::Assign(const TChunk& source) {
  const auto* src = dynamic_cast<const TChunkgAMA*>(&source);
  if (!src) RaisePNGError<EPngError>(PngMessages::IncompatibleChunks);
  SetGamma(src->Gamma());
}

bool TChunkgAMA::LoadFromStream(TStream& stream, const TChunkName& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  // A damaged value (wrong size, zero, or past the format's signed range)
  // leaves the tables alone rather than darkening the whole image.
  if (DataSize() != 4) return true;
  const uint32_t g = Gamma();
  if (g == 0 || g > 0x7FFFFFFFu) return true;
  TPNGChunkList& png = *Owner();
  const uint8_t* curve = GammaCurveFor(g);
  for (int i = 0; i < 256; ++i) {
    png.GammaCurve[i] = curve[i];
    // The inverse is filled by scattering. When several inputs map to one output, the largest
    // input wins, and outputs that no input reaches keep their earlier value, which is identity
    // after ResetGammaCurves.
    png.InverseGammaCurve[curve[i]] = static_cast<uint8_t>(i);
  }
  return true;
}

// --- tIME -------------------------------------------------------------------

void TChunktIME::Assign(const TChunk& source) {
  if (const auto* src = dynamic_cast<const TChunktIME*>(&source)) {
    Year = src->Year;
    Month = src->Month;
    Day = src->Day;
    Hour = src->Hour;
    Minute = src->Minute;
    Second = src->Second;
  }
  TChunk::Assign(source);
}

bool TChunktIME::LoadFromStream(TStream& stream, const TChunkName& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  // With any other size the fields keep their earlier values, which are zero for a new chunk.
  if (DataSize() == 7) {
    const uint8_t* d = Data();
    Year = ReadBE16(d);
    Month = d[2];
    Day = d[3];
    Hour = d[4];
    Minute = d[5];
    Second = d[6];
  }
  return true;
}

bool TChunktIME::SaveToStream(TStream& stream) {
  // Always rewritten as 7 bytes from the fields, whatever data the load kept.
  ResizeData(7);
  uint8_t* d = Data();
  WriteBE16(d, Year);
  d[2] = Month;
  d[3] = Day;
  d[4] = Hour;
  d[5] = Minute;
  d[6] = Second;
  return SaveData(stream);
}

// --- tEXt and zTXt ----------------------------------------------------------

uint32_t TChunktEXt::SplitKeyword() {
  const uint8_t* d = Data();
  // The keyword ends at the first zero byte; without one, the whole data is the keyword.
  const auto* zero = static_cast<const uint8_t*>(std::memchr(d, 0, DataSize()));
  const uint32_t at = zero ? static_cast<uint32_t>(zero - d) : DataSize();
  Keyword.assign(reinterpret_cast<const char*>(d), at);
  return at;
}

void TChunktEXt::Assign(const TChunk& source) {
  if (const auto* src = dynamic_cast<const TChunktEXt*>(&source)) {
    Keyword = src->Keyword;
    Text = src->Text;
  }
}

bool TChunktEXt::LoadFromStream(TStream& stream, const TChunkName& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  // A chunk of 2 bytes or fewer leaves Keyword and Text unchanged. With 5 bytes and the zero at 2,
  // Text gets 5 - 2 - 1 = 2 bytes.
  if (DataSize() > 2) {
    const uint32_t zero = SplitKeyword();
    if (zero < DataSize())
      Text.assign(reinterpret_cast<const char*>(Data()) + zero + 1, DataSize() - zero - 1);
    else
      Text.clear();
  }
  return true;
}

bool TChunktEXt::SaveToStream(TStream& stream) {
  // The layout is the keyword, one zero byte, then the text, with no terminator after the text.
  ResizeData(static_cast<uint32_t>(Keyword.size() + Text.size() + 1));
  uint8_t* d = Data();
  std::memcpy(d, Keyword.data(), Keyword.size());
  d[Keyword.size()] = 0;
  std::memcpy(d + Keyword.size() + 1, Text.data(), Text.size());
  return SaveData(stream);
}

bool TChunkzTXt::LoadFromStream(TStream& stream, const TChunkName& type, uint32_t size) {
  TChunk::LoadFromStream(stream, type, size);
  // Below 4 bytes nothing is parsed, and Keyword and Text keep their values.
  if (DataSize() < 4) return true;
  const uint32_t zero = SplitKeyword();
  Text.clear();
  // Without its separator and method byte the chunk holds no text.
  if (zero + 2 > DataSize()) return true;
  // Method byte 0 is deflate, the only method PNG defines; any other value leaves Text empty.
  if (Data()[zero + 1] != 0) return true;
  std::vector<uint8_t> out;
  std::string error;
  // A failed inflate also leaves Text empty, and its error string is dropped.
  if (InflateTextBuffer(Data() + zero + 2, DataSize() - zero - 2, out, error))
    Text.assign(reinterpret_cast<const char*>(out.data()), out.size());
  return true;
}

bool TChunkzTXt::SaveToStream(TStream& stream) {
  // Empty text is saved as one space, and Text keeps that space after the save.
  if (Text.empty()) Text = " ";
  std::vector<uint8_t> out;
  std::string error;
  // If deflate fails, nothing is written and the call returns false.
  if (!DeflateTextBuffer(reinterpret_cast<const uint8_t*>(Text.data()), Text.size(), Owner()->CompressionLevel, error,
                         out))
    return false;
  // The layout is the keyword, a zero separator, method byte 0, then the compressed stream.
  ResizeData(static_cast<uint32_t>(Keyword.size() + 2 + out.size()));
  uint8_t* d = Data();
  std::memcpy(d, Keyword.data(), Keyword.size());
  d[Keyword.size()] = 0;
  d[Keyword.size() + 1] = 0;
  std::memcpy(d + Keyword.size() + 2, out.data(), out.size());
  return SaveData(stream);
}
