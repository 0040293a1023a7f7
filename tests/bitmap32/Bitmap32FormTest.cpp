// A bitmap's streamed "Data" read from a form resource.
#include <gtest/gtest.h>

#include "bitmap32/Bitmap32.h"
#include "classlib/FormReader.h"
#include "classlib/SysUtils.h"

namespace {

// Exposes a TBitmap32 as the published "Bitmap" property, so form text such as "Bitmap.Data =
// {...}" is streamed into the bitmap.
struct TPictureHolder : TComponent {
  using TComponent::TComponent;
  TBitmap32 Bitmap;
};

// Runs during static initialisation, so the class and property are known before any test reads a
// form.
const bool kRegistered = [] {
  RegisterClass<TPictureHolder, TComponent>("TPictureHolder");
  RegisterObjectProperty<TPictureHolder>("Bitmap", [](TPictureHolder& h) -> TPersistent* { return &h.Bitmap; });
  return true;
}();

TEST(Bitmap32Form, DataReadsBackFromAFormResource) {
  TPictureHolder holder(nullptr);
  // Reads the compiled form resource. The Tag check shows that the other properties in the same
  // resource are read too.
  ReadFormResource(&holder, "TPICTUREHOLDER");
  EXPECT_EQ(holder.Tag, 7);
  TBitmap32 want;
  want.SetSize(3, 2);
  const TColor32 pixels[6] = {0x04030201, 0x40302010, 0x800000FF, 0xFF00FF00, 0xFFFF0000, 0};
  // Pixels are laid out row by row: i%3 is the column and i/3 the row, so the last pixel (2,1) is
  // fully transparent black.
  for (int i = 0; i < 6; ++i) want.SetPixel(i % 3, i / 3, pixels[i]);
  ASSERT_EQ(holder.Bitmap.Width(), 3);
  ASSERT_EQ(holder.Bitmap.Height(), 2);
  EXPECT_TRUE(holder.Bitmap.Equal(&want));

  // What WriteData writes is what the form holds.
  TMemoryStream s;
  want.WriteData(s);
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  std::string hex;
  // Each byte becomes two hex digits, the binary-property form inside braces, so the text form
  // carries exactly the bytes WriteData produced.
  for (int64_t i = 0; i < s.Size(); ++i) hex += IntToHex(p[i], 2);
  TPictureHolder again(nullptr);
  ReadFormText(&again, "AGAIN", "object Again: TPictureHolder\n  Bitmap.Data = {" + hex + "}\nend\n");
  EXPECT_TRUE(again.Bitmap.Equal(&want));
}

// The data starts with width and height as little-endian 32-bit values, then 4 bytes per pixel.
// For example, 2 x 1 needs 8 + 8 = 16 bytes. The largest case, 8 + 2147483647^2 * 4 =
// 18446744056529682444, shows the size is computed in 64 bits without overflow. Every failure must
// name the form, line and property path, keep the old 1 x 1 pixel and fire no OnChange.
TEST(Bitmap32Form, DamagedDataIsRefusedAndTheBitmapKept) {
  struct Case {
    const char* value;
    const char* error;
  };
  const Case cases[] = {
      {"{}", "bitmap data of 0 bytes ends before its size"},
      {"{020000}", "bitmap data of 3 bytes ends before its size"},
      {"{02000000 01000000 01020304}", "bitmap data of 2 x 1 pixels needs 16 bytes, not 12"},
      {"{01000000 01000000 01020304 05060708}", "bitmap data of 1 x 1 pixels needs 12 bytes, not 16"},
      {"{FFFFFFFF 01000000}", "bitmap data of -1 x 1 pixels"},
      {"{01000000 00000080}", "bitmap data of 1 x -2147483648 pixels"},
      {"{FFFFFF7F FFFFFF7F}", "bitmap data of 2147483647 x 2147483647 pixels needs 18446744056529682444 bytes, not 8"},
      {"'pixels'", "bitmap data expected, not the string 'pixels'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TPictureHolder holder(nullptr);
    holder.Bitmap.SetSize(1, 1);
    holder.Bitmap.SetPixel(0, 0, 0x11223344);
    int changes = 0;
    holder.Bitmap.OnChange = [&](TObject*) { ++changes; };
    try {
      ReadFormText(&holder, "DAMAGED", std::string("object Holder: TPictureHolder\n  Bitmap.Data = ") + c.value + "\nend\n");
      ADD_FAILURE() << "read";
    } catch (const EFormResourceError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("DAMAGED line 2: Bitmap.Data: Invalid property value: "), std::string::npos) << m;
      EXPECT_NE(m.find(c.error), std::string::npos) << m;
    }
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(holder.Bitmap.Width(), 1);
    EXPECT_EQ(holder.Bitmap.GetPixel(0, 0), 0x11223344u);
  }
  // The good data cut at every length.
  const std::string good = "0300000002000000" + std::string(48, 'A');
  for (size_t cut = 0; cut < good.size(); cut += 2) {
    TPictureHolder holder(nullptr);
    EXPECT_THROW(ReadFormText(&holder, "CUT", "object Holder: TPictureHolder\n  Bitmap.Data = {" +
                                                  good.substr(0, cut) + "}\nend\n"),
                 EFormResourceError)
        << cut;
    EXPECT_TRUE(holder.Bitmap.Empty());
  }
}

// Data is stored against a null or non-bitmap ancestor whenever the bitmap is not empty. Against
// another bitmap it is stored only when the size or any pixel differs, and two empty bitmaps store
// nothing.
TEST(Bitmap32Form, DataIsStoredWhenItDiffersFromTheAncestor) {
  TBitmap32 a, b;
  TFont font;
  EXPECT_FALSE(a.StoresData(nullptr));
  EXPECT_FALSE(a.StoresData(&b));  // both empty
  a.SetSize(2, 2);
  EXPECT_TRUE(a.StoresData(nullptr));
  EXPECT_TRUE(a.StoresData(&b));
  EXPECT_TRUE(a.StoresData(&font));
  b.SetSize(2, 2);
  EXPECT_FALSE(a.StoresData(&b));
  b.SetPixel(1, 1, 5);
  EXPECT_TRUE(a.StoresData(&b));
}

}  // namespace
