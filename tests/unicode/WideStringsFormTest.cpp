// A wide string list's streamed "WideStrings" read from a form resource.
#include <gtest/gtest.h>

#include "classlib/FormReader.h"
#include "unicode/WideStrings.h"

namespace {

// A component whose one streamed property is the wide string list, so form text can reach it as
// "Lines".
struct TLinesHolder : TComponent {
  using TComponent::TComponent;
  TWideStringList Lines;
};

// Runs during static initialization, before any test reads a form, so the reader can create
// TLinesHolder and resolve Lines by name.
const bool kRegistered = [] {
  RegisterClass<TLinesHolder, TComponent>("TLinesHolder");
  RegisterObjectProperty<TLinesHolder>("Lines", [](TLinesHolder& h) -> TPersistent* { return &h.Lines; });
  return true;
}();

std::vector<std::u16string> Items(const TWideStrings& list) {
  std::vector<std::u16string> r;
  for (int i = 0; i < list.Count(); ++i) r.push_back(list.Get(i));
  return r;
}

TEST(WideStringsForm, ReadsBackFromAFormResource) {
  TLinesHolder holder(nullptr);
  // An entry placed before reading. The expectation below lacks it, so reading replaces the list
  // rather than appending to it.
  holder.Lines.Add(u"replaced");
  ReadFormResource(&holder, "TLINESHOLDER");
  // Every line as written, the pair given unit by unit joined, and A with
  // its accent stored composed.
  EXPECT_EQ(Items(holder.Lines), (std::vector<std::u16string>{u"Hanakumo", u"日本語の辞書", u"Ärger", u"\U0001F600",
                                                              u"\u00C1", u"", u"end"}));
  // What the list writes reads back the same.
  TLinesHolder again(nullptr);
  // Writes the list's streamed value back as form text: an empty quoted string followed by each
  // UTF-16 unit as #number, e.g. "A" as #65.
  const std::u16string text = holder.Lines.WideStringsProperty();
  std::string form = "object Again: TLinesHolder\n  Lines.WideStrings = ''";
  for (char16_t u : text) form += "#" + std::to_string(static_cast<int>(u));
  ReadFormText(&again, "AGAIN", form + "\nend\n");
  EXPECT_EQ(Items(again.Lines), Items(holder.Lines));
}

TEST(WideStringsForm, BadValuesAreRefusedAndTheListKept) {
  struct Case {
    std::string value;
    const char* error;
  };
  const Case cases[] = {
      {"12", "a string expected, not the integer 12"},
      {"('a' 'b')", "a string expected, not a list"},
      {"'caf\xE9'", "the text is not UTF-8"},
      {"'\xE6\x97'", "the text is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TLinesHolder holder(nullptr);
    // Given an entry first so each case can check that a refused value leaves the list as it was.
    holder.Lines.Add(u"kept");
    try {
      ReadFormText(&holder, "BAD", "object Holder: TLinesHolder\n  Lines.WideStrings = " + c.value + "\nend\n");
      ADD_FAILURE() << "read";
    } catch (const EFormResourceError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("BAD line 2: Lines.WideStrings: Invalid property value"), std::string::npos) << m;
      EXPECT_NE(m.find(c.error), std::string::npos) << m;
    }
    EXPECT_EQ(Items(holder.Lines), (std::vector<std::u16string>{u"kept"}));
  }
}

}  // namespace
