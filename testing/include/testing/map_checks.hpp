// Checks shared by the map and set tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/keys.hpp"
#include "vantrel/map/internal/debug.hpp"
#include "vantrel/map/lazy.hpp"

namespace testing_support {

// The validity checker on m, failing the test with the broken invariant and its path.
template <class K, class V>
void expectValid(const vantrel::HashMap<K, V>& m, const std::string& what = "") {
  const auto v = vantrel::internal::debug::valid(m);
  EXPECT_TRUE(v.isValid()) << what << (what.empty() ? "" : ": ") << "invariant "
                           << (v.isValid() ? 0 : static_cast<int>(v.error().tag) + 1)
                           << " broken at path " << v.path().partialHash << "/"
                           << v.path().lengthInBits;
}

// The (key tag, value) pairs of a map of test keys, in trie order.
template <class V>
std::vector<std::pair<int, V>> pairsOf(const vantrel::HashMap<Key, V>& m) {
  std::vector<std::pair<int, V>> out;
  for (const auto& r : m) out.emplace_back(r.key.tag, *r.value);
  return out;
}

// How the model tests give their integer keys a hash: a tiny space (collisions everywhere), hashes
// differing only in high bits (deep chains of one-child nodes), and well spread hashes.
struct HashSpace {
  const char* name;
  std::function<std::uint64_t(std::int64_t)> of;
};
inline const HashSpace tinyHashes{"tiny",
                                  [](std::int64_t id) { return static_cast<std::uint64_t>(id % 5); }};
inline const HashSpace highBitHashes{"highBits", [](std::int64_t id) {
                                       return static_cast<std::uint64_t>(id % 7) << 60 |
                                              static_cast<std::uint64_t>(id % 3) << 57;
                                     }};
inline const HashSpace spreadHashes{"spread", [](std::int64_t id) {
                                      return static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ULL;
                                    }};
inline std::string hashSpaceName(const ::testing::TestParamInfo<HashSpace>& info) {
  return info.param.name;
}

// ---- Walks whose caller's function drops the walked map ----------------------------------------

// A map with records and sub-nodes in every branch and fifty collisions of two keys (ids 0 to 299
// by step, each id's value three times it).
using DropMap = vantrel::HashMap<Key, std::int64_t>;
inline Key dropTestKey(std::int64_t i) {
  return key(i, static_cast<std::uint64_t>(i % 250) * 0x9E3779B97F4A7C15ULL);
}
inline DropMap dropTestMap(std::int64_t step = 1) {
  std::vector<std::pair<Key, std::int64_t>> pairs;
  for (std::int64_t i = 0; i < 300; i += step) pairs.emplace_back(dropTestKey(i), i * 3);
  return vantrel::lazy::fromList(pairs);
}
// An order-sensitive sum that cannot overflow.
inline std::int64_t mix(std::int64_t acc, std::int64_t x) {
  return (acc % 1000000007 * 3 + x) % 1000000007;
}
inline std::int64_t digest(const DropMap& m) {
  std::int64_t d = 0;
  for (const auto& e : m) d += e.key.id * 1000 + *e.value;
  return d;
}

// A walk of a map or set M whose caller's function calls touch() at each of its calls; it answers
// a number that sums up its result.
template <class M>
struct DropWalk {
  const char* name;
  std::function<std::int64_t(const M& m, const std::function<void()>& touch)> run;
};
// Each walk runs over a map held by `held` alone, its function dropping that handle at its first
// call (as a program that replaces the map it walks does), and must answer what it answers over a
// map that stays: a walk holds what it walks.
template <class M, class Make>
void expectWalksKeepTheirMap(Make make, const std::vector<DropWalk<M>>& walks) {
  for (const DropWalk<M>& w : walks) {
    const std::int64_t want = w.run(make(), [] {});
    M held = make();
    EXPECT_EQ(w.run(held, [&held] { held = M(); }), want) << w.name;
  }
}

}  // namespace testing_support
