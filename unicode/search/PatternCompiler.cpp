/*
 * Compiles a UTF-16 search pattern into a deterministic automaton. CompilePattern resets the
 * buffer, then ParseExpression drives ParseAtom, ParseClass and ParseRepetition, which walk FPos
 * over the pattern and build shared, deduplicated symbols (AddSymbol) and expression nodes
 * (MakeExpression). BuildStates then treats each state as a set of expressions: for each symbol it
 * collects what remains of those expressions after that symbol, and that set becomes the target
 * state. MergeStates minimises the states into the returned TDFA. Every step stops once Fail has
 * set Error, and CompilePattern turns any error into an EUnicodeError.
 */
#include "unicode/search/PatternCompiler.h"

#include <algorithm>
#include <utility>

#include "unicode/search/CaseFold.h"
#include "unicode/WideUnicode.h"
#include "unicode/search/UnicodeError.h"

namespace {

// Ids share 16 bits with _URE_NOOP; states are also bounded so a pattern like
// (a|b)*a(a|b){30} is refused instead of eating the machine.
constexpr size_t MaxExpressions = _URE_NOOP - 1;
constexpr size_t MaxSymbols = _URE_NOOP - 1;
// Caps the number of distinct expression sets that become states; MakeState refuses any state
// beyond this count.
constexpr size_t MaxStates = 20000;
// Counts expansion steps summed over every state in BuildStates, so a blow-up fails even while the
// state count stays small.
constexpr uint64_t MaxBuildSteps = 20'000'000;
// Budget for partition refinement in MergeStates; once it is exceeded the built states are kept
// unmerged rather than failing.
constexpr uint64_t MaxMergeWork = 4'000'000;
// Counts in "{m,n}" above this are refused. The digit reader clamps at one more than this, so a
// long digit run cannot overflow.
constexpr uint32_t MaxRepetition = 1000;

// Returns the digit's value, or -1 for a unit that is not a hexadecimal digit, which callers treat
// as "no hex here".
int HexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// All four letters introduce the same escape of up to four hexadecimal digits.
bool IsHexEscape(char16_t c) { return c == 'x' || c == 'X' || c == 'u' || c == 'U'; }

// The control escapes both inside and outside a class ("\r" is CR only
// outside one).
bool ControlEscape(char16_t e, UCS4& value) {
  switch (e) {
    case 'a': value = 7; return true;
    case 'b': value = 8; return true;
    case 'f': value = 12; return true;
    case 'n': value = 10; return true;
    case 't': value = 9; return true;
    case 'v': value = 11; return true;
    default: return false;
  }
}

// A POSIX class name without its colons, plus the TCharacterCategory ordinals it includes.
struct TPosixName {
  std::u16string_view Name;
  std::initializer_list<int> Categories;
};

}  // namespace

// _URE_EMPTY and any unknown code both fall to the default message.
const char* UREErrorMessage(int32_t Code) {
  switch (Code) {
    case _URE_UNEXPECTED_EOS: return "Unexpected end of pattern.";
    case _URE_CCLASS_OPEN: return "Character class not closed, ']' is missing.";
    case _URE_UNBALANCED_GROUP: return "Unbalanced group expression, ')' is missing.";
    case _URE_INVALID_PROPERTY: return "A character property is invalid";
    case _URE_INVALID_RANGE: return "Invalid repetition range.";
    case _URE_RANGE_OPEN: return "Repetition range not closed, '}' is missing.";
    case _URE_TOO_COMPLEX: return "Expression is too complex.";
    default: return "Expression is empty.";
  }
}

// Single characters and both bounds of class ranges pass through here, so with case folding on,
// the pattern side is stored folded.
UCS4 TUREBuffer::Fold(UCS4 Code) const { return (Flags & _URE_DFA_CASEFOLD) ? SearchFoldCode(Code) : Code; }

// Returns the id of an existing symbol equal in type, categories, character (for _URE_CHAR) and
// ranges (for classes), so repeated atoms such as the two "a"s in "a|a" share one symbol.
uint32_t TUREBuffer::AddSymbol(TUcSymbolTableEntry&& Symbol) {
  // Any symbol other than an anchor clears the blank-line flag, so it survives only for patterns
  // made solely of "^" and "$".
  if (Symbol.AType != _URE_BOL_ANCHOR && Symbol.AType != _URE_EOL_ANCHOR) Flags &= ~_URE_DFA_BLANKLINE;
  for (const TUcSymbolTableEntry& s : SymbolTable) {
    if (s.AType != Symbol.AType) continue;
    if (std::equal(std::begin(s.Categories.Bits), std::end(s.Categories.Bits), std::begin(Symbol.Categories.Bits)) &&
        (s.AType != _URE_CHAR || s.Symbol.Chr == Symbol.Symbol.Chr) &&
        ((s.AType != _URE_CCLASS && s.AType != _URE_NCCLASS) || s.Symbol.CCL == Symbol.Symbol.CCL))
      return s.ID;
  }
  if (SymbolTable.size() >= MaxSymbols) {
    Fail(_URE_TOO_COMPLEX);
    return _URE_NOOP;
  }
  // A symbol's id is its index in SymbolTable; BuildStates relies on this when it indexes
  // SymbolTable by symbol id.
  Symbol.ID = static_cast<uint32_t>(SymbolTable.size());
  SymbolTable.push_back(std::move(Symbol));
  return SymbolTable.back().ID;
}

uint32_t TUREBuffer::MakeExpression(uint32_t AType, uint32_t LHS, uint32_t RHS) {
  // Type, LHS and RHS are packed into one key (RHS in the low 20 bits, LHS in the next 20), so
  // equal nodes get one id. This sharing lets states and the onStack stamps compare expressions by
  // id alone.
  uint64_t key = (uint64_t(AType) << 40) | (uint64_t(LHS) << 20) | RHS;
  auto it = FExpressionIndex.find(key);
  if (it != FExpressionIndex.end()) return it->second;
  if (ExpressionList.size() >= MaxExpressions) {
    Fail(_URE_TOO_COMPLEX);
    return _URE_NOOP;
  }
  auto id = static_cast<uint32_t>(ExpressionList.size());
  ExpressionList.push_back({AType, LHS, RHS});
  FExpressionIndex.emplace(key, id);
  return id;
}

// ---- parsing -------------------------------------------------------------

bool TUREBuffer::HexFollows() const { return FPos < FLength && HexValue(FPattern[FPos]) >= 0; }

// Up to four hexadecimal digits at FPos (at least one is there).
UCS4 TUREBuffer::ParseHex() {
  // Stops after four digits: "\x12345" gives 0x1234 and leaves "5" as a literal.
  UCS4 v = 0;
  for (int i = 0; i < 4 && FPos < FLength; ++i) {
    int d = HexValue(FPattern[FPos]);
    if (d < 0) break;
    v = (v << 4) | static_cast<UCS4>(d);
    ++FPos;
  }
  return v;
}

// Reads comma-separated decimal category ordinals such as "1,17" at FPos and stops, without
// consuming it, at the first other unit. Empty items as in "1,,2" are skipped.
void TUREBuffer::ParseCategoryList(TCharacterCategories& Categories) {
  Categories = TCharacterCategories();
  uint32_t number = 0;
  bool digits = false;
  while (FPos < FLength && Error == _URE_OK) {
    char16_t c = FPattern[FPos];
    if (c >= '0' && c <= '9') {
      // Clamping at 1000 keeps a long digit run from overflowing; any value at or above the
      // category count fails anyway.
      number = std::min<uint32_t>(number * 10 + (c - '0'), 1000);
      digits = true;
    } else if (c == ',') {
      if (digits) {
        if (number >= CharacterCategoryCount) Fail(_URE_INVALID_PROPERTY);
        Categories.Include(static_cast<TCharacterCategory>(number));
      }
      number = 0;
      digits = false;
    } else {
      break;
    }
    ++FPos;
  }
  // The last number has no trailing comma, so it is added here.
  if (digits && Error == _URE_OK) {
    if (number >= CharacterCategoryCount) Fail(_URE_INVALID_PROPERTY);
    Categories.Include(static_cast<TCharacterCategory>(number));
  }
}

// Bounds are folded and swapped if reversed, so "z-a" stores the same range as "a-z". An exact
// duplicate range is dropped.
void TUREBuffer::AddRange(TUcCClass& CClass, UCS4 First, UCS4 Last) {
  First = Fold(First);
  Last = Fold(Last);
  if (Last < First) std::swap(First, Last);
  TUcRange r{First, Last};
  if (std::find(CClass.Ranges.begin(), CClass.Ranges.end(), r) != CClass.Ranges.end()) return;
  // Inserts before the first range with a smaller MinCode, keeping ranges in descending MinCode
  // order. Example: adding 0x30..0x39 to {0x61..0x7A} appends it, while adding 0x7B..0x7E puts it
  // first.
  auto at = std::find_if(CClass.Ranges.begin(), CClass.Ranges.end(),
                         [&](const TUcRange& x) { return x.MinCode < First; });
  CClass.Ranges.insert(at, r);
}

// A POSIX name at FPos (":alpha:"); inside a class "[" is only ever a literal.
bool TUREBuffer::ParsePosixName(TUcSymbolTableEntry& Symbol) {
  // The "xdigit" entry lists no categories; its ranges are added below.
  static const TPosixName names[] = {
      {u"alnum", {0, 1, 2, 6, 7, 8, 17, 18}},
      {u"alpha", {0, 1, 2, 17, 18}},
      {u"cntrl", {12, 13}},
      {u"digit", {6, 7, 8}},
      {u"graph", {0, 1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
      {u"lower", {1}},
      {u"print", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
      {u"punct", {19, 20, 21, 22, 23, 24, 25}},
      {u"space", {9, 53}},
      {u"upper", {0}},
      {u"xdigit", {}},
  };
  // A local cursor leaves FPos untouched unless a name matches, so a ":" that starts no name falls
  // back to a literal.
  size_t p = FPos;
  if (At(p) != ':') return false;
  ++p;
  std::u16string_view rest(FPattern + p, FLength - p);
  for (const TPosixName& n : names) {
    // A name matches only when it is followed directly by ":", as in "[:digit:_]".
    if (rest.size() < n.Name.size() + 1 || rest.substr(0, n.Name.size()) != n.Name || rest[n.Name.size()] != ':')
      continue;
    size_t end = p + n.Name.size() + 1;
    for (int c : n.Categories) Symbol.Categories.Include(static_cast<TCharacterCategory>(c));
    // "space" also adds five listed code points as single-point ranges, on top of its categories.
    if (n.Name == u"space") {
      for (UCS4 c : {9u, 13u, 10u, 12u, 0xFEFFu}) AddRange(Symbol.Symbol.CCL, c, c);
    } else if (n.Name == u"xdigit") {
      AddRange(Symbol.Symbol.CCL, '0', '9');
      AddRange(Symbol.Symbol.CCL, 'A', 'F');
      AddRange(Symbol.Symbol.CCL, 'a', 'f');
    }
    FPos = end;
    return true;
  }
  return false;
}

void TUREBuffer::ParseClass(TUcSymbolTableEntry& Symbol) {
  Symbol.AType = _URE_CCLASS;
  // Only a "^" at the very start of the class negates it; anywhere else it is a literal.
  if (At(FPos) == '^' && FPos < FLength) {
    Symbol.AType = _URE_NCCLASS;
    ++FPos;
  }
  bool closed = false;
  // A code point waiting to see whether a "-" makes it the start of a range.
  bool pending = false;
  // Set after "x-" while the range's upper bound is still awaited.
  bool inRange = false;
  UCS4 last = 0;
  // Commits a waiting single code point as a one-point range.
  auto flush = [&] {
    if (pending) AddRange(Symbol.Symbol.CCL, last, last);
    pending = false;
  };
  // Completes an open range, or else commits the previous point and makes this one wait. For
  // "[a-c]", 'a' waits, "-" opens the range, and 'c' adds a..c.
  auto addPoint = [&](UCS4 c) {
    if (inRange) {
      AddRange(Symbol.Symbol.CCL, last, c);
      inRange = false;
      pending = false;
      return;
    }
    flush();
    last = c;
    pending = true;
  };
  while (FPos < FLength && Error == _URE_OK) {
    char16_t c = FPattern[FPos];
    // "]" ends the class only once it holds a range: first, or after nothing
    // but categories, it is a literal.
    if (c == ']' && (pending || inRange || !Symbol.Symbol.CCL.Ranges.empty())) {
      ++FPos;
      closed = true;
      break;
    }
    if (c == '\\') {
      ++FPos;
      if (FPos >= FLength) {
        Fail(_URE_UNEXPECTED_EOS);
        break;
      }
      char16_t e = FPattern[FPos++];
      UCS4 v = e;
      switch (e) {
        case 'p':
        case 'P': {
          // In "[a-\p1]" both 'a' and "-" become literals before the categories are read.
          if (inRange) {  // "a-\p.." : the "-" stands for itself
            flush();
            AddRange(Symbol.Symbol.CCL, '-', '-');
            inRange = false;
          }
          flush();
          TCharacterCategories listed;
          ParseCategoryList(listed);
          if (e == 'p') {
            // A later \p or \P replaces the categories set by an earlier one or by a POSIX name,
            // rather than adding to them.
            Symbol.Categories = listed;
          } else {
            Symbol.Categories = TCharacterCategories();
            for (int k = 0; k < CharacterCategoryCount; ++k)
              if (!listed.Contains(static_cast<TCharacterCategory>(k)))
                Symbol.Categories.Include(static_cast<TCharacterCategory>(k));
          }
          continue;
        }
        // Inside a class, "\R" is CR and lowercase "\r" falls to the default, where it stands for
        // 'r'.
        case 'R': v = 13; break;
        default:
          // Unknown escapes such as "\]" or "\-" stand for themselves, and "\x" with no digit
          // after it is 'x'.
          if (!ControlEscape(e, v) && IsHexEscape(e) && HexFollows()) v = ParseHex();
          break;
      }
      addPoint(v);
      continue;
    }
    if (c == ':' && !inRange && ParsePosixName(Symbol)) {
      flush();
      continue;
    }
    ++FPos;
    UCS4 v = c;
    // A surrogate pair written directly in the pattern becomes one code point.
    if (IsHighSurrogate(v) && FPos < FLength && IsLowSurrogate(FPattern[FPos])) v = CombineSurrogates(v, FPattern[FPos++]);
    // "-" opens a range only after a waiting point and not just before "]", so in "[a-]" the "-"
    // is a literal.
    if (c == '-' && pending && !inRange && FPos < FLength && FPattern[FPos] != ']') {
      inRange = true;
      continue;
    }
    addPoint(v);
  }
  // A range still open at the end leaves both its first point and the "-" as literals.
  if (inRange) {
    flush();
    AddRange(Symbol.Symbol.CCL, '-', '-');
  }
  flush();
  if (!closed) Fail(_URE_CCLASS_OPEN);
}

// Reads one atom starting at FPos; the caller guarantees FPos is below FLength.
uint32_t TUREBuffer::ParseAtom() {
  TUcSymbolTableEntry sym;
  char16_t c = FPattern[FPos++];
  UCS4 literal = c;
  switch (c) {
    case '.': sym.AType = _URE_ANY_CHAR; return AddSymbol(std::move(sym));
    case '^': sym.AType = _URE_BOL_ANCHOR; return AddSymbol(std::move(sym));
    case '$': sym.AType = _URE_EOL_ANCHOR; return AddSymbol(std::move(sym));
    case '[':
      ParseClass(sym);
      // A class is registered only if it parsed cleanly, so a failed class never enters
      // SymbolTable.
      return Error ? _URE_NOOP : AddSymbol(std::move(sym));
    case '\\': {
      if (FPos >= FLength) {
        Fail(_URE_UNEXPECTED_EOS);
        return _URE_NOOP;
      }
      char16_t e = FPattern[FPos++];
      switch (e) {
        case 'p':
        case 'P':
          // Outside a class, \P keeps the listed categories and marks the class negated, unlike
          // the complement built inside a class.
          sym.AType = e == 'p' ? _URE_CCLASS : _URE_NCCLASS;
          ParseCategoryList(sym.Categories);
          return Error ? _URE_NOOP : AddSymbol(std::move(sym));
        // Outside a class lowercase "\r" is CR; "\R" is a literal 'R'.
        case 'r': literal = 13; break;
        default:
          // Unknown escapes such as "\." or "\(" give the escaped unit itself.
          if (!ControlEscape(e, literal)) literal = (IsHexEscape(e) && HexFollows()) ? ParseHex() : e;
          break;
      }
      break;
    }
    default:
      break;
  }
  if (IsHighSurrogate(literal) && FPos < FLength) {
    if (IsLowSurrogate(FPattern[FPos])) {
      literal = CombineSurrogates(literal, FPattern[FPos++]);
    } else if (FPattern[FPos] == '\\' && FPos + 2 < FLength && IsHexEscape(FPattern[FPos + 1]) &&
               HexValue(FPattern[FPos + 2]) >= 0) {
      size_t save = FPos;
      FPos += 2;
      UCS4 low = ParseHex();
      // If the escape is not a low surrogate, FPos is restored so the escape is parsed later as
      // its own atom.
      if (IsLowSurrogate(low))
        literal = CombineSurrogates(literal, low);
      else
        FPos = save;
    }
  }
  sym.AType = _URE_CHAR;
  sym.Symbol.Chr = Fold(literal);
  return AddSymbol(std::move(sym));
}

// After "{" at FPos - 1; Operand is the expression it repeats.
uint32_t TUREBuffer::ParseRepetition(uint32_t Operand) {
  // Spaces are allowed around the numbers, as in "{ 2 , 5 }".
  auto skipSpace = [&] {
    while (FPos < FLength && IsSpaceCode(FPattern[FPos])) ++FPos;
  };
  // Clamps at one past MaxRepetition, so "{99999999999}" fails the range check below instead of
  // wrapping.
  auto number = [&](bool& any) {
    uint32_t v = 0;
    any = false;
    while (FPos < FLength && FPattern[FPos] >= '0' && FPattern[FPos] <= '9') {
      v = std::min<uint32_t>(v * 10 + (FPattern[FPos] - '0'), MaxRepetition + 1);
      any = true;
      ++FPos;
    }
    return v;
  };
  skipSpace();
  bool anyMin = false, anyMax = false;
  uint32_t m = number(anyMin);
  skipSpace();
  uint32_t n = 0;
  bool unbounded = false;
  // Only a comma or "}" may follow the first number; the pattern's end is no
  // better than any other unit there ("a{1" is a bad range, not an open one).
  if (FPos < FLength && FPattern[FPos] == ',') {
    ++FPos;
    skipSpace();
    n = number(anyMax);
    unbounded = !anyMax;
    if (FPos >= FLength || FPattern[FPos] != '}') {
      Fail(_URE_RANGE_OPEN);
      return _URE_NOOP;
    }
  } else if (FPos < FLength && FPattern[FPos] == '}') {
    n = m;
  } else {
    Fail(_URE_INVALID_RANGE);
    return _URE_NOOP;
  }
  ++FPos;
  if (m > MaxRepetition || n > MaxRepetition) {
    Fail(_URE_INVALID_RANGE);
    return _URE_NOOP;
  }
  if (n == 0 && m == 0) unbounded = true;  // {0} and {0,0} repeat freely
  // "{3,2}" is refused; an unbounded range has no upper bound to compare.
  if (!unbounded && m > n) {
    Fail(_URE_INVALID_RANGE);
    return _URE_NOOP;
  }
  // r repeated k times, then Tail (when not none).
  auto repeat = [&](uint32_t k, uint32_t tail) {
    uint32_t e = tail;
    for (uint32_t i = 0; i < k && Error == _URE_OK; ++i)
      e = e == _URE_NOOP ? Operand : MakeExpression(_URE_AND, Operand, e);
    return e;
  };
  if (unbounded) {
    if (m == 0) return MakeExpression(_URE_STAR, Operand, _URE_NOOP);
    // "{3,}" becomes r r r+: two copies, then one PLUS.
    return repeat(m - 1, MakeExpression(_URE_PLUS, Operand, _URE_NOOP));
  }
  // "{0,1}" is plain "?".
  if (m == 0 && n == 1) return MakeExpression(_URE_QUEST, Operand, _URE_NOOP);
  uint32_t result = _URE_NOOP;
  uint32_t k = m;
  // With a zero minimum, r? stands for both the empty and the single repetition, so the
  // alternatives start at two: "{0,3}" is r? | rr | rrr.
  if (m == 0) {
    result = MakeExpression(_URE_QUEST, Operand, _URE_NOOP);
    k = 2;
  }
  // "{2,4}" gives rr | rrr | rrrr.
  for (; k <= n && Error == _URE_OK; ++k) {
    uint32_t alt = repeat(k, _URE_NOOP);
    result = result == _URE_NOOP ? alt : MakeExpression(_URE_OR, result, alt);
  }
  return Error ? _URE_NOOP : result;
}

// Concatenation is implicit: after an operand, unless the next unit is ")", a quantifier, "{" or
// "|", the operand and an AND marker are pushed. ANDs and ORs are folded only at "|", ")" and the
// end, so "a|bc" becomes OR(a, AND(b, c)).
uint32_t TUREBuffer::ParseExpression() {
  // The expression stack: operands and operators are tagged apart.
  enum TItem : uint8_t { iOperand, iGroup, iAnd, iOr };
  std::vector<std::pair<TItem, uint32_t>> stack;
  uint32_t result = _URE_NOOP;
  // Folds pending operators down to the nearest group marker, right to left: "abc" becomes AND(a,
  // AND(b, c)). A missing right operand, as in "a|" or "a||b", fails as empty.
  auto collapse = [&] {
    while (!stack.empty() && (stack.back().first == iAnd || stack.back().first == iOr) && Error == _URE_OK) {
      uint32_t op = stack.back().first == iAnd ? _URE_AND : _URE_OR;
      stack.pop_back();
      uint32_t left = stack.back().second;
      stack.pop_back();
      if (result == _URE_NOOP) {
        Fail(_URE_EMPTY);
        return;
      }
      result = MakeExpression(op, left, result);
    }
  };
  while (FPos < FLength && Error == _URE_OK) {
    char16_t c = FPattern[FPos];
    switch (c) {
      case '(':
        ++FPos;
        stack.push_back({iGroup, 0});
        result = _URE_NOOP;
        // Skipping the implicit-AND check keeps "(" from joining the group's first atom to
        // anything.
        continue;
      case ')':
        ++FPos;
        collapse();
        if (Error) break;
        // A ")" with no open "(" is unbalanced.
        if (stack.empty() || stack.back().first != iGroup) {
          Fail(_URE_UNBALANCED_GROUP);
          break;
        }
        // An empty group such as "()" is refused.
        if (result == _URE_NOOP) {
          Fail(_URE_EMPTY);
          break;
        }
        stack.pop_back();
        break;
      case '*':
      case '+':
      case '?':
        ++FPos;
        // A quantifier needs an operand: "*a" and "a|*" fail as empty.
        if (result == _URE_NOOP) {
          Fail(_URE_EMPTY);
          break;
        }
        // Because the AND for "a" is pushed only when no quantifier follows, "ab*" applies the
        // star to 'b' alone.
        result = MakeExpression(c == '*' ? _URE_STAR : c == '+' ? _URE_PLUS : _URE_QUEST, result, _URE_NOOP);
        break;
      case '{':
        ++FPos;
        if (result == _URE_NOOP) {
          Fail(_URE_EMPTY);
          break;
        }
        result = ParseRepetition(result);
        break;
      case '|':
        ++FPos;
        collapse();
        if (result == _URE_NOOP) Fail(_URE_EMPTY);
        if (Error) break;
        stack.push_back({iOperand, result});
        stack.push_back({iOr, 0});
        result = _URE_NOOP;
        continue;
      default: {
        uint32_t sym = ParseAtom();
        if (Error) break;
        result = MakeExpression(_URE_SYMBOL, sym, _URE_NOOP);
        break;
      }
    }
    if (Error) break;
    if (FPos < FLength) {
      char16_t n = FPattern[FPos];
      if (n != ')' && n != '*' && n != '+' && n != '?' && n != '{' && n != '|') {
        stack.push_back({iOperand, result});
        stack.push_back({iAnd, 0});
        result = _URE_NOOP;
      }
    }
  }
  if (Error == _URE_OK) collapse();
  // A "(" still on the stack at the end means a group was never closed.
  if (Error == _URE_OK && !stack.empty()) Fail(_URE_UNBALANCED_GROUP);
  if (Error == _URE_OK && result == _URE_NOOP) Fail(_URE_EMPTY);
  return Error ? _URE_NOOP : result;
}

// ---- states ----------------------------------------------------------------

uint32_t TUREBuffer::MakeState(TUcStateList&& List) {
  // States are keyed by their sorted, duplicate-free expression lists, so an equal set of
  // remainders reuses the existing state id.
  auto it = FStateIndex.find(List);
  if (it != FStateIndex.end()) return it->second;
  // The index is checked first, so a state that already exists is still returned after the cap is
  // reached.
  if (States.size() >= MaxStates) {
    Fail(_URE_TOO_COMPLEX);
    return _URE_NOOP;
  }
  TUcState s;
  s.ID = static_cast<uint32_t>(States.size());
  s.StateList = List;
  States.push_back(std::move(s));
  FStateIndex.emplace(std::move(List), States.back().ID);
  return States.back().ID;
}

void TUREBuffer::BuildStates(uint32_t Root) {
  Reducing = true;
  MakeState(TUcStateList{Root});
  // ONE stands for an expression with nothing left to match; a state that reaches it is accepting.
  const uint32_t one = MakeExpression(_URE_ONE, _URE_NOOP, _URE_NOOP);
  std::vector<uint32_t> stack;
  // Stamping with the state number avoids clearing the array for every state.
  std::vector<uint32_t> onStack;  // stamp per expression: state index + 1
  std::vector<uint32_t> touched;  // symbols that gained expressions
  uint64_t steps = 0;
  for (size_t i = 0; i < States.size() && Error == _URE_OK; ++i) {
    const auto stamp = static_cast<uint32_t>(i + 1);
    stack.clear();
    auto push = [&](uint32_t e) {
      if (e == _URE_NOOP) return;
      // Expansion keeps creating expressions, so the array grows past the current count with some
      // slack.
      if (onStack.size() <= e) onStack.resize(ExpressionList.size() + 64, 0);
      if (onStack[e] == stamp) return;
      onStack[e] = stamp;
      stack.push_back(e);
    };
    auto addTo = [&](uint32_t sym, uint32_t e) {
      // An empty list marks the symbol's first remainder in this state, so each symbol is recorded
      // in touched once.
      if (SymbolTable[sym].States.empty()) touched.push_back(sym);
      SymbolTable[sym].States.push_back(e);
    };
    // For "ab", state 0 holds AND(a, b). Reading 'a' leaves {b}, which becomes state 1; reading
    // 'b' there leaves {ONE}, an accepting state 2.
    for (uint32_t e : States[i].StateList) push(e);
    bool accepting = false;
    // Indexing by k lets items pushed during the loop be expanded in the same pass.
    for (size_t k = 0; k < stack.size() && Error == _URE_OK; ++k) {
      if (++steps > MaxBuildSteps) {
        Fail(_URE_TOO_COMPLEX);
        break;
      }
      const uint32_t e = stack[k];
      const TUcElement x = ExpressionList[e];
      switch (x.AType) {
        // A lone symbol leaves nothing after it.
        case _URE_SYMBOL: addTo(x.LHS, one); break;
        // r? expands to ONE | r, r* to ONE | r+, and r+ to r r*.
        case _URE_QUEST: push(MakeExpression(_URE_OR, one, x.LHS)); break;
        case _URE_STAR: push(MakeExpression(_URE_OR, one, MakeExpression(_URE_PLUS, x.LHS, _URE_NOOP))); break;
        case _URE_PLUS: push(MakeExpression(_URE_AND, x.LHS, MakeExpression(_URE_STAR, x.LHS, _URE_NOOP))); break;
        case _URE_ONE: accepting = true; break;
        case _URE_OR:
          push(x.LHS);
          push(x.RHS);
          break;
        case _URE_AND: {
          const TUcElement l = ExpressionList[x.LHS];
          const uint32_t r = x.RHS;
          switch (l.AType) {
            // After reading the symbol, the right side r remains.
            case _URE_SYMBOL: addTo(l.LHS, r); break;
            // (l?) r gives r | l r.
            case _URE_QUEST: push(MakeExpression(_URE_OR, r, MakeExpression(_URE_AND, l.LHS, r))); break;
            // (l*) r gives r | l (l*) r, reusing e itself for the loop.
            case _URE_STAR: push(MakeExpression(_URE_OR, r, MakeExpression(_URE_AND, l.LHS, e))); break;
            // (l+) r gives l (r | (l+) r).
            case _URE_PLUS: push(MakeExpression(_URE_AND, l.LHS, MakeExpression(_URE_OR, r, e))); break;
            case _URE_ONE: push(r); break;
            // Reassociates (a b) c into a (b c) so the head of the chain is reached.
            case _URE_AND: push(MakeExpression(_URE_AND, l.LHS, MakeExpression(_URE_AND, l.RHS, r))); break;
            case _URE_OR:
              // Distributes (a | b) c into a c | b c.
              push(MakeExpression(_URE_OR, MakeExpression(_URE_AND, l.LHS, r), MakeExpression(_URE_AND, l.RHS, r)));
              break;
            default: break;
          }
          break;
        }
        default: break;
      }
    }
    States[i].Accepting = accepting;
    // Sorting fixes both the order of transitions and the order new states are created, which
    // MergeStates' signatures rely on.
    std::sort(touched.begin(), touched.end());
    for (uint32_t sym : touched) {
      // Moving the list out also empties the symbol's scratch list for the next state.
      TUcStateList list = std::move(SymbolTable[sym].States);
      SymbolTable[sym].States.clear();
      // After an error the scratch lists are still emptied but no state is built.
      if (Error) continue;
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      uint32_t target = MakeState(std::move(list));
      if (target != _URE_NOOP) States[i].Transitions.push_back({sym, target});
    }
    touched.clear();
  }
  Reducing = false;
}

// Minimises the states by partition refinement; the first state of each
// block, in creation order, gives the block its new number.
void TUREBuffer::MergeStates(TDFA& DFA) {
  const size_t n = States.size();
  size_t TransitionCount = 0;
  for (const TUcState& st : States) TransitionCount += st.Transitions.size();
  // block is the current partition, next the refined one.
  std::vector<uint32_t> block(n), next(n);
  // An FNV-1a style hash over the key's values.
  struct TKeyHash {
    size_t operator()(const std::vector<uint32_t>& v) const noexcept {
      uint64_t h = 1469598103934665603ull;
      for (uint32_t x : v) h = (h ^ x) * 1099511628211ull;
      return static_cast<size_t>(h);
    }
  };
  std::unordered_map<std::vector<uint32_t>, uint32_t, TKeyHash> keys;
  // The first pass keys a state by its accepting flag and its transition symbols; later passes use
  // its current block plus each symbol's target block.
  auto signature = [&](size_t i, bool withTargets) {
    std::vector<uint32_t> key;
    key.push_back(withTargets ? block[i] : States[i].Accepting);
    for (const TUcElementTransition& t : States[i].Transitions) {
      key.push_back(t.LHS);
      if (withTargets) key.push_back(block[t.RHS]);
    }
    return key;
  };
  // Passing keys.size() as the value numbers each new signature densely; an existing signature
  // keeps its id.
  for (size_t i = 0; i < n; ++i) block[i] = keys.emplace(signature(i, false), keys.size()).first->second;
  size_t count = keys.size();
  // Refinement takes a round per letter of the longest distinguishing word;
  // past the budget the states stay as built, which is as correct, only larger.
  uint64_t work = 0;
  for (;;) {
    keys.clear();
    // The key includes the old block, so blocks only split and never merge. A round that adds no
    // block means the partition is stable.
    for (size_t i = 0; i < n; ++i) next[i] = keys.emplace(signature(i, true), keys.size()).first->second;
    block.swap(next);
    if (keys.size() == count) break;
    count = keys.size();
    work += n + TransitionCount;
    if (work > MaxMergeWork) {
      // Past the budget, each state becomes its own block.
      for (size_t i = 0; i < n; ++i) block[i] = static_cast<uint32_t>(i);
      count = n;
      break;
    }
  }
  // Renumber blocks in order of their first state.
  std::vector<uint32_t> number(count, _URE_NOOP);
  std::vector<size_t> first;
  for (size_t i = 0; i < n; ++i)
    if (number[block[i]] == _URE_NOOP) {
      number[block[i]] = static_cast<uint32_t>(first.size());
      first.push_back(i);
    }
  DFA.StateList.clear();
  DFA.TransitionList.clear();
  for (size_t i : first) {
    const TUcState& s = States[i];
    // Each entry holds the accepting flag, the transition count and the offset of its transitions
    // in TransitionList.
    DFA.StateList.push_back(
        {s.Accepting, static_cast<uint32_t>(s.Transitions.size()), static_cast<uint32_t>(DFA.TransitionList.size())});
    for (const TUcElementTransition& t : s.Transitions) DFA.TransitionList.push_back({t.LHS, number[block[t.RHS]]});
  }
}

TDFA TUREBuffer::CompilePattern(const char16_t* Pattern, int64_t Length, bool CaseFold) {
  *this = TUREBuffer();
  // Only the pointer is kept, so the pattern must stay valid until this call returns.
  FPattern = Pattern;
  FLength = static_cast<size_t>(Length);
  // The blank-line flag starts set and is cleared by AddSymbol when any non-anchor symbol appears.
  Flags = _URE_DFA_BLANKLINE | (CaseFold ? uint32_t{_URE_DFA_CASEFOLD} : 0u);
  uint32_t root = ParseExpression();
  if (root != _URE_NOOP) BuildStates(root);
  if (Error != _URE_OK) {
    // The code is saved before the reset, which would clear Error.
    const int32_t code = Error;
    *this = TUREBuffer();
    const std::string pattern = WideToUTF8(WideString(Pattern, static_cast<size_t>(Length)));
    // An empty pattern is reported without quoting it.
    if (code == _URE_EMPTY) throw EUnicodeError(UREErrorMessage(code));
    throw EUnicodeError("Error in regular expression: " + pattern + "\r\n" + UREErrorMessage(code));
  }
  TDFA dfa;
  MergeStates(dfa);
  // Only the two lowest flag bits are carried into the result.
  dfa.Flags = Flags & 3;
  dfa.SymbolTable = std::move(SymbolTable);
  // Per-symbol state lists are scratch space for BuildStates and are not part of the result.
  for (TUcSymbolTableEntry& s : dfa.SymbolTable) s.States.clear();
  *this = TUREBuffer();
  return dfa;
}
