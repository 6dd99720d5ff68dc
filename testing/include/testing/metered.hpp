// A value that meters its comparisons, and the check that an ordering of values nested around it
// costs one pass a level.
#pragma once

#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <utility>
#include <vector>

#include "hs/unit.hpp"
#include "testing/values.hpp"

namespace testing_support {

// A value whose == and < count their calls in `calls` and throw TestFailure past `budget`, so that
// a comparison costing more than it should fails at once instead of running on.
struct Metered {
  std::int64_t v = 0;
  static inline std::int64_t calls = 0;
  static inline std::int64_t budget = 0;
  static void meter() {
    if (++calls > budget) throw TestFailure("comparison budget exceeded");
  }
  friend bool operator==(const Metered& a, const Metered& b) {
    meter();
    return a.v == b.v;
  }
  friend bool operator<(const Metered& a, const Metered& b) {
    meter();
    return a.v < b.v;
  }
};

// The library's own compare, hs::compare, <=>, < and <=> of one-element vectors each tell a from
// same (EQ) and from other (LT, < telling only that) within `budget` Metered comparisons.
template <class T>
void expectOrderingsWithin(std::int64_t budget, hs::Ordering (*own)(const T&, const T&), const T& a,
                           const T& same, const T& other) {
  struct Row {
    const char* what;
    hs::Ordering (*run)(const T&, const T&);
  };
  const Row rows[] = {
      {"own compare", own},
      {"hs::compare", [](const T& x, const T& y) { return hs::compare(x, y); }},
      {"<=>", [](const T& x, const T& y) { return hs::toOrdering(x <=> y); }},
      {"<", [](const T& x, const T& y) { return x < y ? hs::LT : hs::EQ; }},
      {"vector <=>", [](const T& x, const T& y) { return hs::toOrdering(std::vector{x} <=> std::vector{y}); }},
  };
  Metered::budget = budget;
  for (const Row& r : rows)
    for (const auto& [y, want] : {std::pair{&same, hs::EQ}, std::pair{&other, hs::LT}}) {
      Metered::calls = 0;
      EXPECT_EQ(r.run(a, *y), want) << r.what;
    }
}

}  // namespace testing_support
