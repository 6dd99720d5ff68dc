/*
 * Unit tests for the hs type-class layer: applicative traversals over std::optional, std::vector,
 * Writer, State, Const and Identity; Foldable folds and their empty-structure errors; Semigroup
 * and Monoid repetition; lifted equality and ordering; deep evaluation of Lazy cells; IsList
 * conversion; and operations on values nested 100000 levels deep. Helper types (Tracked, Tally,
 * Counted, Tallied) record through static counters how many combinations, copies or comparisons a
 * call makes. Each test resets a counter before reading it. Instances are registered by
 * specializing hs templates at namespace hs scope, outside the anonymous namespace, and are then
 * used from inside it. Failures are checked by catching hs::ProgramError and matching its exact
 * message.
 */
#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "hs/classes1.hpp"
#include "hs/either.hpp"
#include "hs/foldable.hpp"
#include "hs/functor.hpp"
#include "hs/hashable.hpp"
#include "hs/islist.hpp"
#include "hs/list.hpp"
#include "hs/nfdata.hpp"
#include "hs/semigroup.hpp"
#include "hs/show.hpp"
#include "testing/stacks.hpp"

namespace {

using V = std::vector<int>;

// The lambda counts its calls, so the test sees that traverse over std::optional stops at the
// first nullopt. Over 1,2,3,4 only 1 and 2 are visited.
TEST(Applicative, OptionalStopsAtTheFirstAbsentValue) {
  int calls = 0;
  auto f = [&](int x) -> std::optional<int> {
    ++calls;
    if (x == 2) return std::nullopt;
    return x * 10;
  };
  EXPECT_EQ(hs::traverse(f, V{1, 2, 3, 4}), std::nullopt);
  EXPECT_EQ(calls, 2);  // the walk stops at the absent value
  calls = 0;
  EXPECT_EQ(hs::traverse(f, V{1, 3}), std::optional<V>(V{10, 30}));
  EXPECT_EQ(calls, 2);
  bool restRan = false;
  // liftA2 takes its right operand as a thunk. With an empty left operand the thunk must never
  // run, and restRan records whether it did.
  const auto none = hs::liftA2([](int a, int b) { return a + b; }, std::optional<int>(),
                               [&] { restRan = true; return std::optional<int>(1); });
  EXPECT_FALSE(none.has_value());
  EXPECT_FALSE(restRan);
}

// Traversing with a vector-returning function builds every combination, with the leftmost element
// varying slowest. For example, {1,-1} and {2,-2} give [1,2], [1,-2], [-1,2], [-1,-2].
TEST(Applicative, ListGivesIndependentResults) {
  const auto choices = [](int x) { return std::vector<int>{x, -x}; };
  const std::vector<V> all = hs::traverse(choices, V{1, 2});
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], V({1, 2}));
  EXPECT_EQ(all[1], V({1, -2}));
  EXPECT_EQ(all[2], V({-1, 2}));
  EXPECT_EQ(all[3], V({-1, -2}));
  // An element with no choices empties the whole result. An empty input yields exactly one empty
  // combination.
  EXPECT_TRUE(hs::traverse([](int) { return std::vector<int>{}; }, V{1, 2}).empty());
  EXPECT_EQ(hs::traverse(choices, V{}), std::vector<V>({V{}}));
}

// Writer logs are joined in element order, so 3,1,2 logs "312" while the values become x+1.
TEST(Applicative, WriterAndStateRunEffectsInOrder) {
  const auto logged = hs::traverse(
      [](int x) { return hs::Writer<std::string, int>{x + 1, std::to_string(x)}; }, V{3, 1, 2});
  EXPECT_EQ(logged.log, "312");
  EXPECT_EQ(logged.value, V({4, 2, 3}));
  const auto numbered = hs::traverse(
      [](int x) {
        // Each step yields x*100+n and passes on n+1. Run from 0 over 7,8,9, this gives 700, 801,
        // 902 and a final state of 3.
        return hs::State<int, int>{[x](int n) { return std::pair<int, int>{x * 100 + n, n + 1}; }};
      },
      V{7, 8, 9});
  const auto [values, next] = numbered(0);
  EXPECT_EQ(values, V({700, 801, 902}));
  EXPECT_EQ(next, 3);
  const auto counted = hs::traverse(
      [](int x) { return hs::Const<hs::Sum<int>, std::string>{hs::Sum<int>{x}}; }, V{1, 2, 3});
  EXPECT_EQ(counted.value.value, 6);
  EXPECT_EQ(hs::traverse([](int x) { return hs::Identity<int>{x * 2}; }, V{1, 2}).value, V({2, 4}));
}

// Its Semigroup specialization writes each combination as "(a<>b)" and bumps mappends. A result's
// text therefore shows how a fold nested its mappend calls, and the counter shows how many it
// made.
struct Tracked {
  std::string text;
  static inline int mappends = 0;
};

}  // namespace

// Specializations of hs templates must sit at namespace hs scope, which is why the anonymous
// namespace is closed and reopened around them.
template <>
struct hs::Semigroup<Tracked> {
  static Tracked mappend(const Tracked& a, const Tracked& b) {
    ++Tracked::mappends;
    return {"(" + a.text + "<>" + b.text + ")"};
  }
};
template <>
struct hs::Monoid<Tracked> {
  // mempty is written "e", so the text shows whenever a fold used it.
  static Tracked mempty() { return {"e"}; }
};

namespace {

// Over a vector, foldMap nests to the right and adds no trailing mempty. One element comes back as
// is, with zero mappends. mconcat always ends in mempty, and sconcat of a NonEmpty never uses it.
TEST(Foldable, FoldMapNestsRightWithoutMempty) {
  const auto f = [](int x) { return Tracked{std::to_string(x)}; };
  Tracked::mappends = 0;
  EXPECT_EQ(hs::foldMap<Tracked>(f, V{1}).text, "1");
  EXPECT_EQ(Tracked::mappends, 0);
  EXPECT_EQ(hs::foldMap<Tracked>(f, V{1, 2, 3}).text, "(1<>(2<>3))");
  EXPECT_EQ(hs::foldMap<Tracked>(f, V{}).text, "e");
  EXPECT_EQ(hs::mconcat(std::vector<Tracked>{{"a"}, {"b"}}).text, "(a<>(b<>e))");
  // A NonEmpty with head "a" and tail "b","c".
  EXPECT_EQ(hs::sconcat(hs::NonEmpty<Tracked>{{"a"}, {{"b"}, {"c"}}}).text, "(a<>(b<>c))");
}

TEST(Foldable, LazyRightFoldAndTheEmptyStructureErrors) {
  int rests = 0;
  // foldr hands over the rest of the fold as a Lazy. A function that ignores it runs only for the
  // first element, so rests stays 1.
  const int first = hs::foldr([&](int x, const hs::Lazy<int>&) { ++rests; return x; }, 0, V{5, 6, 7});
  EXPECT_EQ(first, 5);
  EXPECT_EQ(rests, 1);
  // When *r forces the rest: 5 - (6 - (7 - 0)) = 5 - (-1) = 6.
  EXPECT_EQ(hs::foldr([](int x, const hs::Lazy<int>& r) { return x - *r; }, 0, V{5, 6, 7}), 6);
  // Strict left fold: ((0*10+1)*10+2)*10+3 = 123.
  EXPECT_EQ(hs::foldl_([](int a, int x) { return a * 10 + x; }, 0, V{1, 2, 3}), 123);
  // Right-nested: 10 - (4 - 1) = 7. The foldl1 below gives (10 - 4) - 1 = 5.
  EXPECT_EQ(hs::foldr1([](int x, int a) { return x - a; }, V{10, 4, 1}), 7);
  EXPECT_EQ(hs::foldl1([](int a, int x) { return a - x; }, V{10, 4, 1}), 5);
  EXPECT_EQ(hs::maximum(V{3, 9, 2}), 9);
  // std::optional folds as a structure of zero or one element.
  EXPECT_EQ(hs::minimum(std::optional<int>(4)), 4);
  EXPECT_EQ(hs::sum(V{1, 2, 3}), 6);
  EXPECT_EQ(hs::product(V{2, 3}), 6);
  EXPECT_TRUE(hs::elem(2, V{1, 2}));
  EXPECT_EQ(hs::length(std::optional<int>()), 0);
  struct Case {
    std::function<void()> op;
    const char* message;
  };
  // Each operation must throw ProgramError with exactly its message. ADD_FAILURE reports a case
  // that returned normally.
  const Case cases[] = {
      {[] { (void)hs::foldr1([](int a, int) { return a; }, V{}); }, "foldr1: empty structure"},
      {[] { (void)hs::foldl1([](int a, int) { return a; }, V{}); }, "foldl1: empty structure"},
      {[] { (void)hs::maximum(V{}); }, "maximum: empty structure"},
      {[] { (void)hs::minimum(std::optional<int>()); }, "minimum: empty structure"},
  };
  for (const Case& c : cases) {
    try {
      c.op();
      ADD_FAILURE() << c.message;
    } catch (const hs::ProgramError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Semigroup, RepetitionAndItsErrors) {
  // stimesIdempotent returns the value once for any positive count. The two monoid variants accept
  // zero and give the empty string.
  EXPECT_EQ(hs::stimes(3, std::string("ab")), "ababab");
  EXPECT_EQ(hs::stimesDefault(5, std::string("x")), "xxxxx");
  EXPECT_EQ(hs::stimesMonoid(0, std::string("x")), "");
  EXPECT_EQ(hs::stimesIdempotent(7, std::string("x")), "x");
  EXPECT_EQ(hs::stimesIdempotentMonoid(0, std::string("x")), "");
  // The multiplier's integer type is generic, here an 8-bit unsigned one.
  EXPECT_EQ(hs::stimesIdempotentMonoid(std::uint8_t{9}, std::string("x")), "x");
  struct Case {
    std::function<void()> op;
    const char* message;
  };
  // Variants without a monoid reject zero, while the monoid variants reject only negatives.
  const Case cases[] = {
      {[] { (void)hs::stimesDefault(0, std::string("x")); }, "stimes: positive multiplier expected"},
      {[] { (void)hs::stimesMonoid(-1, std::string("x")); }, "stimesMonoid: negative multiplier"},
      {[] { (void)hs::stimesIdempotent(0L, std::string("x")); }, "stimesIdempotent: positive multiplier expected"},
      {[] { (void)hs::stimesIdempotentMonoid(-2, std::string("x")); },
       "stimesIdempotentMonoid: negative multiplier"},
  };
  for (const Case& c : cases) {
    try {
      c.op();
      ADD_FAILURE() << c.message;
    } catch (const hs::ProgramError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Lifted, EqualityAndOrderingOfStructures) {
  // eqMod compares last decimal digits, so [1,12] and [11,2] match element by element. liftEq
  // still requires equal lengths.
  const auto eqMod = [](int a, int b) { return a % 10 == b % 10; };
  EXPECT_TRUE(hs::liftEq(eqMod, V{1, 12}, V{11, 2}));
  EXPECT_FALSE(hs::liftEq(eqMod, V{1}, V{1, 2}));
  // Lexicographic order: [1,2] < [1,3], and a list that extends the other is greater. An absent
  // optional orders before a present one.
  EXPECT_EQ(hs::liftCompare(hs::Compare{}, V{1, 2}, V{1, 3}), hs::LT);
  EXPECT_EQ(hs::liftCompare(hs::Compare{}, V{1, 2}, V{1}), hs::GT);
  EXPECT_EQ(hs::liftCompare(hs::Compare{}, std::optional<int>(), std::optional<int>(0)), hs::LT);
  EXPECT_TRUE(hs::liftEq2(hs::Equal{}, eqMod, std::pair<int, int>{1, 3}, std::pair<int, int>{1, 13}));
  EXPECT_EQ(hs::liftCompare2(hs::Compare{}, hs::Compare{}, std::pair<int, int>{1, 3},
                             std::pair<int, int>{1, 2}),
            hs::GT);
}

TEST(NFData, ForcesEveryDeferredValue) {
  int runs = 0;
  // cells is const, yet rnf runs both deferred functions, and evaluated() then reports them done.
  const std::vector<hs::Lazy<int>> cells{hs::delay([&] { return ++runs; }), hs::delay([&] { return ++runs; })};
  hs::rnf(cells);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(cells[1].evaluated());
  int seen = 0;
  // liftRnf calls the given function once per element held, here once for the optional's 3.
  hs::liftRnf([&](int) { ++seen; }, std::optional<int>(3));
  EXPECT_EQ(seen, 1);
}

}  // namespace

// ---- Applicatives and traversals -----------------------------------------------------------

namespace {

TEST(Applicative, ListRunsTheRestOnceAndGivesIndependentResults) {
  int rests = 0;
  // both counts its runs. liftA2 must call it once, then pair each left element with each right
  // one, left varying slowest: 1+10, 1+20, 2+10, 2+20.
  const auto both = [&] { ++rests; return std::vector<int>{10, 20}; };
  const auto sums = hs::liftA2([](int a, int b) { return a + b; }, V{1, 2}, both);
  EXPECT_EQ(sums, V({11, 21, 12, 22}));
  EXPECT_EQ(rests, 1);
  EXPECT_TRUE(hs::liftA2([](int a, int b) { return a + b; }, V{}, both).empty());
  EXPECT_EQ(rests, 1);  // no left result: the rest never runs

  // Results share their common prefix while they are built; each comes out a value of its own.
  std::vector<V> all = hs::traverse([](int x) { return V{x, x + 1}; }, V{1, 10, 100});
  // Two choices over three elements give 2^3 = 8 results, ordered like binary counting. all[1]
  // takes the second choice only for 100, and all[7] takes it for every element.
  ASSERT_EQ(all.size(), 8u);
  // Changing all[0] in place, growth included, must leave the other results untouched.
  all[0][0] = -7;
  all[0].push_back(5);
  EXPECT_EQ(all[1], V({1, 10, 101}));
  EXPECT_EQ(all[7], V({2, 11, 101}));
}

// Counts the copies made of it, so that a traversal that copies what it has gathered at every
// step (quadratic work) shows.
struct Counted {
  int id = 0;
  static inline long copies = 0;
  explicit Counted(int i) : id(i) {}
  // Declaring this copy constructor leaves Counted without an implicit move constructor, so moves
  // also land here and are counted. The bounds below thus cover every transfer.
  Counted(const Counted& o) : id(o.id) { ++copies; }
  Counted& operator=(const Counted& o) {
    id = o.id;
    ++copies;
    return *this;
  }
};

TEST(Applicative, TraversalsCostLinearWorkAndStack) {
  // A traversal that copied its partial result at each step would make about n*n/2 = 8 million
  // copies, far above the 8*n = 32000 allowed.
  const int n = 4000;
  V xs(n);
  for (int i = 0; i < n; ++i) xs[i] = i;
  Counted::copies = 0;
  const auto viaOptional = hs::traverse([](int x) { return std::optional<Counted>(Counted(x)); }, xs);
  ASSERT_TRUE(viaOptional.has_value());
  EXPECT_EQ(viaOptional->back().id, n - 1);
  EXPECT_LT(Counted::copies, 8L * n);
  Counted::copies = 0;
  const auto viaIdentity = hs::traverse([](int x) { return hs::Identity<Counted>{Counted(x)}; }, xs);
  EXPECT_EQ(viaIdentity.value[17].id, 17);
  EXPECT_LT(Counted::copies, 8L * n);

  // A state traversal runs its elements in a loop: a long one neither overflows the stack when
  // run nor when destroyed.
  const V big(200000, 1);
  // Every x is 1 and the state starts at 0, so the last value is 199999 + 1 = 200000 and the final
  // state is 200000.
  const auto numbered = hs::traverse(
      [](int x) { return hs::State<int, int>{[x](int s) { return std::pair<int, int>{s + x, s + 1}; }}; },
      big);
  const auto [values, next] = numbered(0);
  EXPECT_EQ(next, 200000);
  EXPECT_EQ(values.back(), 200000);
  // A 200000-element optional traversal must also finish and keep every element.
  EXPECT_EQ(hs::traverse([](int x) { return std::optional<int>(x); }, big)->size(), big.size());
}

TEST(Applicative, WriterAndConstCombineTheLeftEffectFirst) {
  // The left Writer's log comes first, "left;" then "right;", while the values multiply to 2*3 =
  // 6.
  const auto w = hs::liftA2([](int a, int b) { return a * b; },
                            hs::Writer<std::string, int>{2, "left;"},
                            [] { return hs::Writer<std::string, int>{3, "right;"}; });
  EXPECT_EQ(w.value, 6);
  EXPECT_EQ(w.log, "left;right;");
  const auto c = hs::traverse(
      [](int x) { return hs::Const<std::string, int>{std::to_string(x)}; }, V{4, 5, 6});
  EXPECT_EQ(c.value, "456");
  // pure for Const holds the monoid's mempty, here the empty string. pure for Writer gives an
  // empty log.
  EXPECT_EQ(hs::pure<hs::ConstTag<std::string>>(3).value, "");
  EXPECT_EQ(hs::pure<hs::WriterTag<std::string>>(3), (hs::Writer<std::string, int>{3, ""}));
  // sequenceA flips the nesting. A vector of optionals containing any nullopt becomes nullopt. A
  // present optional of a vector becomes a vector of present optionals, and an absent one becomes
  // a one-element vector holding nullopt.
  EXPECT_EQ(hs::sequenceA(std::vector<std::optional<int>>{1, std::nullopt}), std::nullopt);
  EXPECT_EQ(hs::sequenceA(std::optional<V>(V{1, 2})), (std::vector<std::optional<int>>{1, 2}));
  EXPECT_EQ(hs::sequenceA(std::optional<V>()), std::vector<std::optional<int>>{std::nullopt});
}

TEST(Functor, ReplaceValuesKeepsTheShape) {
  // The first argument fills every element slot and the shape is kept: two strings, an absent
  // optional stays absent. For State only the value is replaced, so run from 4 it gives 'c' and
  // state 4*2 = 8.
  EXPECT_EQ(hs::replaceValues(std::string("x"), V{1, 2}), (std::vector<std::string>{"x", "x"}));
  EXPECT_EQ(hs::replaceValues(7, std::optional<std::string>()), std::nullopt);
  const auto st = hs::replaceValues(
      'c', hs::State<int, int>{[](int s) { return std::pair<int, int>{s, s * 2}; }});
  EXPECT_EQ(st(4), (std::pair<char, int>{'c', 8}));
}

struct Boxed {
  std::string text;
};

TEST(Functor, AFunctionReturningAReferenceGivesValues) {
  // The structures mapped are temporaries and a State's values locals of its run, so a result
  // that kept the reference would name a dead string.
  const std::string text(40, 'x');  // beyond the short-string buffer
  // Returns a reference into its argument, so fmap must store a copy of the string for the result
  // to stay valid.
  const auto field = [](const Boxed& b) -> const std::string& { return b.text; };
  const auto first = [](const Boxed& a, const Boxed&) -> const std::string& { return a.text; };
  // A State step that builds a fresh Boxed on each run and leaves the state unchanged.
  const auto boxes = [&](int s) { return std::pair<Boxed, int>{{text}, s}; };
  using W = hs::Writer<std::string, std::string>;

  const auto id = hs::fmap(field, hs::Identity<Boxed>{{text}});
  const auto w = hs::fmap(field, hs::Writer<std::string, Boxed>{{text}, "log"});
  const auto st = hs::fmap(field, hs::State<int, Boxed>{boxes});
  const auto m = hs::fmap(field, std::optional<Boxed>(Boxed{text}));
  const auto v = hs::fmap(field, std::vector<Boxed>{{text}});
  // Const holds no Boxed, so fmap only changes its second type parameter and "c" is kept.
  const auto c = hs::fmap(field, hs::Const<std::string, Boxed>{"c"});
  // Each result must hold std::string by value, not a reference, for every container.
  static_assert(std::is_same_v<decltype(id), const hs::Identity<std::string>>);
  static_assert(std::is_same_v<decltype(w), const W>);
  static_assert(std::is_same_v<decltype(st), const hs::State<int, std::string>>);
  static_assert(std::is_same_v<decltype(m), const std::optional<std::string>>);
  static_assert(std::is_same_v<decltype(v), const std::vector<std::string>>);
  static_assert(std::is_same_v<decltype(c), const hs::Const<std::string, std::string>>);
  EXPECT_EQ(id.value, text);
  EXPECT_EQ(w, (W{text, "log"}));
  EXPECT_EQ(st(1), (std::pair<std::string, int>{text, 1}));
  EXPECT_EQ(m, text);
  EXPECT_EQ(v, std::vector<std::string>{text});

  // first keeps the left text. The right operands carry empty Boxed values, so a result taken from
  // the wrong side would not equal text.
  const auto id2 =
      hs::liftA2(first, hs::Identity<Boxed>{{text}}, [] { return hs::Identity<Boxed>{}; });
  const auto w2 = hs::liftA2(first, hs::Writer<std::string, Boxed>{{text}, "a"},
                             [] { return hs::Writer<std::string, Boxed>{{}, "b"}; });
  const auto st2 = hs::liftA2(first, hs::State<int, Boxed>{boxes},
                              [&] { return hs::State<int, Boxed>{boxes}; });
  const auto m2 = hs::liftA2(first, std::optional<Boxed>(Boxed{text}),
                             [] { return std::optional<Boxed>(Boxed{}); });
  const auto v2 =
      hs::liftA2(first, std::vector<Boxed>{{text}}, [] { return std::vector<Boxed>{{}}; });
  const auto c2 = hs::liftA2(first, hs::Const<std::string, Boxed>{"c"},
                             [] { return hs::Const<std::string, Boxed>{"d"}; });
  static_assert(std::is_same_v<decltype(id2), decltype(id)>);
  static_assert(std::is_same_v<decltype(w2), decltype(w)>);
  static_assert(std::is_same_v<decltype(st2), decltype(st)>);
  static_assert(std::is_same_v<decltype(m2), decltype(m)>);
  static_assert(std::is_same_v<decltype(v2), decltype(v)>);
  static_assert(std::is_same_v<decltype(c2), decltype(c)>);
  EXPECT_EQ(id2.value, text);
  // Writer logs join "a" then "b". Const ignores first and joins "c" then "d".
  EXPECT_EQ(w2, (W{text, "ab"}));
  EXPECT_EQ(st2(1), (std::pair<std::string, int>{text, 1}));
  EXPECT_EQ(m2, text);
  EXPECT_EQ(v2, std::vector<std::string>{text});
  EXPECT_EQ(c2.value, "cd");
}

// ---- Folds ---------------------------------------------------------------------------------

TEST(Foldable, FunctionsRunInElementOrder) {
  // seen records the order in which f runs. It must follow element order even though mappend nests
  // to the right.
  std::vector<int> seen;
  const auto f = [&](int x) {
    seen.push_back(x);
    return Tracked{std::to_string(x)};
  };
  Tracked::mappends = 0;
  // Four elements give three mappends and no mempty.
  EXPECT_EQ(hs::foldMap<Tracked>(f, V{1, 2, 3, 4}).text, "(1<>(2<>(3<>4)))");
  EXPECT_EQ(Tracked::mappends, 3);
  EXPECT_EQ(seen, V({1, 2, 3, 4}));
  // foldMap_ nests to the left and starts from mempty: ((e<>1)<>2).
  EXPECT_EQ(hs::foldMap_<Tracked>(f, V{1, 2}).text, "((e<>1)<>2)");
  EXPECT_EQ(hs::fold(std::vector<std::string>{"a", "b", "c"}), "abc");
  EXPECT_EQ(hs::fold(std::vector<std::string>{}), "");
}

TEST(Foldable, LazyLeftFoldDefersAllButTheLast) {
  int calls = 0;
  // foldl hands over the accumulator as a Lazy. A function that ignores it forces nothing earlier,
  // so only the final application runs and calls stays 1.
  const int last = hs::foldl([&](const hs::Lazy<int>&, int x) { ++calls; return x; }, 0, V{5, 6, 7});
  EXPECT_EQ(last, 7);
  EXPECT_EQ(calls, 1);
  // When acc is forced each time: ((0*10+1)*10+2)*10+3 = 123. An empty input returns the start
  // value 9.
  EXPECT_EQ(hs::foldl([](const hs::Lazy<int>& acc, int x) { return *acc * 10 + x; }, 0, V{1, 2, 3}), 123);
  EXPECT_EQ(hs::foldl([](const hs::Lazy<int>& acc, int x) { return *acc + x; }, 9, V{}), 9);
  // Strict right fold from 0: x=3 gives 3, x=2 gives 3*10+2 = 32, x=1 gives 32*10+1 = 321.
  EXPECT_EQ(hs::foldr_([](int x, int acc) { return acc * 10 + x; }, 0, V{1, 2, 3}), 321);
  EXPECT_EQ(hs::foldr([](int x, const hs::Lazy<int>& r) { return x + *r; }, 4, std::optional<int>(3)), 7);
}

// Ordered by key only, so that the element a maximum or minimum returns can be told apart.
struct Keyed {
  int key;
  char tag;
  // Compares key only, so equal keys count as equal and tag shows which element was returned.
  friend bool operator<(const Keyed& a, const Keyed& b) { return a.key < b.key; }
};

TEST(Foldable, OfEqualExtremesMaximumTakesTheLastAndMinimumTheFirst) {
  const std::vector<Keyed> xs{{1, 'a'}, {3, 'b'}, {1, 'c'}, {3, 'd'}};
  // Among the key-3 elements maximum returns the later 'd'. Among the key-1 elements minimum
  // returns the earlier 'a'.
  EXPECT_EQ(hs::maximum(xs).tag, 'd');
  EXPECT_EQ(hs::minimum(xs).tag, 'a');
  // foldr1 of a single element returns it without calling the function.
  EXPECT_EQ(hs::foldr1([](int x, int a) { return x * 10 + a; }, V{7}), 7);
  // An empty sum is 0 and an empty product is 1.
  EXPECT_EQ(hs::sum(std::vector<double>{}), 0.0);
  EXPECT_EQ(hs::product(std::vector<double>{}), 1.0);
  EXPECT_FALSE(hs::elem(1, std::optional<int>()));
  EXPECT_TRUE(hs::null(std::vector<int>{}));
}

// A container of at most one element whose instance has its own foldMap (ending in mempty) and
// length; the other methods fall back to the defaults over toList.
template <class A>
struct Box {
  std::optional<A> item;
};
// apply maps an element type back to Box. lengths counts calls to the instance's own length.
struct BoxTag {
  template <class X>
  using apply = Box<X>;
  static inline int lengths = 0;
};

}  // namespace

// Maps Box<A> to the tag BoxTag, with element type A.
template <class A>
struct hs::TagOf<Box<A>> {
  using type = BoxTag;
  using value_type = A;
};
template <>
struct hs::Foldable<BoxTag> {
  template <class A>
  static std::vector<A> toList(const Box<A>& b) {
    if (!b.item) return {};
    return {*b.item};
  }
  // After the item it mappends mempty, so a present 5 with Tracked gives "(5<>e)". An empty box
  // gives mempty alone.
  template <class M, class F, class A>
  static M foldMap(F&& f, const Box<A>& b) {
    if (!b.item) return hs::mempty<M>();
    return hs::mappend<M>(f(*b.item), hs::mempty<M>());
  }
  // Counts each call, so the test can tell this method was chosen.
  template <class A>
  static std::int64_t length(const Box<A>& b) {
    ++BoxTag::lengths;
    return b.item ? 1 : 0;
  }
};

namespace {

TEST(Foldable, AnInstanceOwnMethodsAreUsed) {
  const Box<int> one{5};
  // "(5<>e)" shows the instance's own foldMap ran, not a fold that skips the trailing mempty.
  EXPECT_EQ(hs::foldMap<Tracked>([](int x) { return Tracked{std::to_string(x)}; }, one).text, "(5<>e)");
  BoxTag::lengths = 0;
  EXPECT_EQ(hs::length(one), 1);
  EXPECT_EQ(BoxTag::lengths, 1);
  EXPECT_EQ(hs::maximum(one), 5);
  EXPECT_EQ(hs::sum(one), 5);
  try {
    (void)hs::foldl1([](int a, int) { return a; }, Box<int>{});
    ADD_FAILURE() << "foldl1 of an empty box";
  } catch (const hs::ProgramError& e) {
    EXPECT_STREQ(e.what(), "foldl1: empty structure");
    // The error raised through the fallback must also carry an empty call stack.
    EXPECT_TRUE(e.callStack().entries().empty());
  }
}

// ---- Semigroups ----------------------------------------------------------------------------

// A sum that counts its combinations.
struct Tally {
  // Sums numbers, so a repeated value's total shows the multiplier that was applied.
  std::int64_t n;
  static inline int mappends = 0;
};

}  // namespace

template <>
struct hs::Semigroup<Tally> {
  static Tally mappend(const Tally& a, const Tally& b) {
    ++Tally::mappends;
    return {a.n + b.n};
  }
};

namespace {

// stimesDefault works by doubling and combines the odd part on the right. So 3 is (a<>a)<>a, 5 is
// ((a<>a)<>(a<>a))<>a, and 6 is ((a<>a)<>(a<>a))<>(a<>a).
TEST(Semigroup, RepetitionNestsAsTheDefaultDoes) {
  const Tracked a{"a"};
  EXPECT_EQ(hs::stimesDefault(1, a).text, "a");
  EXPECT_EQ(hs::stimesDefault(3, a).text, "((a<>a)<>a)");
  EXPECT_EQ(hs::stimesDefault(5, a).text, "(((a<>a)<>(a<>a))<>a)");
  EXPECT_EQ(hs::stimesDefault(6, a).text, "(((a<>a)<>(a<>a))<>(a<>a))");
  Tally::mappends = 0;
  // 2^40 copies of 1 sum to 2^40 with exactly 40 mappends, one per doubling.
  EXPECT_EQ(hs::stimesDefault(std::int64_t{1} << 40, Tally{1}).n, std::int64_t{1} << 40);
  EXPECT_EQ(Tally::mappends, 40);  // repeated squaring, not 2^40 steps
  Tally::mappends = 0;
  // 1000 has ten binary digits, so doublings plus combinations of set bits stay within 20
  // mappends.
  EXPECT_EQ(hs::stimesDefault(std::uint16_t{1000}, Tally{1}).n, 1000);
  EXPECT_LE(Tally::mappends, 20);
}

TEST(Semigroup, BaseInstancesRepeatAsTheBaseLibraryDoes) {
  using OS = std::optional<std::string>;
  // For strings and vectors, zero gives empty. A count of 2^60 on an empty string must still
  // return the empty string.
  EXPECT_EQ(hs::stimes(0, std::string("ab")), "");
  EXPECT_EQ(hs::stimes(std::uint64_t{3}, std::string("ab")), "ababab");
  EXPECT_EQ(hs::stimes(2, V{1, 2}), V({1, 2, 1, 2}));
  EXPECT_EQ(hs::stimes(std::int64_t{1} << 60, std::string()), "");
  // An absent optional stays absent for any count, negative included. Zero makes a present one
  // absent, and 2 repeats its content.
  EXPECT_EQ(hs::stimes(-4, OS()), OS());
  EXPECT_EQ(hs::stimes(0, OS("ab")), OS());
  EXPECT_EQ(hs::stimes(2, OS("ab")), OS("abab"));
  // A pair repeats each component.
  EXPECT_EQ(hs::stimes(2, std::pair<std::string, V>{"x", {1}}), (std::pair<std::string, V>{"xx", {1, 1}}));
  // For Ordering, zero gives EQ and any positive count keeps the value. Sum multiplies: 4*3 = 12.
  // unit ignores even a negative count.
  EXPECT_EQ(hs::stimes(0, hs::LT), hs::EQ);
  EXPECT_EQ(hs::stimes(9, hs::GT), hs::GT);
  EXPECT_EQ(hs::stimes(4, hs::Sum<int>{3}).value, 12);
  EXPECT_EQ(hs::stimes(0, hs::Sum<int>{3}).value, 0);
  EXPECT_EQ(hs::stimes(-2, hs::unit), hs::unit);
  EXPECT_EQ(hs::stimesMonoid(std::uint8_t{0}, std::string("x")), "");
  EXPECT_EQ(hs::stimesIdempotent(std::uint64_t{2}, std::string("x")), "x");
  EXPECT_EQ(hs::stimesIdempotentMonoid(std::uint64_t{0}, std::string("x")), "");
  EXPECT_EQ(hs::mconcat(std::vector<std::string>{}), "");
  // An absent optional is the identity for mappend. For Ordering mappend keeps the first non-EQ
  // value, so EQ<>GT = GT.
  EXPECT_EQ(hs::mappend(OS(), OS("a")), OS("a"));
  EXPECT_EQ(hs::mappend(hs::EQ, hs::GT), hs::GT);
  struct Case {
    std::function<void()> op;
    const char* message;
  };
  // Lists and optionals report their own messages. Ordering fails through stimesIdempotentMonoid.
  // Tracked, with only the specializations above, reports the default's positive-multiplier error
  // for zero.
  const Case cases[] = {
      {[] { (void)hs::stimes(-1, std::string("x")); }, "stimes: [], negative multiplier"},
      {[] { (void)hs::stimes(-1, V{1}); }, "stimes: [], negative multiplier"},
      {[] { (void)hs::stimes(-1, OS("x")); }, "stimes: Maybe, negative multiplier"},
      {[] { (void)hs::stimes(-1, hs::LT); }, "stimesIdempotentMonoid: negative multiplier"},
      {[] { (void)hs::stimesDefault(std::uint64_t{0}, std::string("x")); }, "stimes: positive multiplier expected"},
      {[] { (void)hs::stimes(0, Tracked{"a"}); }, "stimes: positive multiplier expected"},
  };
  for (const Case& c : cases) {
    try {
      c.op();
      ADD_FAILURE() << c.message;
    } catch (const hs::ProgramError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// ---- Lifted comparisons --------------------------------------------------------------------

TEST(Lifted, ComparisonsStopAtTheFirstDecidingElement) {
  int calls = 0;
  // Compares a number with a string's length and counts its calls.
  const auto eqLen = [&](int n, const std::string& s) {
    ++calls;
    return static_cast<std::size_t>(n) == s.size();
  };
  EXPECT_TRUE(hs::liftEq(eqLen, V{1, 2}, std::vector<std::string>{"a", "bb"}));
  calls = 0;
  EXPECT_FALSE(hs::liftEq(eqLen, V{1, 2}, std::vector<std::string>{"a"}));
  EXPECT_EQ(calls, 1);  // the common prefix is compared before the lengths decide
  calls = 0;
  // The first pair already differs (3 against length 1), so one call decides.
  EXPECT_FALSE(hs::liftEq(eqLen, V{3, 2}, std::vector<std::string>{"a", "bb"}));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(hs::liftEq(eqLen, std::optional<int>(1), std::optional<std::string>()));

  int seconds = 0;
  // Counts calls to the second-component comparison.
  const auto second = [&](int a, int b) {
    ++seconds;
    return hs::compare(a, b);
  };
  // The first components 1 < 2 decide, so second is never called.
  EXPECT_EQ(hs::liftCompare2(hs::Compare{}, second, std::pair<int, int>{1, 9}, std::pair<int, int>{2, 0}),
            hs::LT);
  EXPECT_EQ(seconds, 0);
  // The first components are equal, so second compares 9 with 0, giving GT in one call.
  EXPECT_EQ(hs::liftCompare2(hs::Compare{}, second, std::pair<int, int>{1, 9}, std::pair<int, int>{1, 0}),
            hs::GT);
  EXPECT_EQ(seconds, 1);
  EXPECT_FALSE(hs::liftEq2(hs::Equal{}, eqLen, std::pair<int, int>{1, 2},
                           std::pair<int, std::string>{2, "xy"}));
  // Each number is compared with a string's length: 1 against 1 is EQ, then 2 against 3 is LT.
  EXPECT_EQ(hs::liftCompare([](int a, const std::string& s) { return hs::compare<std::size_t>(a, s.size()); },
                            V{1, 2}, std::vector<std::string>{"a", "bbb"}),
            hs::LT);
}

// A value that counts its calls of < and, where it has one, of <=>.
template <bool threeWay>
struct Tallied {
  int v = 0;
  // Static members belong to each instantiation, so Tallied<true> and Tallied<false> keep separate
  // counts.
  static inline int less = 0, threeWays = 0;
  friend bool operator==(Tallied, Tallied) = default;
  friend bool operator<(Tallied a, Tallied b) {
    ++less;
    return a.v < b.v;
  }
  // The requires clause gives <=> only to Tallied<true>.
  friend std::strong_ordering operator<=>(Tallied a, Tallied b)
    requires threeWay
  {
    ++threeWays;
    return a.v <=> b.v;
  }
};

TEST(Ordering, CompareIsOneThreeWayCallElseUpToTwoLessCalls) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a, b;
    hs::Ordering want;
  };
  // For doubles, -0.0 equals 0.0, and a NaN on either side, or both, compares EQ.
  for (const Case& c : {Case{1, 2, hs::LT}, Case{2, 1, hs::GT}, Case{-0.0, 0.0, hs::EQ},
                        Case{nan, 1, hs::EQ}, Case{1, nan, hs::EQ}, Case{nan, nan, hs::EQ}})
    EXPECT_EQ(hs::compare(c.a, c.b), c.want) << c.a << " " << c.b;
  using Both = Tallied<true>;
  using LessOnly = Tallied<false>;
  // Where <=> exists, compare makes one three-way call each and no < calls: two calls in all.
  EXPECT_EQ(hs::compare(Both{1}, Both{1}), hs::EQ);
  EXPECT_EQ(hs::compare(Both{2}, Both{1}), hs::GT);
  EXPECT_EQ(Both::threeWays, 2);
  EXPECT_EQ(Both::less, 0);
  // Without <=>, equal values need both a<b and b<a to be false, which is two < calls.
  EXPECT_EQ(hs::compare(LessOnly{1}, LessOnly{1}), hs::EQ);
  EXPECT_EQ(LessOnly::less, 2);
}

// ---- Deep evaluation -----------------------------------------------------------------------

TEST(NFData, ReachesCellsInsideEveryBaseContainer) {
  int runs = 0;
  // Each cell increments runs when it is forced.
  const auto cell = [&] { return hs::delay([&] { return ++runs; }); };
  // rnf must reach the pair's cell and the one inside its optional (2), then the tuple's cell (3).
  const std::pair<hs::Lazy<int>, std::optional<hs::Lazy<int>>> p{cell(), cell()};
  const std::tuple<int, hs::Lazy<int>, std::string> t{1, cell(), "s"};
  // The outer function only creates the inner cell. After force the inner cell is evaluated and
  // runs reaches 4.
  const hs::Lazy<std::vector<hs::Lazy<int>>> nested = hs::delay([&] { return std::vector<hs::Lazy<int>>{cell()}; });
  hs::rnf(p);
  hs::rnf(t);
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(hs::force(nested)->at(0).evaluated());
  EXPECT_EQ(runs, 4);
  // deepseq forces its first argument fully and returns the second unchanged.
  EXPECT_EQ(hs::deepseq(std::vector<hs::Lazy<int>>{cell()}, 'k'), 'k');
  EXPECT_EQ(runs, 5);
  const hs::Either<hs::Lazy<int>, int> left = hs::Left(cell());
  hs::rnf(left);
  EXPECT_TRUE(left.left().evaluated());
  int lefts = 0;
  int rights = 0;
  // On a Right, liftRnf2 calls only the second function.
  hs::liftRnf2([&](const auto&) { ++lefts; }, [&](const auto&) { ++rights; },
               hs::Either<int, int>(hs::Right(2)));
  EXPECT_EQ(lefts, 0);
  EXPECT_EQ(rights, 1);
  // A failing cell's error surfaces through rnf.
  const std::vector<hs::Lazy<int>> bad{hs::delay([]() -> int { throw std::runtime_error("boom"); })};
  // The exception thrown by the deferred function passes out of rnf.
  EXPECT_THROW(hs::rnf(bad), std::runtime_error);
}

// ---- List conversion -----------------------------------------------------------------------

struct Bag {
  std::vector<int> items;
  // Records the count passed to Hinted's fromListN; -1 means none yet.
  static inline std::int64_t hinted = -1;
};
struct Hinted {
  std::vector<char> items;
};

}  // namespace

// Bag defines no fromListN, so fromListN<Bag> must still work and the 99 has no effect on the
// items.
template <>
struct hs::IsList<Bag> {
  using Item = int;
  static Bag fromList(const std::vector<int>& xs) { return {xs}; }
  static std::vector<int> toList(const Bag& b) { return b.items; }
};
template <>
struct hs::IsList<Hinted> {
  using Item = char;
  static Hinted fromList(const std::vector<char>& xs) { return {xs}; }
  // Writes n to Bag::hinted, so the test can see this method was used.
  static Hinted fromListN(std::int64_t n, const std::vector<char>& xs) {
    Bag::hinted = n;
    return {xs};
  }
  static std::vector<char> toList(const Hinted& h) { return h.items; }
};

namespace {

TEST(IsList, ConvertsBothWaysAndTakesTheCountAsAHint) {
  EXPECT_EQ(hs::toItems(hs::fromList<Bag>({3, 1, 2})), V({3, 1, 2}));
  EXPECT_EQ(hs::fromListN<Bag>(99, {4}).items, V({4}));
  Bag::hinted = -1;
  EXPECT_EQ(hs::toItems(hs::fromListN<Hinted>(2, {'a', 'b'})), (std::vector<char>{'a', 'b'}));
  EXPECT_EQ(Bag::hinted, 2);
}

// ---- Values that nest through the platform's containers

// A chain of subtrees held in cells (so that it is freed without recursion), compared level by
// level through one of the lifted instances, or by Either's own comparisons.
struct Deep {
  std::int64_t label = 0;
  // Subtrees are held in Lazy cells, as the comment above says, so a deep chain is freed without
  // recursion.
  std::vector<hs::Lazy<Deep>> kids;
};
struct Chain {
  std::int64_t label = 0;
  // By default the chain ends here in Left 0.
  hs::Lazy<hs::Either<std::int64_t, Chain>> next =
      hs::Either<std::int64_t, Chain>(hs::Left(std::int64_t{0}));
  friend bool operator==(const Chain& a, const Chain& b) {
    return a.label == b.label && *a.next == *b.next;
  }
  // Labels decide first, then Either's own ordering of the next links.
  friend std::strong_ordering operator<=>(const Chain& a, const Chain& b) {
    if (a.label != b.label) return a.label <=> b.label;
    return *a.next <=> *b.next;
  }
};
// Selects which lifted instance DeepEq and DeepCompare recurse through.
enum class Via { Vector, Optional, Pair };

template <Via via>
struct DeepEq {
  // Labels and kid counts are checked first, and leaves with equal labels are equal. The Optional
  // and Pair variants look only at kids[0], enough for chains where each node has at most one kid.
  bool operator()(const Deep& a, const Deep& b) const {
    if (a.label != b.label || a.kids.size() != b.kids.size()) return false;
    if (a.kids.empty()) return true;
    const auto cells = [this](const hs::Lazy<Deep>& x, const hs::Lazy<Deep>& y) {
      return (*this)(*x, *y);
    };
    if constexpr (via == Via::Vector)
      return hs::liftEq(cells, a.kids, b.kids);
    else if constexpr (via == Via::Optional)
      return hs::liftEq(cells, std::optional(a.kids[0]), std::optional(b.kids[0]));
    else
      return hs::liftEq2(hs::Equal{}, cells, std::pair(a.label, a.kids[0]),
                         std::pair(b.label, b.kids[0]));
  }
};
template <Via via>
struct DeepCompare {
  hs::Ordering operator()(const Deep& a, const Deep& b) const {
    if (a.label != b.label) return hs::compare(a.label, b.label);
    // When either side has no kids, the counts decide, so a leaf orders before a node with the
    // same label.
    if (a.kids.empty() || b.kids.empty()) return hs::compare(a.kids.size(), b.kids.size());
    const auto cells = [this](const hs::Lazy<Deep>& x, const hs::Lazy<Deep>& y) {
      return (*this)(*x, *y);
    };
    if constexpr (via == Via::Vector)
      return hs::liftCompare(cells, a.kids, b.kids);
    else if constexpr (via == Via::Optional)
      return hs::liftCompare(cells, std::optional(a.kids[0]), std::optional(b.kids[0]));
    else
      return hs::liftCompare2(hs::Compare{}, cells, std::pair(a.label, a.kids[0]),
                              std::pair(b.label, b.kids[0]));
  }
};

// `depth` levels of one subtree each, down to a leaf labelled `bottom`.
Deep deepChain(std::int64_t depth, std::int64_t bottom) {
  Deep d{bottom, {}};
  // Wraps the leaf in depth-1 levels labelled 0. Depth 3, for example, gives 0 → 0 → bottom.
  for (std::int64_t i = 1; i < depth; ++i) d = Deep{0, {hs::Lazy<Deep>(std::move(d))}};
  return d;
}
Chain eitherChain(std::int64_t depth, std::int64_t bottom) {
  // The bottom link is Left(bottom), and each wrap adds a Right holding the chain so far.
  Chain c{0, hs::Either<std::int64_t, Chain>(hs::Left(bottom))};
  for (std::int64_t i = 1; i < depth; ++i)
    c = Chain{0, hs::Either<std::int64_t, Chain>(hs::Right(std::move(c)))};
  return c;
}

// other differs from a only at the bottom label (2 against 1), so a < other.
template <Via via>
void expectDeepComparisons(const Deep& a, const Deep& same, const Deep& other) {
  EXPECT_TRUE(DeepEq<via>{}(a, same)) << static_cast<int>(via);
  EXPECT_FALSE(DeepEq<via>{}(a, other)) << static_cast<int>(via);
  EXPECT_EQ(DeepCompare<via>{}(a, same), hs::EQ) << static_cast<int>(via);
  EXPECT_EQ(DeepCompare<via>{}(a, other), hs::LT) << static_cast<int>(via);
}

TEST(Lifted, ValuesNestedThroughContainersCompareOnASmallStack) {
  // The checks below run through onThreadStack with 256 * 1024 as its stack size. Each must
  // therefore get through all 100000 levels within that stack.
  constexpr std::int64_t depth = 100000;
  const Deep a = deepChain(depth, 1), same = deepChain(depth, 1), other = deepChain(depth, 2);
  const Chain c = eitherChain(depth, 1), sameC = eitherChain(depth, 1), otherC = eitherChain(depth, 2);
  testing_support::onThreadStack(256 * 1024, [&] {
    expectDeepComparisons<Via::Vector>(a, same, other);
    expectDeepComparisons<Via::Optional>(a, same, other);
    expectDeepComparisons<Via::Pair>(a, same, other);
    EXPECT_TRUE(c == sameC);
    EXPECT_FALSE(c == otherC);
    EXPECT_EQ(c <=> sameC, std::strong_ordering::equal);
    EXPECT_TRUE(c < otherC);
  });
}

}  // namespace

// ---- Values nested through each of the platform's containers

namespace {

// A chain of levels, each holding the next inside one of the platform's containers (C<Nest>), in
// a cell (so that the chain is freed without recursion). Its own comparison, text form, hash and
// deep evaluation hand the next level to the container's.
template <template <class> class C>
struct Nest {
  std::int64_t label = 0;
  std::vector<hs::Lazy<C<Nest>>> next;  // none at the bottom, else one
  // Labels and level counts are checked first, then the next levels through the container's own
  // ==.
  friend bool operator==(const Nest& a, const Nest& b) {
    if (a.label != b.label || a.next.size() != b.next.size()) return false;
    return a.next.empty() || *a.next[0] == *b.next[0];
  }
};

// A Const holding X, with std::int64_t as its second type parameter.
template <class X>
using ConstOf = hs::Const<X, std::int64_t>;
// A Writer with a std::int64_t log and value X.
template <class X>
using WriterOf = hs::Writer<std::int64_t, X>;
// An Either with std::int64_t on the Left and X on the Right.
template <class X>
using RightOf = hs::Either<std::int64_t, X>;

}  // namespace

template <template <class> class C>
struct hs::Show<Nest<C>> {
  // Wraps in parentheses above precedence 10, as a constructor application is. Arguments are shown
  // at 11, so a bottom level prints as "Nest 1", or "(Nest 1)" when nested.
  static void showsPrec(int d, const Nest<C>& n, std::string& out) {
    hs::showParen(
        d > 10,
        [&](std::string& o) {
          o.append("Nest ");
          hs::showsPrec(11, n.label, o);
          if (n.next.empty()) return;
          o.push_back(' ');
          hs::showsPrec(11, *n.next[0], o);
        },
        out);
  }
};
template <template <class> class C>
struct hs::Hashable<Nest<C>> {
  static std::int64_t hashWithSalt(std::int64_t salt, const Nest<C>& n) {
    salt = hs::hashWithSalt(salt, n.label);
    // The salt is chained through the label, then through the next level's hash.
    return n.next.empty() ? salt : hs::hashWithSalt(salt, *n.next[0]);
  }
};
template <template <class> class C>
struct hs::NFData<Nest<C>> {
  // Forces the next level, which reaches the container's own NFData.
  static void rnf(const Nest<C>& n) {
    if (!n.next.empty()) hs::rnf(*n.next[0]);
  }
};

namespace {

// `depth` levels down to one labelled `bottom`.
template <template <class> class C>
Nest<C> nest(std::int64_t depth, std::int64_t bottom) {
  using N = Nest<C>;
  N n{bottom, {}};
  for (std::int64_t i = 1; i < depth; ++i) {
    // Builds one container around n in the form each type takes: a one-element List via cons, a
    // Right for Either, a head with empty tail for NonEmpty, a value with a zero log for Writer,
    // and a single-field aggregate otherwise.
    C<N> c = [&] {
      if constexpr (std::is_same_v<C<N>, hs::List<N>>)
        return hs::List<N>::cons(std::move(n), {});
      else if constexpr (std::is_same_v<C<N>, RightOf<N>>)
        return C<N>(hs::Right(std::move(n)));
      else if constexpr (std::is_same_v<C<N>, hs::NonEmpty<N>> || std::is_same_v<C<N>, WriterOf<N>>)
        return C<N>{std::move(n), {}};
      else
        return C<N>{std::move(n)};
    }();
    // Each wrap adds a new level labelled 0 that holds the container in a cell.
    n = N{0, {hs::Lazy<C<N>>(std::move(c))}};
  }
  return n;
}

// Each operation the container has, on values nested 100000 deep through it, on a small stack.
template <template <class> class C>
void expectNestedOperationsOnASmallStack(const char* name) {
  using N = Nest<C>;
  constexpr std::int64_t depth = 100000;
  const N a = nest<C>(depth, 1), same = nest<C>(depth, 1), other = nest<C>(depth, 2);
  testing_support::onThreadStack(256 * 1024, [&] {
    EXPECT_TRUE(a == same) << name;
    EXPECT_FALSE(a == other) << name;
    // show and hash are checked only where C<N> satisfies the matching concept. rnf runs for every
    // container.
    if constexpr (hs::ShowType<C<N>>) {
      const std::string shown = hs::show(a);
      EXPECT_EQ(shown, hs::show(same)) << name;
      EXPECT_NE(shown, hs::show(other)) << name;
    }
    if constexpr (hs::HashableType<C<N>>) {
      EXPECT_EQ(hs::hash(a), hs::hash(same)) << name;
      EXPECT_NE(hs::hash(a), hs::hash(other)) << name;
    }
    hs::rnf(a);
  });
}

// Runs the checks for each of the seven containers through their alias or template.
TEST(Nesting, ValuesNestedThroughEachContainerOnASmallStack) {
  expectNestedOperationsOnASmallStack<hs::NonEmpty>("NonEmpty");
  expectNestedOperationsOnASmallStack<hs::List>("List");
  expectNestedOperationsOnASmallStack<RightOf>("Either");
  expectNestedOperationsOnASmallStack<hs::Identity>("Identity");
  expectNestedOperationsOnASmallStack<ConstOf>("Const");
  expectNestedOperationsOnASmallStack<WriterOf>("Writer");
  expectNestedOperationsOnASmallStack<hs::Sum>("Sum");
}

}  // namespace
