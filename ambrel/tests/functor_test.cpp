// The functor-level form: folds, traversal and deep evaluation through the inner functors (the
// F part first), comparison, and the text forms with their readers.
#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ambrel/functor.hpp"
#include "hs/classes1.hpp"
#include "hs/error.hpp"
#include "hs/foldable.hpp"
#include "hs/foldable1.hpp"
#include "hs/functor.hpp"
#include "hs/nfdata.hpp"
#include "hs/read.hpp"
#include "hs/show.hpp"
#include "testing/stream.hpp"
#include "testing/values.hpp"

namespace {

using ambrel::Ambrel1;
using ambrel::That1;
using ambrel::This1;
using testing_support::TestFailure;
using Int = std::int64_t;
using Vec = std::vector<Int>;
using LL = Ambrel1<hs::ListTag, hs::ListTag, Int>;
using ML = Ambrel1<hs::MaybeTag, hs::ListTag, Int>;
using NN = Ambrel1<hs::NonEmptyTag, hs::NonEmptyTag, Int>;
using Just = std::optional<Int>;

// Runs the given check on v and returns the message of the hs::ProgramError it throws, or "no
// failure" if it returns normally. Any other exception passes through, so tests can compare
// failure messages as plain strings.
std::string failureOf(void (*run)(const LL&), const LL& v) {
  try {
    run(v);
  } catch (const hs::ProgramError& e) {
    return e.what();
  }
  return "no failure";
}

TEST(Folding1, TheElementsAreTheFPartsThenTheGParts) {
  // A This1 with an empty list and an Ambrel1 with two empty lists are both empty structures. The
  // folds that need an element fail as program errors whose text names the function.
  for (const LL& empty : {LL(This1(Vec{})), LL(Vec{}, Vec{})}) {
    EXPECT_TRUE(hs::null(empty));
    EXPECT_EQ(hs::length(empty), 0);
    EXPECT_TRUE(hs::toList(empty).empty());
    EXPECT_EQ(failureOf([](const LL& v) { (void)hs::foldr1([](Int a, Int) { return a; }, v); }, empty),
              "foldr1: empty structure");
    EXPECT_EQ(failureOf([](const LL& v) { (void)hs::foldl1([](Int a, Int) { return a; }, v); }, empty),
              "foldl1: empty structure");
    EXPECT_EQ(failureOf([](const LL& v) { (void)hs::maximum(v); }, empty), "maximum: empty structure");
    EXPECT_EQ(failureOf([](const LL& v) { (void)hs::minimum(v); }, empty), "minimum: empty structure");
  }
  const LL three(Vec{}, Vec{3});
  EXPECT_FALSE(hs::null(three));
  // With an empty F part, the single element 3 in the G part is the whole fold, so foldr1 returns
  // it without calling the function.
  EXPECT_EQ(hs::foldr1([](Int a, Int b) { return a - b; }, three), 3);
  const LL v(Vec{1, 2}, Vec{3});
  EXPECT_EQ(hs::toList(v), (Vec{1, 2, 3}));
  // The elements are 1, 2, 3 in F-then-G order. foldr1 gives 1 - (2 - 3) = 2, and foldl1 gives (1
  // - 2) - 3 = -4.
  EXPECT_EQ(hs::foldr1([](Int a, Int b) { return a - b; }, v), 2);
  EXPECT_EQ(hs::foldl1([](Int a, Int b) { return a - b; }, v), -4);
  EXPECT_EQ(hs::length(v), 3);
  EXPECT_EQ(hs::sum(v), 6);
  EXPECT_TRUE(hs::elem(Int{3}, v));
  // A non-empty F part answers null without the G part.
  EXPECT_FALSE(hs::null(LL(Vec{1}, testing_support::throwing<Vec>())));
  // foldr starts the F part's fold from the G part's, deferred.
  auto firstOnly = [](Int x, const hs::Lazy<Int>&) { return x; };
  // firstOnly never forces rest, so the throwing G part is never evaluated and the result is the F
  // part's 7.
  EXPECT_EQ(hs::foldr(firstOnly, Int{0}, LL(Vec{7}, testing_support::throwing<Vec>())), 7);
  auto digits = [](Int x, const hs::Lazy<std::string>& rest) { return std::to_string(x) + *rest; };
  // digits gives "1" + ("2" + ("3" + ".")) = "123.". An empty F part leaves only the G part's
  // "4.", and a This1 has no G part to fold, so it starts from the seed ".".
  EXPECT_EQ(hs::foldr(digits, std::string("."), v), "123.");
  EXPECT_EQ(hs::foldr(digits, std::string("."), LL(Vec{}, Vec{4})), "4.");
  EXPECT_EQ(hs::foldr(digits, std::string("."), LL(This1(Vec{5}))), "5.");
  // elem stops in the F part when it finds the element there.
  EXPECT_TRUE(hs::elem(Int{1}, LL(Vec{1}, testing_support::throwing<Vec>())));
  EXPECT_TRUE(hs::elem(Int{4}, LL(Vec{}, Vec{4})));
  // A This1 has no G part, so searching ends with the F part's 3 and finds no 4.
  EXPECT_FALSE(hs::elem(Int{4}, LL(This1(Vec{3}))));
  // foldl folds the G part onto the F part's fold, which stays deferred.
  auto lastOnly = [](const hs::Lazy<Int>&, Int x) { return x; };
  // lastOnly ignores the accumulator, so the throwing F part is never forced and the G part's last
  // element 2 is returned.
  EXPECT_EQ(hs::foldl(lastOnly, Int{0}, LL(testing_support::throwing<Vec>(), Vec{2})), 2);
  auto snoc = [](const hs::Lazy<std::string>& acc, Int x) { return *acc + std::to_string(x); };
  // snoc gives ((("." + "1") + "2") + "3") = ".123". A That1 has no F part, so its fold starts
  // straight from ".".
  EXPECT_EQ(hs::foldl(snoc, std::string("."), v), ".123");
  EXPECT_EQ(hs::foldl(snoc, std::string("."), LL(Vec{4}, Vec{})), ".4");
  EXPECT_EQ(hs::foldl(snoc, std::string("."), LL(That1(Vec{5}))), ".5");
}

// Compares by key alone and defines only <= and >=. The tag shows which of two equal-key elements
// maximum and minimum return.
struct Keyed {
  Int key;
  char tag;
  friend bool operator<=(const Keyed& a, const Keyed& b) { return a.key <= b.key; }
  friend bool operator>=(const Keyed& a, const Keyed& b) { return a.key >= b.key; }
};

TEST(Folding1, OfEqualExtremesTheFirstVisitedStays) {
  using KK = Ambrel1<hs::ListTag, hs::ListTag, Keyed>;
  // Both keys are 1, so the F part's element is visited first and kept by both extremes.
  const KK v(std::vector<Keyed>{{1, 'f'}}, std::vector<Keyed>{{1, 'g'}});
  EXPECT_EQ(hs::maximum(v).tag, 'f');
  EXPECT_EQ(hs::minimum(v).tag, 'f');
  // maximum keeps 1f, loses to 3a, then keeps 3a over 3b (3 >= 3) and over 0c, giving 'a'. minimum
  // keeps 1f over both 3s, then gives way to 0c, giving 'c'.
  const KK w(std::vector<Keyed>{{1, 'f'}, {3, 'a'}}, std::vector<Keyed>{{3, 'b'}, {0, 'c'}});
  EXPECT_EQ(hs::maximum(w).tag, 'a');
  EXPECT_EQ(hs::minimum(w).tag, 'c');
  // The kept element is replaced unless it is greater than or equal to (less than or equal to)
  // the next one: an unordered current element gives way.
  using DD = Ambrel1<hs::ListTag, hs::ListTag, double>;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN >= 1.0 and NaN <= 1.0 are both false, so the kept NaN gives way to 1.0. In the reversed
  // order 1.0 gives way to NaN.
  EXPECT_EQ(hs::maximum(DD(std::vector<double>{nan}, std::vector<double>{1.0})), 1.0);
  EXPECT_EQ(hs::minimum(DD(std::vector<double>{nan}, std::vector<double>{1.0})), 1.0);
  EXPECT_TRUE(std::isnan(hs::maximum(DD(std::vector<double>{1.0}, std::vector<double>{nan}))));
  EXPECT_TRUE(std::isnan(hs::minimum(DD(std::vector<double>{1.0}, std::vector<double>{nan}))));
}

// The non-empty folds exist only where both inner functors' values always hold an element: over
// plain lists an empty part would leave them nothing to return.
template <class V>
concept HasNonEmptyFolds = requires(const V& v) {
  hs::head(v);
  hs::last(v);
  hs::maximum1(v);
  hs::toNonEmpty(v);
};
// Only when both tags are NonEmptyTag; a list on either side removes all four operations.
static_assert(HasNonEmptyFolds<NN>);
static_assert(!HasNonEmptyFolds<LL>);
static_assert(!HasNonEmptyFolds<Ambrel1<hs::NonEmptyTag, hs::ListTag, Int>>);
static_assert(!HasNonEmptyFolds<Ambrel1<hs::ListTag, hs::NonEmptyTag, Int>>);

TEST(Folding1, NonEmptyFoldsInClassOrder) {
  using NE = hs::NonEmpty<Int>;
  // The elements are 1, 2 in the F part then 3, 4 in the G part, so head takes the F part's first
  // and last the G part's last.
  const NN v(NE{1, {2}}, NE{3, {4}});
  EXPECT_EQ(hs::head(v), 1);
  EXPECT_EQ(hs::last(v), 4);
  // That1 given its F tag builds an NN directly. Its single element 5 is both head and last.
  const NN five = That1<hs::NonEmptyTag>(NE{5, {}});
  EXPECT_EQ(hs::head(five), 5);
  EXPECT_EQ(hs::last(five), 5);
  EXPECT_EQ(hs::head(NN(This1(NE{6, {7}}))), 6);
  EXPECT_EQ(hs::last(NN(This1(NE{6, {7}}))), 7);
  auto str = [](Int x) { return std::to_string(x); };
  EXPECT_EQ(hs::foldMap1<std::string>(str, v), "1234");
  auto arrow = [](Int x, const hs::Lazy<std::string>& rest) { return std::to_string(x) + ">" + *rest; };
  // foldrMap1 maps the last element to "4" with str, then arrow prepends each earlier one, giving
  // "1>2>3>4". foldlMap1_ starts from str of the first element and appends the rest.
  EXPECT_EQ(hs::foldrMap1(str, arrow, v), "1>2>3>4");
  EXPECT_EQ(hs::foldlMap1_(str, [](std::string acc, Int x) { return acc + "<" + std::to_string(x); }, v),
            "1<2<3<4");
  EXPECT_EQ(hs::toNonEmpty(v).toVector(), (Vec{1, 2, 3, 4}));
  EXPECT_EQ(hs::maximum1(v), 4);
  EXPECT_EQ(hs::minimum1(v), 1);
  EXPECT_EQ(hs::fold1(Ambrel1<hs::NonEmptyTag, hs::NonEmptyTag, std::string>(
                hs::NonEmpty<std::string>{"a", {"b"}}, hs::NonEmpty<std::string>{"c", {}})),
            "abc");
  // The G part's fold is demanded only when the F part's last step asks for it.
  const NN lazyG(NE{1, {}}, testing_support::throwing<NE>());
  // The F part holds only 1, and the function ignores rest, so the throwing G part is never forced
  // and the result is str of nothing but "1".
  EXPECT_EQ(hs::foldrMap1(str, [](Int x, const hs::Lazy<std::string>&) { return std::to_string(x); }, lazyG),
            "1");
  // The lazy left fold mirrors it: the F part's fold is demanded only when the G part's first step
  // asks for it.
  auto leftArrow = [](const hs::Lazy<std::string>& acc, Int x) { return *acc + "<" + std::to_string(x); };
  EXPECT_EQ(hs::foldlMap1(str, leftArrow, v), "1<2<3<4");
  // A That1 with a single element folds to str(5) without calling leftArrow.
  EXPECT_EQ(hs::foldlMap1(str, leftArrow, five), "5");
  const NN lazyF(testing_support::throwing<NE>(), NE{8, {9}});
  // The function ignores the accumulator, so the throwing F part is never forced and the last G
  // element gives "9".
  EXPECT_EQ(hs::foldlMap1(str, [](const hs::Lazy<std::string>&, Int x) { return std::to_string(x); }, lazyF),
            "9");
}

// A box whose own <$ marks what it builds, so a test sees which operation made a part.
template <class X>
struct Box {
  X value;
  // Stays false when fmap builds a box; only replaceValues below sets it.
  bool replaced = false;
};
struct BoxTag {
  template <class X>
  using apply = Box<X>;
};

}  // namespace

template <>
struct hs::Functor<BoxTag> {
  template <class H, class X>
  static auto fmap(H&& h, const Box<X>& b) {
    // The result box takes the default replaced = false.
    return Box<std::remove_cvref_t<std::invoke_result_t<H&, const X&>>>{h(b.value)};
  }
  template <class Y, class X>
  static Box<Y> replaceValues(const Y& y, const Box<X>&) {
    // Ignores the old box and marks the new one as made by replaceValues.
    return {y, true};
  }
};

namespace {

// A part of a value that is going is the part's handle itself, not a reference into the node that
// goes with the value.
TEST(Value1, PartsOfATemporaryOutliveIt) {
  Int total = 0;
  // Sums the F part of a temporary, 1 + 2, checked as 3 below.
  for (Int x : *LL(Vec{1, 2}, Vec{3}).fPart()) total += x;
  // gPart of an rvalue returns a handle by value. Binding it to a const reference extends that
  // handle's life past the temporary LL and its node.
  const hs::Lazy<Vec>& g = LL(That1(Vec{4, 5})).gPart();
  const LL kept(Vec{6}, Vec{7});
  // LL(kept) shares kept's node, so the node is not held by one value alone. gPart copies the
  // handle instead of moving it out, leaving kept's G part intact, which the ptrEq check confirms.
  const hs::Lazy<Vec> shared = LL(kept).gPart();
  // So is the part of a This1 or That1 waiting for its other functor.
  const hs::Lazy<Vec>& waiting = This1(Vec{8, 9}).value();
  const hs::Lazy<Vec>& waitingThat = That1(Vec{10}).value();
  EXPECT_EQ(waiting.force(), (Vec{8, 9}));
  EXPECT_EQ(waitingThat.force(), (Vec{10}));
  EXPECT_EQ(total, 3);
  EXPECT_EQ(g.force(), (Vec{4, 5}));
  EXPECT_TRUE(hs::ptrEq(shared, kept.gPart()));
}

// A moved-from value is valid: it answers whether it is evaluated, takes a new value, and using it
// otherwise is a program error, not a crash.
TEST(Value1, MovedFromValuesFailClearly) {
  LL a(Vec{1}, Vec{2});
  const LL a2 = std::move(a);
  // Moving took a's cell, so it reports not evaluated. Every operation that forces it fails with
  // the same hs::Lazy program error.
  EXPECT_FALSE(a.evaluated());
  const std::string error = "hs::Lazy: forced after it was moved from";
  EXPECT_EQ(failureOf([](const LL& v) { (void)v.index(); }, a), error);
  EXPECT_EQ(failureOf([](const LL& v) { (void)v.gPart(); }, a), error);
  EXPECT_EQ(failureOf([](const LL& v) { (void)(v == v); }, a), error);
  EXPECT_EQ(failureOf([](const LL& v) { (void)hs::show(v); }, a), error);
  // Assigning makes a usable again, sharing a2's node. A move out and back through b leaves it
  // usable too.
  a = a2;
  EXPECT_EQ(hs::show(a), "Ambrel1 [1] [2]");
  LL b = std::move(a);
  a = std::move(b);
  EXPECT_EQ(hs::show(a), "Ambrel1 [1] [2]");
}

TEST(Mapping1, KeepsTheConstructorAndDefersEachPart) {
  auto twice = [](Int x) { return x * 2; };
  const LL mapped = hs::fmap(twice, LL(This1(Vec{1, 2})));
  // fmap keeps the constructor: index 0 (This1) stays 0.
  EXPECT_EQ(mapped.index(), 0);
  EXPECT_EQ(hs::show(mapped), "This1 [2,4]");
  EXPECT_EQ(hs::show(hs::fmap(twice, LL(Vec{1}, Vec{3}))), "Ambrel1 [2] [6]");
  EXPECT_EQ(hs::show(hs::replaceValues(Int{0}, LL(That1(Vec{1, 2})))), "That1 [0,0]");
  // <$ replaces through each part's own <$.
  using BL = Ambrel1<BoxTag, hs::ListTag, Int>;
  // The F part is replaced through Box's own replaceValues, which sets the flag. The G list is
  // replaced through the list's, giving [0, 0].
  const auto replaced = hs::replaceValues(Int{0}, BL(Box<Int>{1}, Vec{1, 2}));
  EXPECT_TRUE(replaced.fPart().force().replaced);
  EXPECT_EQ(replaced.gPart().force(), (Vec{0, 0}));
  // fmap with the identity goes through Box's fmap, so the flag stays false.
  EXPECT_FALSE(hs::fmap([](Int x) { return x; }, BL(This1(Box<Int>{1}))).fPart().force().replaced);
  // Mapping forces neither part. index reads 2 without touching the throwing F part, forcing that
  // part throws, and the G part maps 1 to 2.
  const LL lazy = hs::fmap(twice, LL(testing_support::throwing<Vec>(), Vec{1}));
  EXPECT_EQ(lazy.index(), 2);
  EXPECT_THROW((void)lazy.fPart().force(), TestFailure);
  EXPECT_EQ(lazy.gPart().force(), Vec{2});
}

TEST(Traversal1, FPartEffectsFirstAndTheSameConstructor) {
  using W = hs::Writer<std::string, Int>;
  auto record = [](Int x) { return W{x + 1, std::to_string(x)}; };
  // record logs each input and adds 1. The log reads "123" because the F part's effects come
  // before the G part's, giving the parts [2,3] and [4].
  const auto r = hs::traverse(record, LL(Vec{1, 2}, Vec{3}));
  EXPECT_EQ(r.log, "123");
  EXPECT_EQ(hs::show(r.value), "Ambrel1 [2,3] [4]");
  EXPECT_EQ(hs::show(hs::traverse(record, LL(That1(Vec{5}))).value), "That1 [6]");
  auto positive = [](Int x) -> std::optional<Int> { return x > 0 ? std::optional<Int>(x) : std::nullopt; };
  // 0 in the G part fails positive, so the whole traversal is nullopt.
  EXPECT_FALSE(hs::traverse(positive, LL(Vec{1}, Vec{0})).has_value());
  EXPECT_EQ(hs::show(*hs::traverse(positive, LL(This1(Vec{1})))), "This1 [1]");
  // The list of one optional sequences to Just [1], and the Maybe holding Just 2 to Just (Just 2).
  // Together they make Just (Ambrel1 [1] (Just 2)).
  EXPECT_EQ(hs::show(*hs::sequenceA(Ambrel1<hs::ListTag, hs::MaybeTag, std::optional<Int>>(
                std::vector<std::optional<Int>>{Int{1}}, std::optional<std::optional<Int>>(Int{2})))),
            "Ambrel1 [1] (Just 2)");
}

TEST(DeepEvaluation1, FPartFirstAndAFailureStopsThere) {
  std::string order;
  // Each cell appends its name when forced, so order records which part was evaluated first.
  auto part = [&order](const char* name, Vec v) {
    return hs::Lazy<Vec>::defer([&order, name, v] {
      order += name;
      return v;
    });
  };
  hs::rnf(LL(part("x", {1}), part("y", {2})));
  EXPECT_EQ(order, "xy");
  const hs::Lazy<Vec> y = part("y", {2});
  // The F part throws first, so deep evaluation stops before the G part and y is left unforced.
  EXPECT_THROW(hs::rnf(LL(testing_support::throwing<Vec>(), y)), TestFailure);
  EXPECT_FALSE(y.settled());
  std::vector<Int> seen;
  hs::liftRnf([&seen](Int x) { seen.push_back(x); }, LL(Vec{1, 2}, Vec{3}));
  EXPECT_EQ(seen, (Vec{1, 2, 3}));
}

TEST(Comparison1, ConstructorOrderThenFPartThenGPart) {
  // Constructors order This1 < That1 < Ambrel1 before any part is compared.
  EXPECT_TRUE(ML(This1(Just(5))) < ML(That1(Vec{})));
  EXPECT_TRUE(ML(That1(Vec{9})) < ML(Just(), Vec{}));
  // The F parts are equal, so the G parts decide: [5] > [4].
  EXPECT_EQ(ambrel::compare(ML(Just(1), Vec{5}), ML(Just(1), Vec{4})), hs::GT);
  EXPECT_EQ(ML(Just(1), Vec{5}) <=> ML(Just(1), Vec{4}), std::weak_ordering::greater);
  // The F parts already differ (1 vs 2), so == returns false without forcing the throwing G part.
  EXPECT_FALSE(ML(Just(1), Vec{1}) == ML(Just(2), testing_support::throwing<Vec>()));
  EXPECT_TRUE(ML(Just(1), Vec{1}) != ML(Just(1), Vec{2}));
  EXPECT_TRUE(ML(Just(1), Vec{1}) <= ML(Just(1), Vec{1}));
  EXPECT_TRUE(ML(Just(2), Vec{}) >= ML(Just(1), Vec{7}));
  EXPECT_TRUE(ML(Just(2), Vec{}) > ML(Just(1), Vec{7}));
  // a and b are equal. On a tie max returns the second operand and min the first, checked by
  // identity.
  const ML a = This1(Just(1)), b = This1(Just(1));
  EXPECT_TRUE(ambrel::ptrEq(ambrel::max(a, b), b));
  EXPECT_TRUE(ambrel::ptrEq(ambrel::min(a, b), a));
  // Which operand each operator evaluates first.
  auto bad = [](const char* what) { return ML::defer([what]() -> ML { throw TestFailure(what); }); };
  auto firstFailure = [](auto op) {
    try {
      op();
    } catch (const TestFailure& e) {
      return std::string(e.what());
    }
    return std::string("none");
  };
  // Each operand throws its own name when forced, so the caught message shows which operand each
  // operator forces first: b for < and >=, a for <=, >, <=> and max.
  const ML x = bad("a"), y = bad("b");
  EXPECT_EQ(firstFailure([&] { (void)(x < y); }), "b");
  EXPECT_EQ(firstFailure([&] { (void)(x <= y); }), "a");
  EXPECT_EQ(firstFailure([&] { (void)(x > y); }), "a");
  EXPECT_EQ(firstFailure([&] { (void)(x >= y); }), "b");
  EXPECT_EQ(firstFailure([&] { (void)(x <=> y); }), "a");
  EXPECT_EQ(firstFailure([&] { (void)ambrel::max(x, y); }), "a");
  // The lifted forms go through the inner functors' lifted operations.
  auto mod10 = [](Int p, Int q) { return p % 10 == q % 10; };
  // mod10 compares last digits, so 1 matches 11 and 2 matches 12. Different constructors never
  // match.
  EXPECT_TRUE(hs::liftEq(mod10, ML(Just(1), Vec{2}), ML(Just(11), Vec{12})));
  EXPECT_FALSE(hs::liftEq(mod10, ML(Just(1), Vec{2}), ML(That1(Vec{2}))));
  auto reversed = [](Int p, Int q) { return hs::compare(q, p); };
  // reversed swaps the element comparison, so 5 against 4 gives LT. The constructor order is not
  // reversed, so This1 against That1 still gives LT.
  EXPECT_EQ(hs::liftCompare(reversed, ML(Just(1), Vec{5}), ML(Just(1), Vec{4})), hs::LT);
  EXPECT_EQ(hs::liftCompare(reversed, ML(This1(Just(1))), ML(That1(Vec{}))), hs::LT);
}

TEST(Text1, WritersBracketFromElevenUp) {
  std::string out;
  hs::showsPrec(0, ML(This1(Just(1))), out);
  EXPECT_EQ(out, "This1 (Just 1)");
  out.clear();
  // At precedence 11, the level of a constructor argument, the whole form is bracketed.
  hs::showsPrec(11, ML(This1(Just(1))), out);
  EXPECT_EQ(out, "(This1 (Just 1))");
  EXPECT_EQ(hs::show(ML(Just(), Vec{2, 3})), "Ambrel1 Nothing [2,3]");
  EXPECT_EQ(hs::show(ML(That1(Vec{}))), "That1 []");
  out.clear();
  // showList separates values with commas and no spaces.
  hs::showList(std::vector<ML>{This1(Just()), That1(Vec{1})}, out);
  EXPECT_EQ(out, "[This1 Nothing,That1 [1]]");
  auto tag = [](int d, Int x, std::string& o) { o += "<" + std::to_string(d) + ":" + std::to_string(x) + ">"; };
  out.clear();
  // The element writer sees precedence 11 inside Just. The G list is written through ShowList, not
  // tag, and the outer form is bracketed at 11.
  hs::liftShowsPrec(tag, hs::ShowList{}, 11, ML(Just(1), Vec{2}), out);
  EXPECT_EQ(out, "(Ambrel1 (Just <11:1>) [2])");
}

TEST(Text1, StreamOperatorWritesTheTextForm) {
  using testing_support::streamed;
  // A negative element inside Just gets its own brackets.
  EXPECT_EQ(streamed(ML(This1(Just(-1)))), "This1 (Just (-1))");
  EXPECT_EQ(streamed(ML(Just(), Vec{2, 3})), "Ambrel1 Nothing [2,3]");
  EXPECT_EQ(streamed(LL(That1(Vec{}))), "That1 []");
}

// Runs p at precedence d on s and renders each parse as the shown value, a bar, then the unread
// rest. This makes several parses or leftover text visible.
std::vector<std::string> parses(const hs::ReadPrec<ML>& p, int d, std::string_view s) {
  std::vector<std::string> out;
  for (const auto& [v, rest] : p(d, s)) out.push_back(hs::show(v) + "|" + std::string(rest));
  return out;
}

TEST(Text1, ReadersAcceptWhatTheWriterWrites) {
  const hs::ReadPrec<ML> plain = hs::readPrec<ML>();
  const hs::ReadPrec<ML> lifted = hs::liftReadPrec<ML>(hs::readPrec<Int>(), hs::readListPrec<Int>());
  struct Case {
    int d;
    const char* text;
    std::vector<std::string> want;
  };
  // Outer spaces and extra brackets are accepted, with trailing spaces left as rest. At 11 an
  // unbracketed form fails, as do an unbracketed argument, a longer constructor word and a missing
  // G part.
  const Case cases[] = {
      {0, "This1 (Just 1)", {"This1 (Just 1)|"}},
      {0, "  ((This1 (Just 1)))  ", {"This1 (Just 1)|  "}},
      {11, "This1 (Just 1)", {}},
      {11, "(This1 (Just 1))", {"This1 (Just 1)|"}},
      {0, "This1 Just 1", {}},
      {0, "Ambrel1 Nothing [2]", {"Ambrel1 Nothing [2]|"}},
      {0, "That1 [] rest", {"That1 []| rest"}},
      {0, "This1x (Just 1)", {}},
      {0, "Ambrel1 Nothing", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parses(plain, c.d, c.text), c.want) << c.text;
    // The lifted reader, built from Int's readers, must accept exactly what the plain reader
    // accepts.
    EXPECT_EQ(parses(lifted, c.d, c.text), c.want) << c.text;
  }
  const std::vector<ML> values{This1(Just(-3)), That1(Vec{1, -2}), ML(Just(), Vec{}), ML(Just(4), Vec{5})};
  // A list of values read back from its own text equals the list.
  EXPECT_EQ(hs::read<std::vector<ML>>(hs::show(values)), values);
  // Each value written at precedence 0 or 11 parses back at that precedence to itself alone, with
  // no rest.
  for (const ML& v : values)
    for (int d : {0, 11}) {
      std::string text;
      hs::showsPrec(d, v, text);
      EXPECT_EQ(parses(lifted, d, text), std::vector<std::string>{hs::show(v) + "|"}) << text;
    }
}

}  // namespace
