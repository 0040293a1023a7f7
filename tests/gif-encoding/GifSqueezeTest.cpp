// Squeezing images before they are written.
#include <gtest/gtest.h>

#include "GifEncodingUtil.h"
#include "gif/GIFSqueeze.h"

namespace {

void Load(TGIFImage& image, const Bytes& data) {
  TMemoryStream s;
  s.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  s.SetPosition(0);
  image.LoadFromStream(s);
}

TGifBuilder& Comment(TGifBuilder& b) { return b.Raw({0x21, 0xFE, 2, 'h', 'i', 0}); }
TGifBuilder& Loop(TGifBuilder& b) {
  b.Raw({0x21, 0xFF, 0x0B});
  for (char c : std::string("NETSCAPE2.0")) b.Raw({c});
  return b.Raw({3, 1, 0, 0, 0});
}
// A 2 x 2 frame at (x, y) of 2-bit literals.
TGifBuilder& Frame(TGifBuilder& b, int x, int y, const std::vector<int>& px) {
  return b.Descriptor(x, y, 2, 2).ImageData(2, Literals(2, px));
}

int ExtensionCount(TGIFImage& image, int frame) { return image.Images()[frame]->Extensions().Count(); }

TEST(GifSqueeze, TidyDropsWhatChangesNothing) {
  TGifBuilder b;
  b.Header(4, 4, 1);
  Loop(b);
  Comment(b);
  b.Gce(1, 0);  // no delay, no transparency: changes nothing
  Frame(b, 0, 0, {0, 1, 2, 3});
  Loop(b);  // a second loop extension, out of place
  b.Gce(0, 50, 3);
  Frame(b, 2, 2, {3, 3, 1, 1});
  b.Trailer();
  TGIFImage image;
  Load(image, b.Data);
  ASSERT_EQ(image.Images().Count(), 2);
  ASSERT_EQ(ExtensionCount(image, 0), 3);
  SqueezeImage(image, soTidy, 0, 8, 0);
  // Frame 0 keeps only its loop; frame 1 keeps its transparent control extension.
  ASSERT_EQ(ExtensionCount(image, 0), 1);
  EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(image.Images()[0]->Extensions()[0]), nullptr);
  ASSERT_EQ(ExtensionCount(image, 1), 1);
  ASSERT_NE(image.Images()[1]->GraphicControlExtension(), nullptr);
  EXPECT_TRUE(image.Images()[1]->Transparent());
  // And it still decodes.
  TOracleImage o;
  ASSERT_TRUE(OracleLoadBytes(SaveWithEncoder(image), o));
  EXPECT_EQ(o.Loops, 0);
  EXPECT_EQ(o.Frames[1].Delay, 50);
  EXPECT_EQ(o.Frames[1].Transparent, 3);
}

TEST(GifSqueeze, TransparencyNobodyUsesIsDropped) {
  TGifBuilder b;
  b.Header(2, 2, 1).Gce(0, 10, 3);
  Frame(b, 0, 0, {0, 1, 2, 1});
  b.Trailer();
  TGIFImage image;
  Load(image, b.Data);
  ASSERT_TRUE(image.Images()[0]->Transparent());
  SqueezeImage(image, soTidy, 0, 8, 0);
  EXPECT_FALSE(image.Images()[0]->Transparent());
}

TEST(GifSqueeze, TrimmedAwayFrameHandsOnItsDelay) {
  TGifBuilder b;
  b.Header(4, 4, 1).Gce(1, 20, 3);
  Frame(b, 0, 0, {0, 1, 3, 3});
  b.Gce(1, 30, 3);
  Frame(b, 2, 2, {3, 3, 3, 3});  // nothing but transparent pixels
  b.Trailer();
  TGIFImage image;
  Load(image, b.Data);
  ASSERT_EQ(image.Images().Count(), 2);
  SqueezeImage(image, soTrimFrames, 0, 8, 0);
  ASSERT_EQ(image.Images().Count(), 1);
  EXPECT_EQ(image.Images()[0]->GraphicControlExtension()->Delay(), 50);
  // The first frame lost its transparent bottom row.
  EXPECT_EQ(image.Images()[0]->Height(), 1);
}

TEST(GifSqueeze, PackedTablesKeepTheColours) {
  TGifBuilder b;
  b.Header(2, 2, 1);
  Frame(b, 0, 0, {3, 3, 3, 1});
  b.Trailer();
  TGIFImage image;
  Load(image, b.Data);
  SqueezeImage(image, soPackColorMaps, 0, 8, 0);
  TOracleImage o;
  ASSERT_TRUE(OracleLoadBytes(SaveWithEncoder(image), o));
  // Grey 3 is used most: it comes first; grey 1 next; the unused ones go.
  ASSERT_GE(o.GlobalMap.size(), 6u);
  EXPECT_EQ(o.GlobalMap[0], 3);
  EXPECT_EQ(o.GlobalMap[3], 1);
  EXPECT_EQ(o.Frames[0].Raster, (Bytes{0, 0, 0, 1}));
}

TEST(GifSqueeze, CallersPaletteCannotBeAskedFor) {
  TGifBuilder b;
  b.Header(2, 2, 1);
  Comment(b);
  Frame(b, 0, 0, {0, 1, 2, 3});
  b.Trailer();
  TGIFImage image;
  Load(image, b.Data);
  try {
    SqueezeImage(image, soAll, 9, 8, 0);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Invalid reduction method");
  }
  EXPECT_EQ(ExtensionCount(image, 0), 1);
  TGIFImage empty;
  SqueezeImage(empty, soAll, 9, 8, 0);  // nothing to do
}

}  // namespace

namespace {

// What a form writer stores of a picture: WriteData through the graphic class.
Bytes FormData(TGIFImage& image, bool squeeze) {
  SqueezeOnWrite = squeeze;
  TMemoryStream s;
  try {
    static_cast<TGraphic&>(image).WriteData(s);
  } catch (...) {
    SqueezeOnWrite = false;
    throw;
  }
  SqueezeOnWrite = false;
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}

// Every frame's picture as a viewer shows it, from giflib's reading: RGB,
// or -1 where nothing has been painted; disposal 2 clears, 3 restores.
std::vector<std::vector<int>> Shown(const TOracleImage& o) {
  std::vector<int> screen(static_cast<size_t>(o.Width) * o.Height, -1);
  std::vector<std::vector<int>> shown;
  for (const TOracleFrame& f : o.Frames) {
    const std::vector<int> before = screen;
    const Bytes& map = f.LocalMap.empty() ? o.GlobalMap : f.LocalMap;
    for (int y = 0; y < f.Height; ++y)
      for (int x = 0; x < f.Width; ++x) {
        const int p = f.Raster[static_cast<size_t>(y) * f.Width + x];
        if (p == f.Transparent) continue;
        const size_t c = static_cast<size_t>(p) * 3;
        screen[static_cast<size_t>(f.Top + y) * o.Width + f.Left + x] = map[c] << 16 | map[c + 1] << 8 | map[c + 2];
      }
    shown.push_back(screen);
    if (f.Disposal == 3) screen = before;
    if (f.Disposal == 2)
      for (int y = f.Top; y < f.Top + f.Height; ++y)
        for (int x = f.Left; x < f.Left + f.Width; ++x) screen[static_cast<size_t>(y) * o.Width + x] = -1;
  }
  return shown;
}

TEST(GifSqueeze, FormStreamsAreSqueezedOnlyWhenAsked) {
  // Three full-screen frames: the second changes a 2 x 2 block of the first,
  // the third, transparent, sets one pixel.
  std::vector<int> first(64), second, third(64, 15);
  for (int i = 0; i < 64; ++i) first[static_cast<size_t>(i)] = i % 7;
  second = first;
  for (int i : {27, 28, 35, 36}) second[static_cast<size_t>(i)] = 9;
  third[50] = 12;
  TGifBuilder b;
  b.Header(8, 8, 3);
  Loop(b);
  Comment(b);
  b.Gce(1, 10);
  b.Descriptor(0, 0, 8, 8).ImageData(4, Literals(4, first));
  b.Gce(1, 10, 15);
  b.Descriptor(0, 0, 8, 8).ImageData(4, Literals(4, second));
  b.Gce(1, 10, 15);
  b.Descriptor(0, 0, 8, 8).ImageData(4, Literals(4, third));
  b.Trailer();

  TGIFImage plainImage, squeezedImage;
  Load(plainImage, b.Data);
  Load(squeezedImage, b.Data);
  const Bytes plain = FormData(plainImage, false);
  const Bytes squeezed = FormData(squeezedImage, true);
  // Unset, the stream is the image as it was.
  EXPECT_EQ(ExtensionCount(plainImage, 0), 3);
  TOracleImage p, q;
  ASSERT_TRUE(OracleLoadBytes(plain, p));
  ASSERT_TRUE(OracleLoadBytes(squeezed, q));
  ASSERT_EQ(p.Frames.size(), 3u);
  ASSERT_EQ(q.Frames.size(), 3u);
  for (const TOracleFrame& f : p.Frames) EXPECT_EQ(f.Width * f.Height, 64);
  // Set, the comment is gone and what repeats or is transparent is cut away.
  EXPECT_EQ(ExtensionCount(squeezedImage, 0), 2);
  EXPECT_LT(squeezed.size(), plain.size());
  EXPECT_EQ(q.Frames[0].Width * q.Frames[0].Height, 64);
  EXPECT_EQ((std::vector<int>{q.Frames[1].Left, q.Frames[1].Top, q.Frames[1].Width, q.Frames[1].Height}),
            (std::vector<int>{3, 3, 2, 2}));
  EXPECT_EQ((std::vector<int>{q.Frames[2].Left, q.Frames[2].Top, q.Frames[2].Width, q.Frames[2].Height}),
            (std::vector<int>{2, 6, 1, 1}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(q.Frames[i].Delay, 10) << "frame " << i;
  EXPECT_EQ(q.Loops, 0);
  // And every frame still shows the same picture.
  EXPECT_EQ(Shown(q), Shown(p));
  // The stream reads back as the squeezed image.
  TGIFImage again;
  TMemoryStream s;
  s.WriteBuffer(squeezed.data(), static_cast<int64_t>(squeezed.size()));
  s.SetPosition(0);
  static_cast<TGraphic&>(again).ReadData(s);
  EXPECT_EQ(again.Images().Count(), 3);
}

}  // namespace
