/*
 * Checks the byte and text string types by their observable behaviour. Long slices share a buffer
 * and short ones are copied inline, and ordering is unsigned and lexicographic. It also covers
 * escaping in show, repair of ill-formed UTF-8, Latin-1 decoding and host-order machine words. The
 * lazy-string tests cover chunk sizes from pack and the skipping of empty chunks. They show that
 * compareLength forces only as many chunks as it needs, and that copies, self-assignment and
 * moved-from values keep working.
 */
#include "hs/bytes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "hs/storable.hpp"
#include "hs/text.hpp"
#include "testing/handles.hpp"

namespace {

TEST(ByteString, LongSlicesShareTheBufferShortOnesAreInline) {
  // 62 bytes: 50 'x' then "hello, world", which starts at offset 50, so "world" starts at 57.
  const std::string text = std::string(50, 'x') + "hello, world";
  const hs::ByteString s(text);
  const hs::ByteString tail = s.drop(5);
  EXPECT_EQ(tail.chars(), text.substr(5));
  EXPECT_TRUE(tail.sharesBufferWith(s));
  // Five bytes is short enough to be copied, while the 57-byte tail from drop(5) shares the
  // buffer.
  const hs::ByteString mid = s.slice(57, 5);
  EXPECT_EQ(mid.chars(), "world");
  EXPECT_FALSE(mid.sharesBufferWith(s));  // short: held inline
  // An overlong slice is clamped: from offset 60 only the two bytes "ld" remain.
  EXPECT_EQ(s.slice(60, 99).chars(), "ld");
  EXPECT_TRUE(s.drop(99).empty());
  EXPECT_TRUE(s.take(0).empty());
  EXPECT_EQ(s.take(41).size(), 41u);
  // A slice outlives the original; moved and swapped strings keep their bytes.
  hs::ByteString kept, small(std::string_view("tiny"));
  {
    const hs::ByteString tmp(text);
    // The slice is taken from tmp, which is then destroyed; kept must still own the bytes
    // afterwards.
    kept = tmp.drop(4);
  }
  EXPECT_EQ(kept.chars(), text.substr(4));
  kept.swap(small);
  EXPECT_EQ(kept.chars(), "tiny");
  EXPECT_EQ(small.chars(), text.substr(4));
  hs::ByteString moved(std::move(small));
  EXPECT_EQ(moved.chars(), text.substr(4));
  EXPECT_TRUE(small.empty());  // NOLINT: a moved-from long string is empty
  const hs::ByteString& alias = moved;
  // Going through a reference makes this a real self-assignment.
  moved = alias;  // assigning a string to itself keeps it
  EXPECT_EQ(moved.chars(), text.substr(4));
  moved = kept;
  EXPECT_EQ(moved.chars(), "tiny");
}

TEST(ByteString, OrderIsUnsignedLexicographic) {
  const hs::ByteString a{0x01, 0xFF}, b{0x01, 0xFF, 0x00}, c{0x80}, e;
  EXPECT_LT(a, b);  // a proper prefix is smaller
  // If bytes compared as signed, 0x80 would fall below 0x01 and this would fail.
  EXPECT_LT(b, c);  // 0x80 above 0x01: bytes compare unsigned
  EXPECT_LT(e, a);
  EXPECT_EQ(a, b.take(2));
  EXPECT_NE(a, b);
  EXPECT_EQ(e, hs::ByteString());
  // Equal contents hash equally even when one side is a slice of a longer buffer.
  EXPECT_EQ(hs::hash(a), hs::hash(b.take(2)));
}

TEST(ByteString, ConcatSharesASingleNonEmptyPart) {
  const std::string longText(45, 'c');
  const hs::ByteString a(std::string_view("ab")), b(longText), none;
  const std::vector<hs::ByteString> parts{none, a, none, b};
  EXPECT_EQ(hs::concat(parts).chars(), "ab" + longText);
  const std::vector<hs::ByteString> one{none, b, none};
  // With only one non-empty part, concat returns that part without copying.
  EXPECT_TRUE(hs::concat(one).sharesBufferWith(b));
  EXPECT_TRUE(hs::concat(std::vector<hs::ByteString>{}).empty());
}

TEST(ByteString, CreateFreesTheBufferWhenFillThrows) {
  for (std::size_t n : {10u, 100u})
    EXPECT_THROW((void)hs::ByteString::create(n, [](std::uint8_t*) { throw std::runtime_error("x"); }),
                 std::runtime_error);
  // The comma operator runs the three writes in order within one expression.
  const auto s = hs::ByteString::create(3, [](std::uint8_t* p) { p[0] = 'a', p[1] = 'b', p[2] = 'c'; });
  EXPECT_EQ(s.chars(), "abc");
}

TEST(ByteString, ShowsAsLatin1StringLiteral) {
  // 0xE9 is 233, so it shows as a decimal escape; the zero byte shows as \NUL.
  EXPECT_EQ(hs::show(hs::ByteString{'a', '"', 0x0A, 0xE9, 0x00}), "\"a\\\"\\n\\233\\NUL\"");
  EXPECT_EQ(hs::show(hs::ByteString()), "\"\"");
}

TEST(Text, HoldsWellFormedUtf8) {
  const hs::Text t("h\xC3\xA9llo \xE2\x82\xAC");
  // Ten bytes, two of them multi-byte sequences, count as seven characters.
  EXPECT_EQ(t.length(), 7u);
  const hs::Text long_(std::string(60, 'a'));
  EXPECT_EQ(t.utf8(), "h\xC3\xA9llo \xE2\x82\xAC");
  EXPECT_TRUE(hs::encodeUtf8(long_).sharesBufferWith(long_.utf8Bytes()));
  // An ill-formed byte and an encoded surrogate each become U+FFFD.
  EXPECT_EQ(hs::Text("a\xFF" "b").utf8(), "a\xEF\xBF\xBD" "b");
  // One encoded surrogate of three bytes gives three replacement characters, one per byte.
  EXPECT_EQ(hs::Text("\xED\xA0\x80").utf8(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // Non-ASCII characters show as decimal escapes of their code points.
  EXPECT_EQ(hs::show(t), "\"h\\233llo \\8364\"");
  EXPECT_TRUE(hs::Text().empty());
  EXPECT_LT(hs::Text("a"), hs::Text("\xC3\xA9"));
}

TEST(Text, DecodeLatin1SharesAsciiAndEncodesTheRest) {
  const std::string plain(64, 'p');
  const hs::ByteString ascii(plain);
  const hs::Text t = hs::decodeLatin1(ascii);
  EXPECT_EQ(t.utf8(), plain);
  // All-ASCII input needs no re-encoding, so the Text keeps the original buffer.
  EXPECT_TRUE(t.utf8Bytes().sharesBufferWith(ascii));
  const hs::Text u = hs::decodeLatin1(hs::ByteString{'x', 0xE9, 0xFF});
  // Each byte of 0x80 or above becomes two UTF-8 bytes, so three characters take five bytes.
  EXPECT_EQ(u.utf8(), "x\xC3\xA9\xC3\xBF");
  EXPECT_EQ(u.length(), 3u);
}

TEST(Storable, MachineWordsInHostOrder) {
  alignas(8) std::array<std::uint8_t, 16> mem{};
  // Element index 1 of uint32 is byte offset 4, which the peek and memcpy below read back.
  hs::pokeElemOff<std::uint32_t>(mem.data(), 1, 0x11223344u);
  EXPECT_EQ(hs::peekByteOff<std::uint32_t>(mem.data(), 4), 0x11223344u);
  std::uint32_t raw;
  std::memcpy(&raw, mem.data() + 4, 4);
  EXPECT_EQ(raw, 0x11223344u);
  hs::poke<std::int16_t>(mem.data() + 10, -2);
  EXPECT_EQ(hs::peek<std::int16_t>(mem.data() + 10), -2);
  EXPECT_EQ(hs::sizeOf<std::uint64_t>(), 8u);
  EXPECT_EQ(hs::alignment(std::uint16_t{}), 2u);
}

}  // namespace

namespace {

std::vector<std::size_t> chunkSizes(const hs::LazyByteString& s) {
  std::vector<std::size_t> out;
  for (const hs::ByteString& c : s.toChunks()) out.push_back(c.size());
  return out;
}

// The chunks of a string that is going are the list itself, not a reference into the string.
TEST(LazyByteString, ChunksOfATemporaryOutliveIt) {
  std::size_t total = 0;
  for (const hs::ByteString& c :
       hs::LazyByteString::pack(std::vector<std::uint8_t>(100, 1)).toChunks())
    total += c.size();
  // The bound reference stays valid only because toChunks hands back the list itself; a reference
  // into the temporary would dangle.
  const hs::List<hs::ByteString>& chunks =
      hs::LazyByteString(hs::ByteString(std::string(80, 'c'))).toChunks();
  EXPECT_EQ(total, 100U);
  EXPECT_EQ(chunks.head().size(), 80U);
}

TEST(LazyByteString, PackFillsGrowingChunks) {
  std::vector<std::uint8_t> bytes(200);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const auto s = hs::LazyByteString::pack(bytes);
  // Chunks grow by doubling from 32: 32 and 64 make 96, and the last takes the remaining 104.
  EXPECT_EQ(chunkSizes(s), (std::vector<std::size_t>{32, 64, 104}));
  EXPECT_EQ(s.unpack(), bytes);
  EXPECT_EQ(s.length(), 200);
  EXPECT_EQ(s.toStrict().unpack(), bytes);
  EXPECT_EQ(chunkSizes(hs::LazyByteString::pack({1, 2, 3})), (std::vector<std::size_t>{3}));
  EXPECT_TRUE(hs::LazyByteString::pack({}).null());
  EXPECT_EQ(hs::show(hs::LazyByteString::pack({'a', 0xFF})), "\"a\\255\"");
}

TEST(LazyByteString, ChunksAreSkippedWhenEmptyAndComparedByBytes) {
  const hs::ByteString ab(std::string_view("ab")), c(std::string_view("c")), none;
  const auto s = hs::LazyByteString::fromChunks(hs::List<hs::ByteString>{none, ab, none, c, none});
  EXPECT_EQ(chunkSizes(s), (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(s, hs::LazyByteString(hs::ByteString(std::string_view("abc"))));
  EXPECT_FALSE(s == hs::LazyByteString(ab));
  EXPECT_TRUE(hs::LazyByteString(none).null());
  EXPECT_TRUE(hs::LazyByteString::chunk(none, s) == s);
  EXPECT_EQ(hs::LazyByteString::chunk(c, s).toStrict().chars(), "cabc");
  std::string walked;
  for (std::uint8_t b : s) walked.push_back(static_cast<char>(b));
  EXPECT_EQ(walked, "abc");
}

TEST(LazyByteString, LengthComparisonStopsOnceTheCountIsExceeded) {
  // An endless string of 5-byte chunks that counts the chunks it produces.
  auto produced = std::make_shared<int>(0);
  const auto endless = hs::LazyByteString::fromChunks(hs::unfoldr(
      [produced](int i) -> std::optional<std::pair<hs::ByteString, int>> {
        ++*produced;
        return std::make_pair(hs::ByteString(std::string_view("12345")), i + 1);
      },
      0));
  EXPECT_EQ(endless.compareLength(36), hs::GT);
  // Seven chunks make 35 bytes, not yet above 36, and the eighth makes 40, so exactly eight are
  // produced.
  EXPECT_EQ(*produced, 8);
  // Any length, including zero, exceeds a negative count.
  EXPECT_EQ(endless.compareLength(-1), hs::GT);
  const auto ten = hs::LazyByteString::pack(std::vector<std::uint8_t>(10, 7));
  EXPECT_EQ(ten.compareLength(10), hs::EQ);
  EXPECT_EQ(ten.compareLength(11), hs::LT);
  EXPECT_EQ(ten.compareLength(9), hs::GT);
}

// Nothing a string holds has a destructor of a caller's: the assignments of each from another
// string and from itself.
TEST(ByteString, AssignmentsOfEveryStringType) {
  const std::string chars(100, 'x');
  testing_support::expectAssignmentsNameTheNewContentsFirst<hs::ByteString>(
      {.name = "ByteString",
       .make = [&] { return hs::ByteString(chars); },
       .read = [&](const hs::ByteString& s) { EXPECT_EQ(s.chars(), chars); },
       .watched = false});
  testing_support::expectAssignmentsNameTheNewContentsFirst<hs::LazyByteString>(
      {.name = "LazyByteString",
       .make = [&] { return hs::LazyByteString::pack(hs::ByteString(chars).span()); },
       .read = [&](const hs::LazyByteString& s) { EXPECT_EQ(s.toStrict().chars(), chars); },
       .watched = false});
  testing_support::expectAssignmentsNameTheNewContentsFirst<hs::Text>(
      {.name = "Text",
       .make = [&] { return hs::Text(chars); },
       .read = [&](const hs::Text& t) { EXPECT_EQ(t.utf8(), chars); },
       .watched = false});
}

// A moved-from string is valid: it answers queries, compares, shows and takes a new value. A
// long string (and every lazy one) is left empty.
bool emptyOf(const hs::ByteString& s) { return s.empty(); }
bool emptyOf(const hs::LazyByteString& s) { return s.null(); }
template <class S>
void checkMovedFrom(const S& value, const S& other, bool leftEmpty) {
  S from = value;
  const S to = std::move(from);
  EXPECT_EQ(to, value);
  EXPECT_TRUE(from == from);
  EXPECT_EQ(emptyOf(from), leftEmpty || emptyOf(value));
  if (leftEmpty) {
    EXPECT_EQ(from, S());
    EXPECT_EQ(hs::show(from), "\"\"");
  } else {
    (void)hs::show(from);
  }
  from = other;
  EXPECT_EQ(from, other);
  S again = value;
  S taken = std::move(again);
  again = std::move(taken);
  EXPECT_EQ(again, value);
}
TEST(ByteString, MovedFromStringsStayValid) {
  const std::string longText(100, 'l');
  const hs::ByteString shortBytes("short"), longBytes(longText);
  // A short string keeps its bytes after a move (leftEmpty false); a long one and each lazy one
  // are emptied.
  checkMovedFrom(shortBytes, longBytes, false);
  checkMovedFrom(longBytes, shortBytes, true);
  checkMovedFrom(hs::LazyByteString::pack({'a', 'b'}), hs::LazyByteString(longBytes), true);
  checkMovedFrom(hs::LazyByteString(longBytes), hs::LazyByteString(), true);
  hs::Text text("h\u00e9llo"), longT(longText);
  const hs::Text t2 = std::move(text), l2 = std::move(longT);
  EXPECT_TRUE(text == text);
  // As with ByteString, the long Text is left empty, while the short one need only stay usable.
  EXPECT_EQ(longT, hs::Text());
  EXPECT_EQ(hs::show(longT), "\"\"");
  (void)hs::show(text);
  text = l2;
  longT = t2;
  EXPECT_EQ(text, l2);
  EXPECT_EQ(longT.utf8Bytes(), hs::ByteString("h\u00e9llo"));
}

}  // namespace
