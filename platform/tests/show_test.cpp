/*
 * Tests the text forms produced by hs::show. Most cases render a value at a chosen precedence
 * through `at` and compare it with an expected string. The cases cover integers, floating point,
 * characters and strings with their escapes, containers and sum types, the stream operator, the
 * text-building combinators, the lifted writers that take caller-supplied element writers, and
 * UTF-8 decoding. Across the cases, a negative number is bracketed from precedence 7 up, and a
 * constructor with an argument from 11 up.
 */
#include "hs/show.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "hs/bytes.hpp"
#include "hs/either.hpp"
#include "hs/list.hpp"
#include "hs/random.hpp"
#include "hs/read.hpp"
#include "hs/text.hpp"
#include "hs/th/syntax/type.hpp"
#include "testing/stream.hpp"

namespace {

// Starts from an empty string, so the result is exactly what hs::showsPrec appends for x at
// precedence d.
template <class T>
std::string at(int d, const T& x) {
  std::string out;
  hs::showsPrec(d, x, out);
  return out;
}

struct Case {
  std::string got, want;
};

// Uses EXPECT_EQ rather than ASSERT, so one wrong case is reported without hiding the cases after
// it.
void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Unsigned values are never bracketed, even at 11. The most negative int64 is bracketed as a
// whole, sign included.
TEST(Show, Integers) {
  using std::int64_t;
  check({
      {at(0, int64_t{0}), "0"},
      {at(0, int64_t{-5}), "-5"},
      {at(6, int64_t{-5}), "-5"},
      {at(7, int64_t{-5}), "(-5)"},
      {at(11, int64_t{-5}), "(-5)"},
      {at(11, int64_t{5}), "5"},
      {at(11, std::numeric_limits<int64_t>::min()), "(-9223372036854775808)"},
      {at(0, std::numeric_limits<int64_t>::max()), "9223372036854775807"},
      {at(11, std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {at(11, std::int8_t{-128}), "(-128)"},
      {at(0, std::uint8_t{255}), "255"},
      {at(7, -3), "(-3)"},
      {at(7, std::uint16_t{65535}), "65535"},
  });
}

// From 0.1 up to below 1e7 a value is written plainly with at least one fractional digit, e.g.
// 1234567.0. Smaller or larger values switch to exponent form, e.g. 0.01 gives 1.0e-2. Floats get
// their own shortest digits, so 0.1f gives 0.1. NaN is never bracketed and loses its sign.
TEST(Show, Doubles) {
  const double inf = std::numeric_limits<double>::infinity();
  check({
      {at(0, 0.0), "0.0"},
      {at(0, -0.0), "-0.0"},
      {at(7, -0.0), "(-0.0)"},
      {at(0, 1.0), "1.0"},
      {at(0, 0.1), "0.1"},
      {at(0, 0.01), "1.0e-2"},
      {at(0, 1.0e7), "1.0e7"},
      {at(0, 1234567.0), "1234567.0"},
      {at(0, 12345678.9), "1.23456789e7"},
      {at(0, 123456.7), "123456.7"},
      {at(0, 100.0), "100.0"},
      {at(0, 1.5e-3), "1.5e-3"},
      {at(0, 1.0 / 3.0), "0.3333333333333333"},
      {at(0, 2.0 / 3.0), "0.6666666666666666"},
      {at(0, inf), "Infinity"},
      {at(0, -inf), "-Infinity"},
      {at(7, -inf), "(-Infinity)"},
      {at(11, std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {at(11, -std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {at(0, 5.0e-324), "5.0e-324"},
      {at(0, std::numeric_limits<double>::max()), "1.7976931348623157e308"},
      {at(0, std::numeric_limits<double>::min()), "2.2250738585072014e-308"},
      {at(6, -2.5), "-2.5"},
      {at(7, -2.5), "(-2.5)"},
      // The exclusive bounds: the double nearest 1e23 lies just below it by half an ulp, and
      // the base library does not accept the bound, so it needs all sixteen digits.
      {at(0, 1e23), "9.999999999999999e22"},
      // A tie in the last digit rounds up.
      {at(0, 1125899906842624.25), "1.1258999068426243e15"},
      // The power of two whose lower gap is half the upper one.
      {at(0, 9007199254740992.0), "9.007199254740992e15"},
      {at(0, 1.0f), "1.0"},
      {at(0, 0.1f), "0.1"},
      {at(0, 16777216.0f), "1.6777216e7"},
      {at(0, std::numeric_limits<float>::denorm_min()), "1.0e-45"},
      {at(0, std::numeric_limits<float>::max()), "3.4028235e38"},
      {at(7, -1.5f), "(-1.5)"},
  });
}

// Every finite double: the digits are the shortest that read back, and agree with the shortest
// round-trip digits of the standard library except at a bound or a tie, where ours can be one
// digit longer or one unit higher in the last digit.
TEST(Show, DoublesRoundTripWithShortestDigits) {
  // The fixed seed makes the sampled bit patterns the same on every run.
  std::mt19937_64 rng(20240611);
  int differing = 0;
  for (int i = 0; i < 5000; ++i) {
    // Reinterpreting random 64-bit words samples by bit pattern, so every exponent range,
    // subnormals included, turns up. Infinities and NaNs are skipped below.
    const double x = std::bit_cast<double>(rng());
    if (!std::isfinite(x)) continue;
    const std::string text = hs::show(x);
    const auto back = hs::readMaybe<double>(text);
    ASSERT_TRUE(back.has_value()) << text;
    // Comparing the bits, not the values, makes -0.0 and 0.0 count as different.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(x)) << text;

    char buf[64];
    // Scientific format with no precision gives the shortest round-trip digits. fabs drops the
    // sign so only the digits are compared.
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    // Keeps only the mantissa digits, e.g. 1.23456789e+07 becomes 123456789.
    std::string theirs;
    for (char c : sci.substr(0, sci.find('e')))
      if (c != '.') theirs.push_back(c);
    std::string ours;
    // Drops the leading minus sign, then takes the digits before any exponent without the point.
    const std::string mag = x < 0 ? text.substr(1) : text;
    for (char c : mag.substr(0, mag.find('e')))
      if (c != '.') ours.push_back(c);
    // Leading and trailing zeros are trimmed so plain forms match the scientific digits. For
    // example 1234567.0 gives 12345670 and then 1234567, and 0.1 gives 01 and then 1.
    ours.erase(0, std::min(ours.find_first_not_of('0'), ours.size()));
    while (ours.size() > 1 && ours.back() == '0') ours.pop_back();
    if (ours != theirs) {
      ++differing;
      // Only the length is bounded: a differing result may be at most one digit longer than the
      // library's.
      EXPECT_LE(ours.size(), theirs.size() + 1) << text << " vs " << sci;
    }
  }
  // Bounds and ties must stay rare: fewer than 100 of the sampled values may differ at all.
  EXPECT_LT(differing, 100);
}

// Control characters use their mnemonic names, and code points from 127 up use decimal codes. `\&`
// separates an escape from what follows when it could otherwise be misread. One case is a decimal
// code before a digit. Another is \SO before H, which would read as \SOH. A std::string is decoded
// from UTF-8, so the two bytes of é give one \233. The lone byte 0xff gives 56575, in the
// U+DC80..U+DCFF range used by the last test. A single char is taken as its byte value.
TEST(Show, CharactersAndStrings) {
  check({
      {at(11, U'x'), "'x'"},
      {at(0, U'\''), "'\\''"},
      {at(0, U'"'), "'\"'"},
      {at(0, U'\n'), "'\\n'"},
      {at(0, U'\0'), "'\\NUL'"},
      {at(0, U'\x7f'), "'\\DEL'"},
      {at(0, U'\x0e'), "'\\SO'"},
      {at(0, U'\x1b'), "'\\ESC'"},
      {at(0, U'\u04d2'), "'\\1234'"},
      {at(0, '\xe9'), "'\\233'"},
      {at(0, std::string("a\"b\n\u04d25")), "\"a\\\"b\\n\\1234\\&5\""},
      {at(0, std::string("\x01")), "\"\\SOH\""},
      {at(0, std::string("\x0eH")), "\"\\SO\\&H\""},
      {at(0, std::string("\x0e"
                         "A")),
       "\"\\SOA\""},
      {at(0, std::string("\x01H")), "\"\\SOHH\""},
      {at(0, std::string("\0"
                         "5",
                         2)),
       "\"\\NUL5\""},
      {at(0, std::string("\u00e9\u00e9")), "\"\\233\\233\""},
      {at(0, std::string("'\\\t ")), "\"'\\\\\\t \""},
      {at(0, std::string("\x7f"
                         "1")),
       "\"\\DEL1\""},
      {at(0, std::string("\xff"
                         "1")),
       "\"\\56575\\&1\""},
      {at(0, std::string("\xf0\x9f\x98\x80")), "\"\\128512\""},
      {at(0, std::string()), "\"\""},
      {at(0, std::vector<char32_t>{U'a', U'\u0100', U'7'}), "\"a\\256\\&7\""},
      {at(0, std::vector<char>{'h', 'i'}), "\"hi\""},
      {at(0, std::vector<std::string>{"a", ""}), "[\"a\",\"\"]"},
  });
}

// Inside lists and tuples the elements get no brackets, so [-1] and (-1,True,()) stay plain. Just,
// Left and Right bracket a negative argument and an inner Just. A Lazy value is shown as its
// value, and so is a value built by delay from a function.
TEST(Show, Composites) {
  using std::int64_t;
  using E = hs::Either<int64_t, std::string>;
  check({
      {at(0, std::vector<int64_t>{1, 2, 3}), "[1,2,3]"},
      {at(11, std::vector<int64_t>{-1}), "[-1]"},
      {at(0, std::vector<int64_t>{}), "[]"},
      {at(11, std::pair<int64_t, std::string>{1, "a"}), "(1,\"a\")"},
      {at(0, std::vector<std::pair<int64_t, char32_t>>{{1, U'a'}}), "[(1,'a')]"},
      {at(0, std::tuple<int64_t, bool, hs::Unit>{-1, true, hs::unit}), "(-1,True,())"},
      {at(0, std::tuple<int, int, int, int, int, int, int>{1, 2, 3, 4, 5, 6, 7}),
       "(1,2,3,4,5,6,7)"},
      {at(0, std::optional<int64_t>{-5}), "Just (-5)"},
      {at(10, std::optional<int64_t>{5}), "Just 5"},
      {at(11, std::optional<int64_t>{5}), "(Just 5)"},
      {at(11, std::optional<int64_t>{}), "Nothing"},
      {at(0, std::optional<std::optional<int64_t>>{std::optional<int64_t>{}}), "Just Nothing"},
      {at(0, std::optional<std::optional<int64_t>>{4}), "Just (Just 4)"},
      {at(0, std::optional<std::vector<int64_t>>{{1}}), "Just [1]"},
      {at(0, E(hs::Left(-2))), "Left (-2)"},
      {at(11, E(hs::Right(std::string("x")))), "(Right \"x\")"},
      {at(0, hs::unit), "()"},
      {at(11, hs::LT), "LT"},
      {at(0, std::vector<hs::Ordering>{hs::EQ, hs::GT}), "[EQ,GT]"},
      {at(11, false), "False"},
      {at(11, hs::Lazy<int64_t>(-7)), "(-7)"},
      {at(0, hs::delay([] { return std::string("lazy"); })), "\"lazy\""},
  });
}

// `os << x` writes what hs::show gives, for every platform type with a text form; where the
// parts have none, there is no `<<` at all, so a test framework's printer falls back to its own.
TEST(Show, StreamOperatorWritesTheTextForm) {
  using testing_support::streamed;
  using std::int64_t;
  const hs::List<int64_t> list{1, -2};
  const hs::th::Type intT = hs::th::ConT{hs::th::mkName("Int")};
  // Where the text is not spelled out, the streamed form is compared with hs::show of the same
  // value.
  check({
      {streamed(hs::unit), hs::show(hs::unit)},
      {streamed(hs::GT), "GT"},
      {streamed(hs::Lazy<int64_t>(-7)), "-7"},
      {streamed(hs::delay([] { return std::string("lazy"); })), "\"lazy\""},
      {streamed(list), "[1,-2]"},
      {streamed(hs::List<char32_t>::cons(U'a', {})), "\"a\""},
      {streamed(hs::NonEmpty<int64_t>{-1, list}), "-1 :| [1,-2]"},
      {streamed(hs::Either<int64_t, std::string>(hs::Left(-2))), "Left (-2)"},
      {streamed(hs::Either<int64_t, std::string>(hs::Right(std::string("x")))), "Right \"x\""},
      {streamed(hs::ByteString(std::string_view("a\n"))), "\"a\\n\""},
      {streamed(hs::LazyByteString::pack({104, 105})), "\"hi\""},
      {streamed(hs::Text(std::string_view("t\u00e9"))), hs::show(hs::Text(std::string_view("t\u00e9")))},
      {streamed(hs::mkSMGen(3)), hs::show(hs::mkSMGen(3))},
      {streamed(hs::mkStdGen(-3)), hs::show(hs::mkStdGen(-3))},
      {streamed(intT), hs::show(intT)},
  });
  // The text of the whole value, unlike the element writers: a negative number is not bracketed.
  std::ostringstream os;
  // The stream writes the text at precedence 0, so -1 has no brackets, unlike the Lazy case in
  // Composites at 11.
  os << hs::Lazy<int64_t>(-1) << ' ' << hs::LT;
  EXPECT_EQ(os.str(), "-1 LT");

  // Opaque has no text form, so wrappers around it must not offer a stream operator.
  struct Opaque {};
  static_assert(!testing_support::Streamable<hs::Lazy<Opaque>>);
  static_assert(!testing_support::Streamable<hs::List<Opaque>>);
  static_assert(!testing_support::Streamable<hs::NonEmpty<Opaque>>);
  static_assert(!testing_support::Streamable<hs::Either<Opaque, int64_t>>);
  static_assert(!testing_support::Streamable<hs::Either<int64_t, Opaque>>);
}

// showParen wraps only when its flag is true, and every writer appends after what out already
// holds.
TEST(Show, Combinators) {
  std::string out = "x";
  hs::showParen(
      true, [](std::string& o) { hs::showString("ab", o); }, out);
  hs::showSpace(out);
  hs::showParen(
      false, [](std::string& o) { o += "c"; }, out);
  EXPECT_EQ(out, "x(ab) c");

  const std::vector<int> xs{1, 2};
  out.clear();
  hs::showListWith([](int x, std::string& o) { o += std::to_string(x * 10); }, xs, out);
  EXPECT_EQ(out, "[10,20]");

  // sp writes the precedence it receives, so the tests show which precedence each form passes on.
  const auto sp = [](int d, int x, std::string& o) {
    o += "<" + std::to_string(d) + ":" + std::to_string(x) + ">";
  };
  out.clear();
  // showsUnaryWith brackets from precedence 11 up and always hands its argument 11, as the two
  // results show.
  hs::showsUnaryWith(sp, "Con", 11, 3, out);
  EXPECT_EQ(out, "(Con <11:3>)");
  out.clear();
  hs::showsUnaryWith(sp, "Con", 10, 3, out);
  EXPECT_EQ(out, "Con <11:3>");
}

// sp handles single elements and sl a whole list of them: the vector at 11 gives list2 without
// calling sp. Just and Right pass 11 to the element, and pairs pass 0. Left holds a string here,
// which is not the lifted parameter, so it keeps its own writer.
TEST(Show, LiftedForms) {
  // The element writer sees the precedence it is handed; the list writer is used for lists.
  const auto sp = [](int d, int x, std::string& o) {
    o += "e" + std::to_string(d) + "_" + std::to_string(x);
  };
  const auto sl = [](const std::vector<int>& xs, std::string& o) {
    o += "list" + std::to_string(xs.size());
  };
  auto lifted = [&](int d, const auto& x) {
    std::string out;
    hs::liftShowsPrec(sp, sl, d, x, out);
    return out;
  };
  using E = hs::Either<std::string, int>;
  check({
      {lifted(11, std::optional<int>(4)), "(Just e11_4)"},
      {lifted(11, std::optional<int>()), "Nothing"},
      {lifted(11, std::vector<int>{1, 2}), "list2"},
      {lifted(0, E(hs::Left(std::string("s")))), "Left \"s\""},
      {lifted(11, E(hs::Right(5))), "(Right e11_5)"},
      {lifted(11, std::pair<std::string, int>{"k", 1}), "(\"k\",e0_1)"},
  });

  std::string out;
  // liftShowsPrec2 takes one pair of writers for each parameter. Here hs::ShowsPrec{} and
  // hs::ShowList{} act as default writers for the bool side.
  hs::liftShowsPrec2(sp, sl, hs::ShowsPrec{}, hs::ShowList{}, 11,
                     hs::Either<int, bool>(hs::Left(1)), out);
  EXPECT_EQ(out, "(Left e11_1)");
  out.clear();
  hs::liftShowsPrec2(sp, sl, sp, sl, 5, std::pair<int, int>{1, 2}, out);
  EXPECT_EQ(out, "(e0_1,e0_2)");
  out.clear();
  // Each list element is rendered at precedence 0, so Just is not bracketed, while its argument
  // still gets 11.
  hs::liftShowList(sp, sl, std::vector<std::optional<int>>{1, std::nullopt}, out);
  EXPECT_EQ(out, "[Just e11_1,Nothing]");
  out.clear();
  hs::liftShowList2(sp, sl, sp, sl, std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}, out);
  EXPECT_EQ(out, "[(e0_1,e0_2),(e0_3,e0_4)]");

  // With the types' own writers the lifted text is the plain text.
  const std::optional<std::int64_t> m = -3;
  out.clear();
  // With the default writers, lifting changes nothing: the result is (Just (-3)), the same as
  // at(11, m).
  hs::liftShowsPrec(hs::ShowsPrec{}, hs::ShowList{}, 11, m, out);
  EXPECT_EQ(out, at(11, m));
}

TEST(Show, Utf8DecodingKeepsEveryByte) {
  // Malformed sequences and overlong forms decode byte by byte into U+DC80..U+DCFF, an encoded
  // surrogate into that surrogate, and all encode back to the same bytes.
  const std::string samples[] = {"plain",    "\xc3\xa9",           "\xed\xa0\x80",
                                 "\xc0\xaf", "\xe2\x82",           "\xf4\x90\x80\x80",
                                 "\xff\xfe", std::string("\0x", 2)};
  // Every sample must come back byte for byte after decoding and re-encoding, including truncated,
  // overlong and out-of-range sequences.
  for (const std::string& s : samples) EXPECT_EQ(hs::encodeUtf8(hs::decodeUtf8(s)), s);
  EXPECT_EQ(hs::decodeUtf8("\xc3\xa9"), std::u32string(U"\u00e9"));
  // A truncated sequence decodes one code per byte: 0xe2 becomes U+DCE2 and 0x82 becomes U+DC82.
  EXPECT_EQ(hs::decodeUtf8("\xe2\x82"), std::u32string(U"\xdce2\xdc82"));
  EXPECT_EQ(hs::encodeUtf8(U"\U0001F600"), "\xf0\x9f\x98\x80");
}

}  // namespace
