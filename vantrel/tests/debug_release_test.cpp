// The checker as a release build compiles it: this file defines NDEBUG before any header, so the
// checker must answer for the layout's own invariants rather than assert them. Its maps hold a
// value type of its own, so no template it instantiates is one that another file compiles with
// assertions.
#ifndef NDEBUG
#define NDEBUG
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hs/show.hpp"
#include "testing/keys.hpp"
#include "testing/trie.hpp"
#include "vantrel/map/debug.hpp"
#include "vantrel/map/lazy.hpp"
#include "vantrel/map/show.hpp"

namespace {

using testing_support::Key;
using testing_support::key;
namespace D = vantrel::debug;
namespace L = vantrel::lazy;
namespace T = testing_support::trie;
using E = D::Error<Key>;

// A plain value: its records keep a boxed flag in their tags' top bit, which the tag check must
// leave out.
enum class Colour : int { Red, Green };
using Map = vantrel::HashMap<Key, Colour>;

// A root with a record at chunk 3 (hash 3, boxed: its value is deferred) and a branch at chunk 0
// holding records for hashes 0 and 32 (chunks 0 and 1 one level down).
Map sample() {
  Map m = L::insert(key(1, 0), Colour::Red, Map());
  m = L::insert(key(2, 32), Colour::Green, m);
  return L::insert(key(3, 3), hs::Lazy<Colour>::defer([] { return Colour::Red; }), m);
}
// The root's branch, and the one below it at chunk 0.
auto& root(const Map& m) { return vantrel::internal::branchOf(m); }
auto& below(const Map& m) { return vantrel::internal::branchOf(T::children(m)[0]); }

TEST(Validity, RecordTagsAndTheirPaddingAreCheckedInEveryBuild) {
  struct Case {
    const char* what;
    std::uint8_t* (*byte)(const Map&);
    std::uint8_t flip;
    E error;
    D::SubHashPath path;
  };
  const Case cases[] = {
      {"the tag of a boxed record at the root", [](const Map& m) { return &root(m).tags()[0]; }, 0x01,
       E::INV11_record_tag_mismatch(3), {3, 5}},
      {"the top tag bit of a record below", [](const Map& m) { return &below(m).tags()[1]; }, 0x40,
       E::INV11_record_tag_mismatch(32), {32, 10}},
      {"the padding right after the root's one tag", [](const Map& m) { return &root(m).tags()[1]; },
       0x01, E::INV12_tag_padding_not_zero(), {0, 0}},
      {"the last padding byte below", [](const Map& m) { return &below(m).tags()[3]; }, 0x80,
       E::INV12_tag_padding_not_zero(), {0, 5}},
  };
  for (const Case& c : cases) {
    const Map m = sample();
    ASSERT_TRUE(D::valid(m).isValid()) << c.what;
    std::uint8_t* b = c.byte(m);
    *b ^= c.flip;
    const D::Validity<Key> v = D::valid(m);
    *b ^= c.flip;
    if (v.isValid()) {
      ADD_FAILURE() << c.what << ": Valid";
      continue;
    }
    EXPECT_EQ(v, D::Validity<Key>::Invalid(c.error, c.path))
        << c.what << ": tag " << static_cast<int>(v.error().tag) << " path " << v.path().partialHash << "/"
        << v.path().lengthInBits;
  }
}

TEST(Validity, TagErrorsHaveTextForms) {
  EXPECT_EQ(hs::show(D::Validity<std::int64_t>::Invalid(D::Error<std::int64_t>::INV11_record_tag_mismatch(36),
                                                        {4, 5})),
            "Invalid (INV11_record_tag_mismatch 36) (SubHashPath {partialHash = 4, lengthInBits = 5})");
  EXPECT_EQ(hs::show(D::Error<std::int64_t>::INV12_tag_padding_not_zero()), "INV12_tag_padding_not_zero");
}

}  // namespace
