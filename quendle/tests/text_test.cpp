/*
 * Checks the UUID text form end to end. Every writer is compared with a slow snprintf reference on
 * fixed and seeded random values, and every parser must read that text back. The lazy parser runs
 * on one-chunk, five-byte and one-byte carriers so that groups and dashes straddle chunk edges.
 * Further cases cover upper case, a list of malformed inputs, every byte at every position, how
 * much of an endless lazy input is read, Show and Read, stream operators and Data reflection.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "quendle/uuid.hpp"
#include "testing/stream.hpp"

namespace {

using quendle::UUID;

// hiWord gives the first three groups ("01234567-89ab-cdef") and loWord the last two
// ("fedc-ba9876543210"), so each of the sixteen hex values appears in both cases.
constexpr UUID example(0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL);
const std::string exampleText = "01234567-89ab-cdef-fedc-ba9876543210";

// The text form written the slow way, as the oracle of the fast writer.
std::string reference(UUID u) {
  // Word b splits into groups 2 and 3, and c's high half is group 4. c's low half is followed by
  // all of d to form the 12-digit group: for example, c = 0xFEDCBA98 and d = 0x76543210 give
  // "fedc" and "ba9876543210". The 40-byte buffer holds the 36 characters and the terminator.
  const auto [a, b, c, d] = quendle::toWords(u);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%04x%08x", a, b >> 16, b & 0xFFFF, c >> 16,
                c & 0xFFFF, d);
  return buf;
}

// The last piece may be shorter. For example, 36 bytes in pieces of 5 give seven of 5 and one of
// 1, and an empty string gives no chunks at all.
hs::LazyByteString inChunks(const std::string& s, std::size_t n) {
  std::vector<hs::ByteString> parts;
  for (std::size_t i = 0; i < s.size(); i += n) parts.emplace_back(std::string_view(s).substr(i, n));
  return hs::LazyByteString::fromChunks(hs::List<hs::ByteString>(parts));
}

// Every parser, each on its own carrier.
std::vector<std::pair<const char*, std::function<std::optional<UUID>(const std::string&)>>> parsers() {
  // Each entry pairs a label for failure messages with a parser that returns nullopt on rejection.
  return {
      {"fromString", [](const std::string& s) { return quendle::fromString(s); }},
      {"fromText", [](const std::string& s) { return quendle::fromText(hs::Text(s)); }},
      {"fromASCIIBytes",
       [](const std::string& s) { return quendle::fromASCIIBytes(hs::ByteString(std::string_view(s))); }},
      {"fromLazyASCIIBytes (one chunk)",
       [](const std::string& s) {
         return quendle::fromLazyASCIIBytes(hs::LazyByteString(hs::ByteString(std::string_view(s))));
       }},
      {"fromLazyASCIIBytes (chunks of 5)", [](const std::string& s) { return quendle::fromLazyASCIIBytes(inChunks(s, 5)); }},
      {"fromLazyASCIIBytes (chunks of 1)", [](const std::string& s) { return quendle::fromLazyASCIIBytes(inChunks(s, 1)); }},
  };
}

TEST(UUIDText, EveryWriterWritesLowerCaseGroups) {
  // A fixed seed keeps the 300 random values the same on every run. Nil and all-ones cover the
  // lowest and highest digit in every position.
  std::mt19937_64 e(7);
  std::vector<UUID> us{quendle::nil, example, UUID(~0ULL, ~0ULL)};
  for (int i = 0; i < 300; ++i) us.emplace_back(e(), e());
  for (UUID u : us) {
    const std::string want = reference(u);
    EXPECT_EQ(quendle::toString(u), want);
    EXPECT_EQ(quendle::toText(u).utf8(), want);
    EXPECT_EQ(quendle::toASCIIBytes(u).chars(), want);
    const hs::LazyByteString lazy = quendle::toLazyASCIIBytes(u);
    // The lazy writer must produce its text as exactly one chunk.
    EXPECT_EQ(lazy.toChunks().toVector().size(), 1u);
    EXPECT_EQ(lazy.toStrict().chars(), want);
    EXPECT_EQ(hs::show(u), want);
    for (const auto& [name, parse] : parsers()) EXPECT_EQ(parse(want), u) << name << " " << want;
  }
  EXPECT_EQ(quendle::toString(quendle::nil), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(quendle::toString(example), exampleText);
}

TEST(UUIDText, ParsersAcceptEitherCase) {
  for (const auto& [name, parse] : parsers()) {
    EXPECT_EQ(parse("01234567-89AB-CDEF-FEDC-BA9876543210"), example) << name;
    EXPECT_EQ(parse("01234567-89aB-CdEf-FEDC-ba9876543210"), example) << name;
  }
  // The parser accepts upper-case input, but writing the result back always gives lower case.
  EXPECT_EQ(quendle::toString(*quendle::fromString("ABCDEFAB-CDEF-ABCD-EFAB-CDEFABCDEFAB")),
            "abcdefab-cdef-abcd-efab-cdefabcdefab");
}

TEST(UUIDText, ParsersRejectEveryMalformedForm) {
  std::string movedDash = exampleText;
  // Swapping positions 7 and 8 moves the first dash one place to the left.
  std::swap(movedDash[7], movedDash[8]);
  std::string dashAsDigit = exampleText;
  dashAsDigit[13] = 'a';
  std::string fifthDash = exampleText;
  fifthDash[30] = '-';
  // The empty, 35-byte and 37-byte cases test length. The braced, urn-prefixed, space-padded and
  // dashless cases test forms that are close to valid.
  const std::string cases[] = {
      "",
      exampleText.substr(0, 35),
      exampleText + "0",
      exampleText.substr(1),
      movedDash,
      dashAsDigit,
      fifthDash,
      exampleText + "-",
      exampleText + std::string(40, '0') + "-",
      "{" + exampleText + "}",
      "urn:uuid:" + exampleText,
      " " + exampleText,
      exampleText + " ",
      "0123456789abcdeffedcba9876543210",
      "01234567-89ab-cdef-fedc-ba987654321\xC3\xA9",  // 37 bytes, 36 characters
      "01234567-89ab-cdef-fedc-ba98765432\xC3\xA9",   // 36 bytes, one character beyond ASCII
      std::string(36, '-'),
  };
  for (const auto& [name, parse] : parsers())
    for (const std::string& c : cases) EXPECT_FALSE(parse(c).has_value()) << name << " [" << c << "]";
}

// Each string differs from exampleText in one byte only, so its validity depends on that byte
// alone. That gives 36 × 256 = 9216 strings for each parser.
TEST(UUIDText, EveryByteAtEveryPosition) {
  // Each of the 256 byte values at each of the 36 positions, against the rule itself.
  const auto isHex = [](unsigned c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  for (std::size_t pos = 0; pos < 36; ++pos) {
    const bool dashHere = pos == 8 || pos == 13 || pos == 18 || pos == 23;
    for (unsigned c = 0; c < 256; ++c) {
      std::string s = exampleText;
      s[pos] = static_cast<char>(c);
      const bool valid = dashHere ? c == '-' : isHex(c);
      const auto parsed = quendle::fromString(s);
      ASSERT_EQ(parsed.has_value(), valid) << pos << " " << c;
      ASSERT_EQ(quendle::fromASCIIBytes(hs::ByteString(std::string_view(s))).has_value(), valid);
      if (valid && !dashHere) {
        // OR-ing with 0x20 folds an upper-case letter to lower case. For example, 'C' becomes 'c',
        // and 'c' - 'a' + 10 = 12, which selects "c" from the digit table.
        const unsigned digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        EXPECT_EQ(quendle::toString(*parsed)[pos], "0123456789abcdef"[digit]);
      }
    }
  }
}

// The chunk list never ends, and the counter records how many 10-byte chunks are forced. Byte 13,
// in the second chunk, is already a digit where a dash belongs. Even so, four chunks (40 bytes,
// past 36) are expected to be demanded before the input is rejected, and a fifth must not be.
TEST(UUIDText, AnEndlessLazyInputIsReadOnlyPastThirtySixBytes) {
  auto produced = std::make_shared<int>(0);
  const auto endless = hs::LazyByteString::fromChunks(hs::unfoldr(
      [produced](int i) -> std::optional<std::pair<hs::ByteString, int>> {
        ++*produced;
        return std::make_pair(hs::ByteString(std::string_view(exampleText).substr(0, 10)), i + 1);
      },
      0));
  EXPECT_FALSE(quendle::fromLazyASCIIBytes(endless).has_value());
  EXPECT_EQ(*produced, 4);
}

TEST(UUIDText, ShowAndRead) {
  std::string out;
  // At precedence 11 a UUID is still written bare, with no parentheses.
  hs::showsPrec(11, example, out);
  EXPECT_EQ(out, exampleText);
  EXPECT_EQ(hs::show(std::vector<UUID>{example, quendle::nil}),
            "[" + exampleText + ",00000000-0000-0000-0000-000000000000]");
  const std::string input = "  " + exampleText + "abc";
  // Leading whitespace is skipped, there is exactly one parse, and the trailing "abc" is returned
  // as the unread rest.
  const auto parses = hs::readsPrec<UUID>(11, input);
  ASSERT_EQ(parses.size(), 1u);
  EXPECT_EQ(parses[0].first, example);
  EXPECT_EQ(parses[0].second, "abc");
  // Unlike many Read forms, a parenthesised UUID is rejected.
  EXPECT_TRUE(hs::readsPrec<UUID>(0, "(" + exampleText + ")").empty());
  EXPECT_TRUE(hs::readsPrec<UUID>(0, exampleText.substr(0, 35)).empty());
  EXPECT_TRUE(hs::readsPrec<UUID>(0, "01234567-89ab-cdef-fedc-ba98765432\xC3\xA9").empty());
  EXPECT_EQ(hs::readMaybe<std::vector<UUID>>("[" + exampleText + ", " + exampleText + " ]"),
            (std::vector<UUID>{example, example}));
  EXPECT_EQ(hs::read<UUID>("\t" + exampleText + "\n"), example);
}

TEST(UUIDText, StreamOperatorWritesTheTextForm) {
  using testing_support::streamed;
  EXPECT_EQ(streamed(example), exampleText);
  EXPECT_EQ(streamed(quendle::unpack(example)), hs::show(quendle::unpack(example)));
}

// A program's own `<<` for these types is taken before the library's, which is a template.
std::ostream& operator<<(std::ostream& os, const UUID&) { return os << "my UUID"; }
std::ostream& operator<<(std::ostream& os, const hs::ByteString&) { return os << "my bytes"; }

// These non-template overloads beat the library's template operator<< for UUID and ByteString. The
// unpacked record has no local overload, so the library's operator still writes its Show form.
TEST(UUIDText, AProgramsOwnStreamOperatorWins) {
  std::ostringstream os;
  os << example << ' ' << quendle::toASCIIBytes(example) << ' ' << quendle::unpack(example);
  EXPECT_EQ(os.str(), "my UUID my bytes " + hs::show(quendle::unpack(example)));
}

TEST(UUIDText, DataNamesTheUUIDByItsText) {
  const hs::data::Constr c = hs::toConstr(example);
  EXPECT_EQ(hs::data::showConstr(c), exampleText);
  const hs::data::DataType dt = hs::dataTypeOf<UUID>();
  EXPECT_EQ(hs::data::dataTypeName(dt), "Data.Quendle.UUID");
  EXPECT_TRUE(std::holds_alternative<hs::data::NoRep>(hs::data::dataTypeRep(dt)));
  EXPECT_EQ(hs::data::dataTypeName(hs::data::constrType(c)), "Data.Quendle.UUID");
  // The expected call-site location inside the library's internal module. The row and columns are
  // compared exactly as the library reports them.
  const auto site = [](int line, int col, int endCol) {
    return hs::SrcLoc{"error", quendle::packageId(), "Data.Quendle.Internal",
                      "src/Data/Quendle/Internal", line, col, line, endCol};
  };
  try {
    (void)hs::data::constrFixity(c);
    ADD_FAILURE() << "fixity inspected";
  } catch (const hs::ProgramError& e) {
    EXPECT_EQ(e.message(), "fixity");
    ASSERT_EQ(e.callStack().entries().size(), 1u);
    EXPECT_EQ(e.callStack().entries()[0], site(570, 52, 57));
  }
  try {
    (void)hs::gunfold<UUID>([](auto, auto) { return 0; }, [](auto) { return 0; }, c);
    ADD_FAILURE() << "gunfold returned";
  } catch (const hs::ProgramError& e) {
    EXPECT_EQ(e.message(), "gunfold");
    ASSERT_EQ(e.callStack().entries().size(), 1u);
    EXPECT_EQ(e.callStack().entries()[0], site(571, 20, 25));
  }
}

}  // namespace
