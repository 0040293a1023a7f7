// The abstract wide string list: everything built on Get, Put, Insert and
// Delete.
#include "unicode/WideStrings.h"

#include "classlib/FormReader.h"
#include "unicode/LanguageCompare.h"
#include "unicode/WideUnicode.h"

namespace {

// Brackets a block with BeginUpdate/EndUpdate, also when it raises.
class TUpdateScope {
 public:
  explicit TUpdateScope(TWideStrings& list) : FList(list) { FList.BeginUpdate(); }
  ~TUpdateScope() { FList.EndUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  TWideStrings& FList;
};

class TAnsiUpdateScope {
 public:
  explicit TAnsiUpdateScope(TStrings& list) : FList(list) { FList.BeginUpdate(); }
  ~TAnsiUpdateScope() { FList.EndUpdate(); }
  TAnsiUpdateScope(const TAnsiUpdateScope&) = delete;
  TAnsiUpdateScope& operator=(const TAnsiUpdateScope&) = delete;

 private:
  TStrings& FList;
};

bool IsLineBreak(char16_t u) {
  return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x2028 || u == 0x2029;
}

WideString UnitsFromBytes(const std::string& bytes, size_t offset, bool bigEndian) {
  // An odd last byte is ignored.
  const size_t n = (bytes.size() - offset) / 2;
  WideString units(n, u'\0');
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
  for (size_t i = 0; i < n; ++i, p += 2)
    units[i] = bigEndian ? static_cast<char16_t>((p[0] << 8) | p[1]) : static_cast<char16_t>(p[0] | (p[1] << 8));
  return units;
}

}  // namespace

// The language starts as the user's default; it chooses the code page for every byte-string
// conversion here (through AnsiCodePage) and the rules CompareStrings uses.
TWideStrings::TWideStrings() : FLanguage(UserDefaultLCID()) {}

TWideStrings::~TWideStrings() = default;

// The new item's index is the count before the insert, so an empty list returns 0.
int TWideStrings::Add(const WideString& s) {
  const int index = GetCount();
  Insert(index, s);
  return index;
}

// Insert carries no object, so the object is put afterwards at the index Add returned.
int TWideStrings::AddObject(const WideString& s, TObject* object) {
  const int index = Add(s);
  PutObject(index, object);
  return index;
}

uint16_t TWideStrings::AnsiCodePage() const { return static_cast<uint16_t>(CodePageOfLanguage(FLanguage)); }

// Each byte string is turned into UTF-16 through this list's code page, not the source's, and
// keeps its object.
void TWideStrings::AddStrings(const TStrings& strings) {
  TUpdateScope update(*this);
  const uint16_t codePage = AnsiCodePage();
  for (int i = 0; i < strings.Count(); ++i) AddObject(AnsiToWideCP(strings.Get(i), codePage), strings.GetObject(i));
}

void TWideStrings::AddStrings(const TWideStrings& strings) {
  // The strings are UTF-16 whatever their list's language: they are taken
  // as they are (recoding them through byte strings would lose every
  // character outside the code pages).
  TUpdateScope update(*this);
  const int count = strings.GetCount();
  for (int i = 0; i < count; ++i) AddObject(strings.Get(i), strings.GetObject(i));
}

// A UTF-16 source is tried first, so its strings are copied without any code-page conversion; any
// other kind of source goes to TPersistent::Assign.
void TWideStrings::Assign(const TPersistent* source) {
  if (source == this) return;  // clearing first would lose the items
  if (const auto* wide = dynamic_cast<const TWideStrings*>(source)) {
    TUpdateScope update(*this);
    Clear();
    AddStrings(*wide);
    return;
  }
  if (const auto* ansi = dynamic_cast<const TStrings*>(source)) {
    TUpdateScope update(*this);
    Clear();
    AddStrings(*ansi);
    return;
  }
  TPersistent::Assign(source);
}

// A byte-string list gets each item converted through this list's code page, objects kept; a list
// assigned to itself is left alone.
void TWideStrings::AssignTo(TPersistent* dest) const {
  if (auto* ansi = dynamic_cast<TStrings*>(dest)) {
    TAnsiUpdateScope update(*ansi);
    ansi->Clear();
    const uint16_t codePage = AnsiCodePage();
    for (int i = 0; i < GetCount(); ++i) ansi->AddObject(WideToAnsiCP(Get(i), codePage), GetObject(i));
    return;
  }
  if (auto* wide = dynamic_cast<TWideStrings*>(dest)) {
    if (wide == this) return;
    TUpdateScope update(*wide);
    wide->Clear();
    wide->AddStrings(*this);
    return;
  }
  TPersistent::AssignTo(dest);
}

// With no ancestor only a non-empty list is stored; an ancestor of another kind always means
// storing. Items are compared with !=, exactly, not through CompareStrings.
bool TWideStrings::StoresWideStrings(const TPersistent* ancestor) const {
  if (!ancestor) return GetCount() > 0;
  const auto* other = dynamic_cast<const TWideStrings*>(ancestor);
  if (!other) return true;
  if (other->GetCount() != GetCount()) return true;
  for (int i = 0; i < GetCount(); ++i)
    if (other->Get(i) != Get(i)) return true;
  return false;
}

// Goes through SetText, so the value replaces the whole list and is split at its line breaks.
void TWideStrings::ReadWideStringsProperty(const AnsiString& value) { SetText(AnsiToWideCP(value, 0)); }

namespace {

// Form resources hold their strings as UTF-8, where #n codes may have put
// single UTF-16 units (surrogates written one by one); anything else that is
// not UTF-8 is damage.
bool IsFormText(const std::string& text) {
  // The check runs on a copy. Each encoded surrogate (ED, then A0..BF, then a continuation byte)
  // is replaced by the valid sequence E0 A0 80, so IsValidUTF8 accepts lone surrogates but still
  // rejects every other bad byte; ED A0 80 (U+D800) passes, a stray FF fails.
  std::string checked = text;
  for (size_t i = 0; i + 2 < checked.size(); ++i)
    if (static_cast<uint8_t>(checked[i]) == 0xED && (static_cast<uint8_t>(checked[i + 1]) & 0xE0) == 0xA0 &&
        (static_cast<uint8_t>(checked[i + 2]) & 0xC0) == 0x80)
      checked.replace(i, 3, "\xE0\xA0\x80");
  return IsValidUTF8(checked);
}

// The streamed property "WideStrings": a form resource names it on any
// wide string list (Lines.WideStrings = 'one'#13#10'two').
const bool WideStringsPropertyRegistered = [] {
  // Runs once, at static initialisation, before any form is read; a value that fails IsFormText
  // raises a property error instead of loading.
  RegisterClass<TWideStrings, TPersistent>("TWideStrings");
  RegisterClass<TWideStringList, TWideStrings>("TWideStringList");
  RegisterProperty<TWideStrings>("WideStrings", [](TWideStrings& list, const TFormValue& value) {
    const std::string& text = value.AsString();
    if (!IsFormText(text)) RaisePropertyError("Invalid property value: the text is not UTF-8");
    list.ReadWideStringsProperty(UTF8ToWide(text));
  });
  return true;
}();

}  // namespace

void TWideStrings::AskConversion(bool& allowed) {
  if (OnConversionQuery) OnConversionQuery(this, allowed);
}

// Nested calls are counted: Begin, Begin, End, End calls SetUpdateState(true) once and
// SetUpdateState(false) once.
void TWideStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

// An EndUpdate with no matching BeginUpdate is ignored, so the count never goes below zero.
void TWideStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

void TWideStrings::Exchange(int index1, int index2) {
  TUpdateScope update(*this);
  // Both strings and objects are read before any write; putting s2 first would otherwise lose s1.
  const WideString s1 = Get(index1), s2 = Get(index2);
  TObject* o1 = GetObject(index1);
  TObject* o2 = GetObject(index2);
  Put(index1, s2);
  PutObject(index1, o2);
  Put(index2, s1);
  PutObject(index2, o1);
}

void TWideStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  TUpdateScope update(*this);
  const WideString s = Get(curIndex);
  TObject* object = GetObject(curIndex);
  // Insert works on the list already shortened by Delete: moving 0 to 2 in [a, b, c] gives [b, c]
  // then [b, c, a].
  Delete(curIndex);
  Insert(newIndex, s);
  PutObject(newIndex, object);
}

WideString TWideStrings::JoinWithSeparator(const WideString& separator) const {
  WideString result;
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    // The separator goes only between items: [a, b] gives "a<sep>b", and an empty list gives an
    // empty string.
    if (i) result += separator;
    result += Get(i);
  }
  return result;
}

WideString TWideStrings::GetTextStr() const { return JoinWithSeparator(WideString(UnicodeLineBreak)); }

char16_t* TWideStrings::GetText() const { return WideStrNewFrom(GetTextStr()); }

int TWideStrings::CompareStrings(const WideString& a, const WideString& b) const {
  return LanguageCompare(FLanguage, a, b);
}

int TWideStrings::IndexOf(const WideString& s) const {
  // Only the key is normalized, not the stored items; the first item that CompareStrings calls
  // equal under the list's language wins, else -1.
  const WideString key = FNormalForm != nfNone ? NormalizeWide(s, FNormalForm) : s;
  const int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (CompareStrings(Get(i), key) == 0) return i;
  return -1;
}

void TWideStrings::SetText(const WideString& text) {
  TUpdateScope update(*this);
  Clear();
  // The text ends at its first NUL; when there is none, find gives npos and the whole text is
  // used.
  const size_t end = std::min(text.size(), text.find(u'\0'));
  size_t start = 0, i = 0;
  while (i < end) {
    if (!IsLineBreak(text[i])) {
      ++i;
      continue;
    }
    Add(text.substr(start, i - start));
    // CR followed by LF is one break; any other break ends a line on its own, so "a\r\n\r\nb"
    // gives "a", "", "b".
    if (text[i] == u'\r' && i + 1 < end && text[i + 1] == u'\n') ++i;
    start = ++i;
  }
  // A final break adds no empty line: "a\nb\n" gives just "a" and "b", and empty text leaves the
  // list empty.
  if (start < end) Add(text.substr(start, end - start));
}

void TWideStrings::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream);
}

void TWideStrings::LoadFromStream(TStream& stream) {
  TUpdateScope update(*this);
  // Everything from the current position on, the mark included, is read
  // once: nothing after a short mark is lost.
  const int64_t size = std::max<int64_t>(0, stream.Size() - stream.Position());
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0) stream.ReadBuffer(bytes.data(), size);
  auto startsWith = [&](const char* mark, size_t n) { return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0; };
  // The mark found is kept in FStreamFormat, so SaveToStream writes the same format back.
  if (startsWith("\xFF\xFE", 2)) {
    FStreamFormat = sfUTF16LSB;
    // The two mark bytes are skipped; an odd trailing byte is dropped, so FF FE 41 00 42 gives the
    // single unit 0x0041.
    SetText(UnitsFromBytes(bytes, 2, false));
  } else if (startsWith("\xFE\xFF", 2)) {
    FStreamFormat = sfUTF16MSB;
    SetText(UnitsFromBytes(bytes, 2, true));
  } else if (startsWith("\xEF\xBB\xBF", 3)) {
    FStreamFormat = sfUTF8;
    SetText(UTF8ToWide(bytes.data() + 3, bytes.size() - 3));
  } else {
    // The same code page as the save, so a round trip keeps the text.
    FStreamFormat = sfANSI;
    SetText(AnsiToWideCP(bytes, AnsiCodePage()));
  }
}

void TWideStrings::SaveToFile(const std::string& fileName) {
  // The text is made first: when the conversion query refuses it, the file
  // is left as it was instead of being emptied.
  TMemoryStream text;
  SaveToStream(text);
  // FSaveDone is false when the conversion query refused, and the file is not opened or created.
  if (!FSaveDone) return;
  TFileStream stream(fileName, fmCreate);
  stream.WriteBuffer(text.Memory(), text.Size());
}

void TWideStrings::SaveToStream(TStream& stream) {
  const WideString text = GetTextStr();
  FSaveDone = false;
  bool allowed = true;
  // The handler is asked at most once, only for byte-string output and only when some unit is
  // above 0xFF.
  if (FStreamFormat == sfANSI && OnConversionQuery) {
    for (char16_t u : text)
      if (u > 0xFF) {
        AskConversion(allowed);
        break;
      }
  }
  // A refused save writes nothing to the stream and leaves FSaveDone false for SaveToFile.
  if (!allowed) return;
  std::string bytes;
  switch (FStreamFormat) {
    case sfUTF16LSB:
    case sfUTF16MSB: {
      const bool big = FStreamFormat == sfUTF16MSB;
      bytes.reserve(2 + 2 * text.size());
      bytes += big ? "\xFE\xFF" : "\xFF\xFE";
      for (char16_t u : text) {
        // Each unit is split into its two bytes: 0x20AC is written 20 AC big-endian and AC 20
        // little-endian, after the matching mark that LoadFromStream detects.
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        bytes.push_back(big ? hi : lo);
        bytes.push_back(big ? lo : hi);
      }
      break;
    }
    case sfUTF8:
      bytes = "\xEF\xBB\xBF" + WideToUTF8(text);
      break;
    default:
      bytes = WideToAnsiCP(text, AnsiCodePage());
      break;
  }
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Set only after the write returned, so a write that raises leaves it false.
  FSaveDone = true;
}
