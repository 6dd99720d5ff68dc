/*
 * Reads values from text the way the base library's Read does. A lexer splits UTF-8 text into
 * lexemes: identifiers, symbols, punctuation, numbers, and character and string literals. Readers
 * built on ReadPrec turn those lexemes into values, each returning every parse paired with the
 * text left after it. Number lexemes keep their digits, fraction and exponent unconverted, so
 * numberToWord, numberToDouble and numberToFloat each round only once, to their own target type.
 * ParseMemo keeps a thread-local stack of memo tables, one per open run of positions, which
 * callers query through indexOf and kept.
 */
#include "hs/read.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <functional>
#include <memory>
#include <system_error>
#include <unordered_map>

namespace hs {

void detail::movedFromReader() { errorWithoutStackTrace("hs::ReadPrec: used after it was moved from"); }

// ---------------------------------------------------------------------------------------------
// Character classes. The base library classifies by Unicode general category; we carry the
// categories of ASCII and Latin-1 only, so above U+00FF nothing but white space is classified
// (such characters are read inside character and string literals only).

bool isSpace(char32_t c) noexcept {
  // Accepts ASCII space, the controls tab through carriage return, and a fixed list of code points
  // above 0x7F; this is the only class here that reaches past U+00FF.
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isAlpha(char32_t c) {
  // Latin-1 letters are 0xC0..0xFF without 0xD7 and 0xF7, which isSymbolChar takes as symbols,
  // plus three single code points below 0xC0.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == 0xAA || c == 0xB5 || c == 0xBA ||
         (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}
bool isAlphaNum(char32_t c) {
  // A few Latin-1 code points that are neither letters nor symbols here count as alphanumeric;
  // they may continue an identifier but never start one, since lexAt starts identifiers only with
  // isAlpha or '_'.
  return isAlpha(c) || isDigit(c) || c == 0xB2 || c == 0xB3 || c == 0xB9 ||
         (c >= 0xBC && c <= 0xBE);
}
bool isPuncChar(char32_t c) {
  // Each of these characters always forms a one-character punctuation lexeme and never joins its
  // neighbours.
  return c < 0x80 &&
         std::string_view(",;()[]{}`").find(static_cast<char>(c)) != std::string_view::npos;
}
bool isSymbolChar(char32_t c) {
  // ASCII symbol characters join a maximal run in lexAt; ':' is among them, so "::" and "=>" lex
  // as one run and then match the reserved list.
  if (c < 0x80)
    return std::string_view("!#$%&*+./<=>?@\\^|-~:").find(static_cast<char>(c)) !=
           std::string_view::npos;
  // Latin-1 symbols and punctuation other than quotes: currency, math, modifier and other
  // symbols, and the other-punctuation marks.
  return (c >= 0xA1 && c <= 0xA9) || c == 0xAC || (c >= 0xAE && c <= 0xB1) || c == 0xB4 ||
         (c >= 0xB6 && c <= 0xB8) || c == 0xBF || c == 0xD7 || c == 0xF7;
}

struct Decoded {
  char32_t c;
  std::size_t len;
};
Decoded at(std::string_view s, std::size_t i) {
  char32_t c;
  const std::size_t n = detail::decodeUtf8At(s, i, c);
  return {c, n};
}

// Returns -1 for a non-digit or a digit not below base: with base 8, '8' gives -1; with base 16,
// 'F' gives 15.
int digitValue(char32_t c, int base) {
  int v;
  if (c >= '0' && c <= '9')
    v = static_cast<int>(c - '0');
  else if (c >= 'a' && c <= 'f')
    v = static_cast<int>(c - 'a') + 10;
  else if (c >= 'A' && c <= 'F')
    v = static_cast<int>(c - 'A') + 10;
  else
    return -1;
  return v < base ? v : -1;
}

// The digits of `base` starting at i (maximal munch).
std::size_t munchDigits(std::string_view s, std::size_t i, int base) {
  // Works byte by byte: no byte of a multibyte character is a digit, so the run stops there. An
  // empty run returns i itself.
  std::size_t j = i;
  while (j < s.size() && digitValue(static_cast<unsigned char>(s[j]), base) >= 0) ++j;
  return j;
}

// lexNumber clamps exponents at this value, so adding a digit count to one in decimalToFloating
// cannot overflow int64.
constexpr std::int64_t exponentLimit = 1000000000000000000;  // far beyond any float's range

// One character of a literal: a plain character or an escape. Yields the character, whether it
// was escaped, and the position after it.
struct LitChar {
  char32_t c;
  bool escaped;
  std::size_t next;
};

// Indexed by code point for 0..31; entries 32 and 33 are SP and DEL, which lexCharE maps to 0x20
// and 0x7F.
constexpr const char* asciiEscapes[] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",
    "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
    "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP",  "DEL"};

// Returns nullopt at the end of the text, on a lone trailing backslash and on an unknown escape.
// An unescaped character of any kind is accepted, and callers decide what ends a literal.
std::optional<LitChar> lexCharE(std::string_view s, std::size_t i) {
  if (i >= s.size()) return std::nullopt;
  const Decoded d = at(s, i);
  if (d.c != '\\') return LitChar{d.c, false, i + d.len};
  ++i;
  if (i >= s.size()) return std::nullopt;
  // Every escape letter is ASCII, so the single byte after the backslash is enough to choose among
  // them.
  const char e = s[i];
  switch (e) {
    case 'a':
      return LitChar{'\a', true, i + 1};
    case 'b':
      return LitChar{'\b', true, i + 1};
    case 'f':
      return LitChar{'\f', true, i + 1};
    case 'n':
      return LitChar{'\n', true, i + 1};
    case 'r':
      return LitChar{'\r', true, i + 1};
    case 't':
      return LitChar{'\t', true, i + 1};
    case 'v':
      return LitChar{'\v', true, i + 1};
    case '\\':
      return LitChar{'\\', true, i + 1};
    case '"':
      return LitChar{'"', true, i + 1};
    case '\'':
      return LitChar{'\'', true, i + 1};
    default:
      break;
  }
  // Numeric: decimal, \o octal or \x hexadecimal; all the digits, at most U+10FFFF.
  int base = 0;
  std::size_t start = i;
  // \o and \x need at least one digit after the letter, or the escape fails; a decimal escape
  // starts at the digit itself, so start stays at i.
  if (e == 'o' || e == 'O') {
    base = 8;
    start = i + 1;
  } else if (e == 'x' || e == 'X') {
    base = 16;
    start = i + 1;
  } else if (isDigit(static_cast<unsigned char>(e))) {
    base = 10;
  }
  if (base != 0) {
    const std::size_t end = munchDigits(s, start, base);
    if (end == start) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t k = start; k < end; ++k) {
      v = v * static_cast<std::uint32_t>(base) +
          static_cast<std::uint32_t>(digitValue(static_cast<unsigned char>(s[k]), base));
      // Checked after each digit, so v stays far below the uint32 limit: \1114111 gives U+10FFFF,
      // while \1114112 fails at its last digit. Leading zeros add nothing.
      if (v > 0x10FFFF) return std::nullopt;
    }
    return LitChar{v, true, end};
  }
  // \^@ through \^_ give 0 through 31: \^A is 1 and \^[ is 27. Any other byte after the caret
  // fails.
  if (e == '^') {
    if (i + 1 >= s.size()) return std::nullopt;
    const char c = s[i + 1];
    if (c >= '@' && c <= '_') return LitChar{static_cast<char32_t>(c - '@'), true, i + 2};
    return std::nullopt;
  }
  // The ASCII names; SOH before SO (maximal munch).
  const std::string_view rest = s.substr(i);
  if (rest.starts_with("SOH")) return LitChar{0x01, true, i + 3};
  for (std::size_t k = 0; k < std::size(asciiEscapes); ++k) {
    const std::string_view name = asciiEscapes[k];
    if (rest.starts_with(name)) {
      // Other indexes are their own code points: \ESC, at index 27, gives 27.
      const char32_t c = k == 32 ? 0x20 : (k == 33 ? 0x7F : static_cast<char32_t>(k));
      return LitChar{c, true, i + name.size()};
    }
  }
  return std::nullopt;
}

using Token = std::optional<std::pair<Lexeme, std::size_t>>;  // the lexeme and its length

// s starts at the opening quote. A bare quote as the character is refused, so '' fails while '\''
// gives the quote; the closing quote must follow the character directly.
Token lexCharLiteral(std::string_view s) {
  const auto c = lexCharE(s, 1);
  if (!c || (!c->escaped && c->c == '\'')) return std::nullopt;
  if (c->next >= s.size() || s[c->next] != '\'') return std::nullopt;
  return Token{{Lexeme::Char(c->c), c->next + 1}};
}

// s starts at the opening double quote, and the lexeme's length includes both quotes. A missing
// closing quote or any malformed escape fails the whole literal.
Token lexStringLiteral(std::string_view s) {
  std::u32string out;
  std::size_t i = 1;
  for (;;) {
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '\\' && i + 1 < s.size()) {
      // The empty escape \& and the gap: backslash, white space, backslash.
      if (s[i + 1] == '&') {
        i += 2;
        continue;
      }
      const Decoded w = at(s, i + 1);
      // A gap may span any white space, newlines included, but must close with a backslash, or the
      // literal fails.
      if (isSpace(w.c)) {
        std::size_t j = i + 1;
        while (j < s.size()) {
          const Decoded x = at(s, j);
          if (!isSpace(x.c)) break;
          j += x.len;
        }
        if (j >= s.size() || s[j] != '\\') return std::nullopt;
        i = j + 1;
        continue;
      }
    }
    const auto c = lexCharE(s, i);
    if (!c) return std::nullopt;
    i = c->next;
    if (c->c == '"' && !c->escaped) return Token{{Lexeme::String(std::move(out)), i}};
    out.push_back(c->c);
  }
}

// s starts at a decimal digit. 0o or 0x followed by at least one digit of that base gives an octal
// or hexadecimal number, with hex digits lowercased; "0x" with no digit falls through, lexes only
// "0" and leaves "x".
Token lexNumber(std::string_view s) {
  Number n;
  if (s.size() >= 2 && s[0] == '0') {
    const char b = s[1];
    const int base = (b == 'o' || b == 'O') ? 8 : ((b == 'x' || b == 'X') ? 16 : 0);
    if (base != 0) {
      const std::size_t end = munchDigits(s, 2, base);
      if (end > 2) {
        n.base = base;
        for (std::size_t k = 2; k < end; ++k)
          n.digits.push_back(
              static_cast<char>(s[k] >= 'A' && s[k] <= 'F' ? s[k] - 'A' + 'a' : s[k]));
        return Token{{Lexeme::Number(std::move(n)), end}};
      }
    }
  }
  // A fraction needs a digit after the point, so "1." lexes as "1" and "1..2" leaves "..2". An e
  // with no digits after its optional sign is left unconsumed, so "2e+" lexes as "2".
  std::size_t i = munchDigits(s, 0, 10);
  n.digits.assign(s.substr(0, i));
  if (i + 1 < s.size() && s[i] == '.' && isDigit(static_cast<unsigned char>(s[i + 1]))) {
    const std::size_t end = munchDigits(s, i + 1, 10);
    n.fraction = std::string(s.substr(i + 1, end - i - 1));
    i = end;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) {
      negative = s[j] == '-';
      ++j;
    }
    const std::size_t end = munchDigits(s, j, 10);
    if (end > j) {
      std::int64_t v = 0;
      for (std::size_t k = j; k < end; ++k)
        v = v >= exponentLimit / 10 ? exponentLimit : v * 10 + (s[k] - '0');
      n.exponent = negative ? -v : v;
      i = end;
    }
  }
  return Token{{Lexeme::Number(std::move(n)), i}};
}

Token lexAt(std::string_view s) {
  // An empty text yields the Eof lexeme with length 0, which lets a reader see that the input
  // ended.
  if (s.empty()) return Token{{Lexeme::Eof(), 0}};
  const Decoded first = at(s, 0);
  const char32_t c = first.c;
  if (c == '\'') return lexCharLiteral(s);
  if (c == '"') return lexStringLiteral(s);
  if (isPuncChar(c)) return Token{{Lexeme::Punc(std::string(1, static_cast<char>(c))), 1}};
  // A run of symbol characters is one lexeme. Runs that spell a reserved operator become
  // punctuation, so "->" is Punc while "-->" and "-" stay Symbol.
  if (isSymbolChar(c)) {
    std::size_t i = 0;
    while (i < s.size()) {
      const Decoded d = at(s, i);
      if (!isSymbolChar(d.c)) break;
      i += d.len;
    }
    std::string text(s.substr(0, i));
    static constexpr std::string_view reserved[] = {"..", "::", "=", "\\", "|",
                                                    "<-", "->", "@", "~",  "=>"};
    for (std::string_view r : reserved)
      if (text == r) return Token{{Lexeme::Punc(std::move(text)), i}};
    return Token{{Lexeme::Symbol(std::move(text)), i}};
  }
  // Identifiers continue with letters, digits, the extra alphanumerics, '_' and the single quote.
  if (isAlpha(c) || c == '_') {
    std::size_t i = first.len;
    while (i < s.size()) {
      const Decoded d = at(s, i);
      if (!isAlphaNum(d.c) && d.c != '_' && d.c != '\'') break;
      i += d.len;
    }
    return Token{{Lexeme::Ident(std::string(s.substr(0, i))), i}};
  }
  if (isDigit(c)) return lexNumber(s);
  // Any other start gives no token, including a code point above U+00FF that appears outside a
  // literal.
  return std::nullopt;
}

}  // namespace

// Compares decoded code points, so multibyte spaces are skipped as well.
std::string_view skipSpaces(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const Decoded d = at(s, i);
    if (!isSpace(d.c)) break;
    i += d.len;
  }
  return s.substr(i);
}

// Lexes exactly at s, skipping no leading spaces, and pairs the lexeme with the text after it.
std::optional<std::pair<Lexeme, std::string_view>> detail::lexToken(std::string_view s) {
  Token t = lexAt(s);
  if (!t) return std::nullopt;
  return std::pair<Lexeme, std::string_view>(std::move(t->first), s.substr(t->second));
}

std::optional<std::pair<Lexeme, std::string_view>> detail::lexLexeme(std::string_view s) {
  return lexToken(skipSpaces(s));
}

// Compares a single byte, so c must be ASCII, as the brackets passed by openBrackets and
// closeBrackets are.
std::optional<std::string_view> detail::expectPunc(std::string_view s, char c) noexcept {
  s = skipSpaces(s);
  if (s.empty() || s.front() != c) return std::nullopt;
  return s.substr(1);
}

namespace {
// One open run: its positions, the table opened before it, and one memo entry per reader, keyed by
// the reader's address.
struct MemoTable {
  std::vector<std::string_view> run;
  MemoTable* outer;
  std::unordered_map<const void*, detail::ParseMemo::Kept> byReader;
};
// The innermost open table of this thread; owned by the ParseMemo that opened it.
constinit thread_local MemoTable* openMemo = nullptr;
}  // namespace

// Runs of shortRun + 1 positions or fewer open no table, so indexOf goes on answering from the
// enclosing table, or with -1. Tables nest through outer, so ParseMemo objects on a thread must
// end in reverse order of creation.
detail::ParseMemo::ParseMemo(const std::vector<std::string_view>& run) {
  if (run.size() <= shortRun + 1) return;
  openMemo = new MemoTable{run, openMemo, {}};
  opened_ = true;
}
detail::ParseMemo::~ParseMemo() {
  if (!opened_) return;
  MemoTable* const outer = openMemo->outer;
  delete openMemo;
  openMemo = outer;
}
// Binary search on the start pointer, which increases along the run. A hit needs the same start
// and the same length, so a view of the same text that ends elsewhere gives -1.
std::ptrdiff_t detail::ParseMemo::indexOf(std::string_view s) noexcept {
  if (openMemo == nullptr) return -1;
  const std::vector<std::string_view>& run = openMemo->run;
  // The positions of a run stand in increasing order in one text.
  const auto it = std::lower_bound(
      run.begin(), run.end(), s.data(),
      [](std::string_view a, const char* b) { return std::less<const char*>()(a.data(), b); });
  if (it == run.end() || it->data() != s.data() || it->size() != s.size()) return -1;
  return it - run.begin();
}
// Requires an open table, since openMemo is dereferenced without a check.
const std::vector<std::string_view>& detail::ParseMemo::run() noexcept { return openMemo->run; }
// On a reader's first use in this table, its entry is sized to the run: n empty parse slots, n + 1
// next entries all set to n, and covered set to n. Holding the shared_ptr keeps the reader alive,
// so no other reader can reuse its address as a key while the table is open.
detail::ParseMemo::Kept& detail::ParseMemo::kept(const std::shared_ptr<const void>& reader) {
  Kept& k = openMemo->byReader[reader.get()];
  if (!k.reader) {
    const std::size_t n = openMemo->run.size();
    k.reader = reader;
    k.parses.resize(n);
    k.next.assign(n + 1, static_cast<std::uint32_t>(n));
    k.covered = n;
  }
  return k;
}

// Returns s followed by the rest after each further '(' in a row: for "((x" that is three views,
// and size() - 1 is the number of brackets opened.
std::vector<std::string_view> detail::openBrackets(std::string_view s) {
  std::vector<std::string_view> inner{s};
  for (;;) {
    const auto open = expectPunc(inner.back(), '(');
    if (!open) break;
    inner.push_back(*open);
  }
  return inner;
}

// Consumes exactly n ')', with spaces allowed before each; any missing one gives nullopt.
std::optional<std::string_view> detail::closeBrackets(std::string_view s, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    const auto close = expectPunc(s, ')');
    if (!close) return std::nullopt;
    s = *close;
  }
  return s;
}

// Gives at most one result: the token's source text, with escapes unprocessed, and the rest. At
// the end of the text the token is an empty string; text that lexes as nothing gives no result.
ReadResult<std::string> lex(std::string_view s) {
  s = skipSpaces(s);
  ReadResult<std::string> out;
  if (Token t = lexAt(s))
    out.emplace_back(std::string(s.substr(0, t->second)), s.substr(t->second));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Numbers

std::optional<std::uint64_t> numberToWord(const Number& n) {
  // Decimal numbers with a fraction or an exponent are never words here, even 1.0 or 1e3. Digits
  // accumulate in unsigned arithmetic, so a value past 2^64 wraps: 18446744073709551616 gives 0.
  if (n.base == 10 && (n.fraction || n.exponent)) return std::nullopt;
  std::uint64_t w = 0;
  for (char c : n.digits)
    w = w * static_cast<std::uint64_t>(n.base) +
        static_cast<std::uint64_t>(digitValue(static_cast<unsigned char>(c), n.base));
  return w;
}

namespace {

// An octal or hexadecimal integer, rounded once: its leading 64 bits with every lower bit folded
// into the last one, converted, then scaled by the dropped bits.
template <class T>
T integerToFloating(const Number& n) {
  // Walks every bit of every digit, most significant first. Leading zero bits leave top at 0. Once
  // bit 63 of top is set, later bits only count as dropped, and they set sticky if any is 1. ORing
  // sticky into the lowest bit lets the single conversion tell an exact halfway value from one
  // just above it.
  const int bitsPerDigit = n.base == 8 ? 3 : 4;
  std::uint64_t top = 0;
  int dropped = 0;
  bool sticky = false;
  for (char c : n.digits) {
    const int v = digitValue(static_cast<unsigned char>(c), n.base);
    for (int b = bitsPerDigit - 1; b >= 0; --b) {
      const bool bit = ((v >> b) & 1) != 0;
      if ((top >> 63) == 0) {
        top = (top << 1) | (bit ? 1 : 0);
      } else {
        ++dropped;
        sticky = sticky || bit;
      }
    }
  }
  const T x = static_cast<T>(top | (sticky ? 1 : 0));
  return dropped == 0 ? x : std::ldexp(x, dropped);
}

template <class T>
T decimalToFloating(const Number& n) {
  constexpr T inf = std::numeric_limits<T>::infinity();
  // Where the first significant digit stands relative to the point: beyond the type's range
  // the value is infinite or zero whatever the other digits are.
  std::int64_t first;
  // first is the decimal position of the first nonzero digit: integer digits "00123" give 3, and
  // digits "0" with fraction "005" give -2, since 0.005 is 0.5e-2. A number whose digits are all
  // zeros is 0, whatever its exponent.
  if (const std::size_t lead = n.digits.find_first_not_of('0'); lead != std::string::npos) {
    first = static_cast<std::int64_t>(n.digits.size() - lead);
  } else if (n.fraction && n.fraction->find_first_not_of('0') != std::string::npos) {
    first = -static_cast<std::int64_t>(n.fraction->find_first_not_of('0'));
  } else {
    return T(0);
  }
  const std::int64_t exp = n.exponent.value_or(0);
  const std::int64_t point = first + exp;
  constexpr std::int64_t maxPoint = sizeof(T) == 8 ? 310 : 40;
  constexpr std::int64_t minPoint = sizeof(T) == 8 ? -330 : -50;
  if (point > maxPoint) return inf;
  if (point < minPoint) return T(0);
  // Rebuilds plain text so that from_chars rounds once. The exponent was clamped, so it prints in
  // at most 19 digits.
  std::string text = n.digits;
  if (n.fraction) {
    text.push_back('.');
    text.append(*n.fraction);
  }
  if (exp != 0) {
    text.push_back('e');
    text.append(std::to_string(exp));
  }
  T value{};
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
  // An out-of-range report is settled by where the first digit stands: infinity above the point,
  // zero below it.
  if (r.ec == std::errc::result_out_of_range) return point > 0 ? inf : T(0);
  return value;
}

template <class T>
T numberToFloating(const Number& n) {
  return n.base == 10 ? decimalToFloating<T>(n) : integerToFloating<T>(n);
}

// A number, optionally preceded by a minus sign (accepted at any precedence, as the base
// library does), inside any number of brackets.
template <class T, class Convert, class Negate>
ReadPrec<T> readNumber(Convert convert, Negate negate) {
  // Takes a Symbol "-" lexeme and then a number lexeme, with spaces allowed between them; "--1"
  // fails because "--" lexes as one symbol. The precedence argument is ignored.
  return readprec::parens(ReadPrec<T>([convert, negate](int, std::string_view s) {
    ReadResult<T> out;
    auto l = detail::lexLexeme(s);
    if (!l) return out;
    if (l->first.kind == Lexeme::Kind::Symbol && l->first.text == "-") {
      auto l2 = detail::lexLexeme(l->second);
      if (!l2) return out;
      if (std::optional<T> v = convert(l2->first)) out.emplace_back(negate(*v), l2->second);
    } else if (std::optional<T> v = convert(l->first)) {
      out.emplace_back(*v, l->second);
    }
    return out;
  }));
}

template <class T>
ReadPrec<T> readFloating() {
  return readNumber<T>(
      [](const Lexeme& l) -> std::optional<T> {
        // NaN and Infinity arrive as identifiers, so "- Infinity" reads as negative infinity
        // through negate.
        if (l.kind == Lexeme::Kind::Ident && l.text == "NaN")
          return std::numeric_limits<T>::quiet_NaN();
        if (l.kind == Lexeme::Kind::Ident && l.text == "Infinity")
          return std::numeric_limits<T>::infinity();
        if (l.kind == Lexeme::Kind::Number) return numberToFloating<T>(l.number);
        return std::nullopt;
      },
      [](T x) { return -x; });
}

}  // namespace

double numberToDouble(const Number& n) { return numberToFloating<double>(n); }
float numberToFloat(const Number& n) { return numberToFloating<float>(n); }

// ---------------------------------------------------------------------------------------------
// Base readers

ReadPrec<std::uint64_t> detail::readIntegerModWord() {
  return readNumber<std::uint64_t>(
      [](const Lexeme& l) -> std::optional<std::uint64_t> {
        if (l.kind != Lexeme::Kind::Number) return std::nullopt;
        return numberToWord(l.number);
      },
      [](std::uint64_t w) { return 0 - w; });
}

ReadPrec<double> detail::readDoubleNumber() { return readFloating<double>(); }
ReadPrec<float> detail::readFloatNumber() { return readFloating<float>(); }

ReadPrec<char32_t> detail::readCharLiteral() {
  // Accepts only a character-literal lexeme; the value is the code point that its escapes give.
  return readprec::parens(ReadPrec<char32_t>([](int, std::string_view s) {
    ReadResult<char32_t> out;
    if (auto l = lexLexeme(s); l && l->first.kind == Lexeme::Kind::Char)
      out.emplace_back(l->first.character, l->second);
    return out;
  }));
}

ReadPrec<std::vector<char32_t>> detail::readCodePointList() {
  // A string literal (false) or a list of character literals (true).
  using Tagged = std::pair<bool, std::vector<char32_t>>;
  const ReadPrec<std::vector<char32_t>> elements = listBody(hs::readPrec<char32_t>());
  const ReadPrec<Tagged> either([elements](int, std::string_view s) {
    ReadResult<Tagged> out;
    // A string lexeme answers alone: it cannot start a list, so the list reader is not tried.
    if (auto l = lexLexeme(s); l && l->first.kind == Lexeme::Kind::String) {
      out.emplace_back(Tagged(false, {l->first.string.begin(), l->first.string.end()}), l->second);
      return out;
    }
    for (auto& [x, rest] : elements(0, s)) out.emplace_back(Tagged(true, std::move(x)), rest);
    return out;
  });
  // Either inside any number of brackets. The list reader takes brackets of its own, so a list
  // inside brackets has one derivation per way of sharing them out: it reads ambiguously, and its
  // parse is given twice, not once per way.
  return ReadPrec<std::vector<char32_t>>([either](int d, std::string_view s) {
    ReadResult<std::vector<char32_t>> out;
    // Unbracketed reads keep the caller's precedence d; the parse of a bracketed list is emitted
    // once more through the tagged branch below.
    for (auto& [x, rest] : either(d, s)) out.emplace_back(std::move(x.second), rest);
    parensRun(either, s, [&out](auto&& x, std::string_view rest) {
      if (x.first) out.emplace_back(x.second, rest);
      out.emplace_back(std::forward<decltype(x)>(x).second, rest);
    });
    return out;
  });
}

}  // namespace hs
