/*
 * Tests the shared behaviour of Fix, Mu and Nu: handles, text form, reading, ordering, hashing and
 * deep evaluation, mostly over the optional functor (natural numbers), rose trees and lists of
 * integers. Small builders make naturals and integer lists, and a random Model of nested child
 * vectors is mirrored into a Rose. Written-out recursive formulas serve as references for ordering
 * and hashing. Deferred layers, fold functions and steps that throw a tagged exception show which
 * operand an operation demands first. Counters (Metered, rowHashRuns) bound how much work each
 * walk does.
 */
#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "morvet/morvet.hpp"
#include "testing/errors.hpp"
#include "testing/metered.hpp"
#include "testing/stream.hpp"

namespace {

using morvet::Fix;
using morvet::Mu;
using morvet::Nu;
using Nat = Fix<hs::MaybeTag>;
using NatLayer = std::optional<Nat>;
using MuNat = Mu<hs::MaybeTag>;
using NuNat = Nu<hs::MaybeTag>;
using Rose = Fix<hs::ListTag>;
using IntList = Fix<morvet::ListFTag<std::int64_t>>;
using IntListF = morvet::ListF<std::int64_t, IntList>;

// Wraps the hole-free layer n times, so nat(0) is Fix Nothing and nat(2) is Fix (Just (Fix (Just
// (Fix Nothing)))).
Nat nat(int n) {
  Nat x(NatLayer{});
  for (int i = 0; i < n; ++i) x = Nat(NatLayer(x));
  return x;
}
// The loop tests i before decrementing it, so i runs from size-1 down to 0 and an empty vector
// gives Nil; building from the back puts xs[0] outermost, so {4, 5} becomes Cons 4 (Cons 5 Nil).
IntList fromVector(const std::vector<std::int64_t>& xs) {
  IntList acc(IntListF::Nil());
  for (std::size_t i = xs.size(); i-- > 0;) acc = IntList(IntListF::Cons(xs[i], acc));
  return acc;
}
// Never returns nullopt, so any value unfolded with it from a seed has no last layer.
const auto upward = [](const std::int64_t& n) -> std::optional<std::int64_t> { return n + 1; };

// A rose tree and its model, built from one random source.
struct Model {
  std::vector<Model> kids;
  friend bool operator==(const Model&, const Model&) = default;
};
// Lexicographic over the children; a model whose children are a proper prefix of the other's is
// less, e.g. no children against one child gives LT.
hs::Ordering compareModel(const Model& a, const Model& b) {
  for (std::size_t i = 0;; ++i) {
    if (i == a.kids.size()) return i == b.kids.size() ? hs::EQ : hs::LT;
    if (i == b.kids.size()) return hs::GT;
    const hs::Ordering o = compareModel(a.kids[i], b.kids[i]);
    if (o != hs::EQ) return o;
  }
}
// rng() % 3 gives 0 to 2 children per node, and depth 0 forces a leaf, so depth bounds the height;
// a fixed seed makes each run build the same trees.
Model randomModel(std::mt19937& rng, int depth) {
  Model m;
  const int n = depth == 0 ? 0 : static_cast<int>(rng() % 3);
  for (int i = 0; i < n; ++i) m.kids.push_back(randomModel(rng, depth - 1));
  return m;
}
Rose toRose(const Model& m) {
  std::vector<Rose> kids;
  for (const Model& k : m.kids) kids.push_back(toRose(k));
  return Rose(std::move(kids));
}
// The lifted formulas, written out recursively.
std::int64_t referenceHash(std::int64_t salt, const Rose& r) {
  // Mixes each child's hash into the salt from left to right, then the child count, the order the
  // lifted list hash is expected to use.
  for (const Rose& k : r.unFix()) salt = referenceHash(salt, k);
  return hs::saltedWordHash(salt, r.unFix().size());
}
std::int64_t referenceHash(std::int64_t salt, const Nat& n) {
  // Nothing mixes in constructor index 0 and stops; Just mixes in 1, then hashes the hole with
  // that salt.
  if (!n.unFix()) return hs::saltedWordHash(salt, 0);
  return referenceHash(hs::saltedWordHash(salt, 1), *n.unFix());
}

// The layer of a value that is going is the layer itself, not a reference into the cell that goes
// with the value.
TEST(Handles, LayersOfATemporaryOutliveIt) {
  // Each call builds a fresh temporary rose with two leaf children, so both loops walk a layer
  // whose value is already gone.
  const auto rose = [] { return Rose(std::vector<Rose>{Rose(std::vector<Rose>{}), Rose(std::vector<Rose>{})}); };
  std::size_t kids = 0;
  for (const Rose& k : rose().unFix()) kids += 1 + k.unFix().size();
  for (const Rose& k : morvet::unFix(rose())) kids += 1 + k.unFix().size();
  // Each reference binds to a layer taken from a temporary; the checks below only pass if the
  // layer lives on with the reference rather than with the cell.
  const NatLayer& layer = nat(2).unFix();
  const NatLayer& unwrapped = morvet::unwrapFix(nat(3));
  const hs::Lazy<NatLayer>& cell = nat(1).cell();
  const Nat kept = nat(1);
  const NatLayer& shared = Nat(kept).unFix();
  // So are the fields of a layer that is going.
  const std::int64_t& head = fromVector({4, 5}).unFix().head();
  const IntList& rest = morvet::unFix(fromVector({6, 7})).rest();
  EXPECT_EQ(head, 4);
  EXPECT_EQ(rest, fromVector({7}));
  // Each of the two loops adds 1 + 0 for each of the two leaf children.
  EXPECT_EQ(kids, 4U);
  EXPECT_EQ(*layer, nat(1));
  EXPECT_EQ(*unwrapped, nat(2));
  EXPECT_EQ(*cell.force(), nat(0));
  EXPECT_EQ(*shared, nat(0));
  EXPECT_EQ(kept, nat(1));
}

// Moved-from values are valid: they can be asked their identity and assigned, and using them
// otherwise (unwrapping, folding, comparing, showing) is a program error, not a crash.
TEST(Handles, MovedFromValuesFailClearly) {
  Nat fix = nat(2);
  MuNat mu = morvet::fixToMu(nat(2));
  NuNat nu = morvet::fixToNu(nat(2));
  // Move construction and move assignment (nu2 below) both leave their source empty.
  const Nat fix2 = std::move(fix);
  const MuNat mu2 = std::move(mu);
  NuNat nu2 = morvet::fixToNu(nat(0));
  nu2 = std::move(nu);
  const std::string lazyError = "hs::Lazy: forced after it was moved from";
  const auto count = [](const std::optional<std::int64_t>& l) -> std::int64_t { return l ? *l + 1 : 0; };
  // A moved-from Fix can still be asked whether its cell is evaluated, and answers no.
  EXPECT_FALSE(fix.cell().evaluated());
  EXPECT_EQ(testing_support::programError([&] { (void)fix.unFix(); }), lazyError);
  EXPECT_EQ(testing_support::programError([&] { (void)morvet::foldFix(count, fix); }), lazyError);
  EXPECT_EQ(testing_support::programError([&] { (void)(fix == fix2); }), lazyError);
  EXPECT_EQ(testing_support::programError([&] { (void)hs::show(fix); }), lazyError);
  // A moved-from Mu has no body, so its identity is null.
  EXPECT_EQ(mu.identity(), nullptr);
  const std::string muError = "morvet::Mu: used after it was moved from";
  EXPECT_EQ(testing_support::programError([&] { (void)morvet::foldMu(count, mu); }), muError);
  EXPECT_EQ(testing_support::programError([&] { (void)morvet::unwrapMu(mu); }), muError);
  EXPECT_EQ(testing_support::programError([&] { (void)(mu == mu2); }), muError);
  EXPECT_EQ(testing_support::programError([&] { (void)hs::show(mu); }), muError);
  // A moved-from Nu fails in its hs::Lazy cell, so it reports the Lazy message rather than a Nu
  // one.
  EXPECT_EQ(testing_support::programError([&] { (void)morvet::foldNu(count, nu); }), lazyError);
  EXPECT_EQ(testing_support::programError([&] { (void)(nu == nu2); }), lazyError);
  EXPECT_EQ(testing_support::programError([&] { (void)hs::show(nu); }), lazyError);
  // Assigning into the moved-from values makes them usable again.
  fix = fix2;
  mu = mu2;
  nu = std::move(nu2);
  EXPECT_EQ(fix, nat(2));
  EXPECT_EQ(morvet::foldMu(count, mu), 2);
  EXPECT_EQ(hs::show(nu), hs::show(morvet::fixToNu(nat(2))));
}

TEST(Show, TextsOfFixMuAndNu) {
  const Nat one = nat(1);
  struct Case {
    std::string got, want;
  };
  // Precedence 11 is an argument position, so the text is bracketed.
  std::string prec11;
  hs::showsPrec(11, nat(0), prec11);
  std::string muPrec11;
  hs::showsPrec(11, morvet::fixToMu(nat(0)), muPrec11);
  const Case cases[] = {
      {hs::show(nat(0)), "Fix Nothing"},
      {hs::show(one), "Fix (Just (Fix Nothing))"},
      {prec11, "(Fix Nothing)"},
      {hs::show(morvet::fixToMu(one)), "unfoldMu unFix (Fix (Just (Fix Nothing)))"},
      {hs::show(morvet::fixToNu(one)), "unfoldNu unFix (Fix (Just (Fix Nothing)))"},
      {muPrec11, "(unfoldMu unFix (Fix Nothing))"},
      {hs::show(fromVector({1, -2})), "Fix (Cons 1 (Fix (Cons (-2) (Fix Nil))))"},
      {hs::show(Rose(std::vector<Rose>{Rose(std::vector<Rose>{}), Rose(std::vector<Rose>{Rose(std::vector<Rose>{})})})),
       "Fix [Fix [],Fix [Fix []]]"},
      {hs::show(std::vector<Nat>{nat(0), nat(1)}), "[Fix Nothing,Fix (Just (Fix Nothing))]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// A layer with no instances at all.
template <class R>
struct BareF {
  // Has no show, read, ordering or hash instances, so nothing lifted exists for it.
  R inner;
};
struct BareTag {
  template <class R>
  using apply = BareF<R>;
};

// `os << x` writes what hs::show gives; a fixed point whose layer has no lifted text form has no `<<`.
TEST(Show, StreamOperatorWritesTheTextForm) {
  using testing_support::streamed;
  const Nat one = nat(1);
  EXPECT_EQ(streamed(one), "Fix (Just (Fix Nothing))");
  EXPECT_EQ(streamed(morvet::fixToMu(one)), "unfoldMu unFix (Fix (Just (Fix Nothing)))");
  EXPECT_EQ(streamed(morvet::fixToNu(one)), "unfoldNu unFix (Fix (Just (Fix Nothing)))");
  EXPECT_EQ(streamed(fromVector({1, -2})), "Fix (Cons 1 (Fix (Cons (-2) (Fix Nil))))");
  EXPECT_EQ(streamed(IntListF::Cons(-1, fromVector({}))), "Cons (-1) (Fix Nil)");
  // Without a lifted text form for the layer, none of the three fixed points offers <<.
  static_assert(!testing_support::Streamable<Fix<BareTag>>);
  static_assert(!testing_support::Streamable<Mu<BareTag>>);
  static_assert(!testing_support::Streamable<Nu<BareTag>>);
}

TEST(Show, WordsComeBeforeAnythingIsEvaluated) {
  // The layer throws when demanded; showsPrec writes "(Fix " first, and the text written so far
  // stays in out after the throw.
  const Nat bad(hs::Lazy<NatLayer>::defer([]() -> NatLayer { throw std::runtime_error("x"); }));
  std::string out;
  EXPECT_THROW(hs::showsPrec(11, bad, out), std::runtime_error);
  EXPECT_EQ(out, "(Fix ");
  // The deferred Nu fails when its cell is first demanded, which the conversion does only after
  // writing its leading words.
  const NuNat badNu = NuNat::defer([]() -> NuNat { throw std::runtime_error("x"); });
  out.clear();
  EXPECT_THROW(hs::showsPrec(0, badNu, out), std::runtime_error);
  EXPECT_EQ(out, "unfoldNu unFix (Fix ");  // the conversion is demanded by the layer, after "Fix "
}

// Each case reads one text at one precedence as Fix, Mu and Nu; an empty field means no complete
// reading is expected as that type.
TEST(Read, FormsPrecedenceBracketsAndIdentifiers) {
  struct Case {
    const char* text;
    int prec;
    std::optional<int> fix, mu, nu;  // the Nat read, if any, as each type
  };
  const Case cases[] = {
      {"Fix Nothing", 0, 0, {}, {}},
      {"Fix (Just (Fix Nothing))", 0, 1, {}, {}},
      {"  Fix   ( Just(Fix Nothing) ) ", 0, 1, {}, {}},
      {"Fix Nothing", 11, {}, {}, {}},
      {"(Fix Nothing)", 11, 0, {}, {}},
      {"((Fix Nothing))", 0, 0, {}, {}},
      {"Fix Just (Fix Nothing)", 0, {}, {}, {}},
      {"Fixx Nothing", 0, {}, {}, {}},
      {"fix Nothing", 0, {}, {}, {}},
      {"unfoldMu unFix (Fix (Just (Fix Nothing)))", 0, {}, 1, {}},
      {"unfoldNu unFix (Fix (Just (Fix Nothing)))", 0, {}, {}, 1},
      {"((unfoldMu unFix ((Fix Nothing))))", 11, {}, 0, {}},
      {"unfoldMu unFix (Fix Nothing)", 11, {}, {}, {}},
      {"unfoldMu unFix Fix Nothing", 0, {}, {}, {}},
      {"unfoldMu (Fix Nothing)", 0, {}, {}, {}},
      {"unfoldNu unFix (Fix Nothing)", 0, {}, {}, 0},
  };
  // Accepts only when exactly one parse leaves nothing but spaces, and turns a Mu or Nu result
  // into a Fix so all three compare against nat().
  const auto one = [](auto parses) -> std::optional<Nat> {
    std::optional<Nat> found;
    int complete = 0;
    for (auto& [x, rest] : parses)
      if (hs::skipSpaces(rest).empty()) {
        ++complete;
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(x)>, Nat>)
          found = x;
        else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(x)>, MuNat>)
          found = morvet::muToFix(x);
        else
          found = morvet::nuToFix(x);
      }
    // No complete parse, or more than one, counts as a failed read.
    if (complete != 1) return std::nullopt;
    return found;
  };
  for (const Case& c : cases) {
    const auto check = [&](std::optional<Nat> got, std::optional<int> want, const char* as) {
      EXPECT_EQ(got.has_value(), want.has_value()) << c.text << " as " << as;
      if (got && want) {
        EXPECT_EQ(*got, nat(*want)) << c.text << " as " << as;
      }
    };
    check(one(hs::readsPrec<Nat>(c.prec, c.text)), c.fix, "Fix");
    check(one(hs::readsPrec<MuNat>(c.prec, c.text)), c.mu, "Mu");
    check(one(hs::readsPrec<NuNat>(c.prec, c.text)), c.nu, "Nu");
  }
  EXPECT_EQ(hs::read<std::vector<Nat>>("[Fix Nothing , Fix (Just (Fix Nothing))]"),
            (std::vector<Nat>{nat(0), nat(1)}));
  EXPECT_EQ(hs::read<IntList>("Fix (Cons 1 (Fix (Cons (-2) (Fix Nil))))"), fromVector({1, -2}));
  EXPECT_EQ(hs::read<Rose>("Fix [Fix [],Fix [Fix []]]"),
            Rose(std::vector<Rose>{Rose(std::vector<Rose>{}), Rose(std::vector<Rose>{Rose(std::vector<Rose>{})})}));
}

// Round-trips 30 random roses of height up to 4, each as a Fix and as a Mu.
TEST(Read, ShownValuesReadBack) {
  std::mt19937 rng(7);
  for (int i = 0; i < 30; ++i) {
    const Rose r = toRose(randomModel(rng, 4));
    EXPECT_EQ(hs::read<Rose>(hs::show(r)), r);
    const Mu<hs::ListTag> m = morvet::fixToMu(r);
    EXPECT_EQ(hs::read<Mu<hs::ListTag>>(hs::show(m)), m);
  }
}

// Every fifth pair reuses the same model, so equal pairs are covered; each relation and each of
// the three types is checked against compareModel.
TEST(Compare, EqualityAndOrderingAgreeWithAModel) {
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    const Model a = randomModel(rng, 3), b = i % 5 == 0 ? a : randomModel(rng, 3);
    const Rose x = toRose(a), y = toRose(b);
    const hs::Ordering want = compareModel(a, b);
    EXPECT_EQ(morvet::compare(x, y), want);
    EXPECT_EQ(x == y, a == b);
    EXPECT_EQ(x < y, want == hs::LT);
    EXPECT_EQ(x >= y, want != hs::LT);
    EXPECT_EQ(hs::toOrdering(x <=> y), want);
    const auto mx = morvet::fixToMu(x), my = morvet::fixToMu(y);
    const auto nx = morvet::fixToNu(x), ny = morvet::fixToNu(y);
    EXPECT_EQ(morvet::compare(mx, my), want);
    EXPECT_EQ(morvet::compare(nx, ny), want);
    EXPECT_EQ(mx == my, a == b);
    EXPECT_EQ(nx <= ny, want != hs::GT);
    EXPECT_EQ(nx > ny, want == hs::GT);
    EXPECT_EQ(hs::toOrdering(mx <=> my), want);
    EXPECT_EQ(hs::toOrdering(nx <=> ny), want);
  }
  // Integer lists must order as std::vector's lexicographic <=> does, including empty against
  // non-empty and equal prefixes.
  for (const auto& [p, q] : std::vector<std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>>{
           {{}, {}}, {{}, {1}}, {{1, 2}, {1, 3}}, {{2}, {1, 5}}, {{1, 2}, {1, 2}}}) {
    EXPECT_EQ(morvet::compare(fromVector(p), fromVector(q)), hs::toOrdering(p <=> q));
    EXPECT_EQ(fromVector(p) == fromVector(q), p == q);
  }
}

// Lists nested N deep through their elements: each level holds one element, the level below,
// down to a Metered `bottom`.
template <int N>
struct Nest {
  using type = Fix<morvet::ListFTag<typename Nest<N - 1>::type>>;
};
// The bottom is a Metered value, whose comparisons count against the budget.
template <>
struct Nest<0> {
  using type = testing_support::Metered;
};
// Each level is a one-element list whose element is the level below, ending in Nil; nest<1>(b) is
// Cons b Nil.
template <int N>
typename Nest<N>::type nest(std::int64_t bottom) {
  if constexpr (N == 0) {
    return testing_support::Metered{bottom};
  } else {
    using T = typename Nest<N>::type;
    using L = typename T::Layer;
    return T(L::Cons(nest<N - 1>(bottom), T(L::Nil())));
  }
}

// Each ordering of Fix values nested through their elements is one walk a level; one that
// compares a level twice goes past the budget and throws.
TEST(Compare, NestedElementsOneWalkALevel) {
  // 30 list levels plus the Metered bottom make 31 levels, so the budget handed to
  // expectOrderingsWithin is 62.
  constexpr int depth = 30;
  using T = Nest<depth>::type;
  const T a = nest<depth>(1), same = nest<depth>(1), other = nest<depth>(2);
  testing_support::expectOrderingsWithin<T>(
      2 * (depth + 1), [](const T& x, const T& y) { return morvet::compare(x, y); }, a, same, other);
}

// For equal arguments max returns the second and min the first; for unequal ones each returns the
// argument that wins.
TEST(Compare, MaxAndMinReturnTheArgumentsThemselves) {
  const Nat a = nat(2), b = nat(2), c = nat(3);
  EXPECT_TRUE(morvet::ptrEq(morvet::max(a, b), b));
  EXPECT_TRUE(morvet::ptrEq(morvet::min(a, b), a));
  EXPECT_TRUE(morvet::ptrEq(morvet::max(c, a), c));
  EXPECT_TRUE(morvet::ptrEq(morvet::min(c, a), a));
  // Two equal Mu built in different ways.
  const MuNat m1 = morvet::unfoldMu([](const std::int64_t& n) -> std::optional<std::int64_t> {
    if (n == 0) return std::nullopt;
    return n - 1;
  }, std::int64_t{1});
  const MuNat m2 = morvet::wrapMu(std::optional<MuNat>(morvet::wrapMu(std::optional<MuNat>())));
  EXPECT_EQ(m1, m2);
  EXPECT_TRUE(morvet::ptrEq(morvet::max(m1, m2), m2));
  EXPECT_TRUE(morvet::ptrEq(morvet::min(m1, m2), m1));
  const NuNat n1 = morvet::fixToNu(nat(1)), n2 = morvet::fixToNu(nat(1));
  EXPECT_TRUE(morvet::ptrEq(morvet::max(n1, n2), n2));
  EXPECT_TRUE(morvet::ptrEq(morvet::min(n1, n2), n1));
}

// The first layers already differ (Just against Nothing), so the answer needs no more of the
// endless value.
TEST(Compare, EndlessAgainstFiniteAnswersAtOnce) {
  const NuNat endless = morvet::unfoldNu(upward, std::int64_t{0});
  const NuNat zero = morvet::fixToNu(nat(0));
  EXPECT_FALSE(endless == zero);
  EXPECT_EQ(morvet::compare(endless, zero), hs::GT);
  EXPECT_TRUE(zero < endless);
  // Differing only at the third layer.
  EXPECT_EQ(morvet::compare(morvet::fixToNu(nat(2)), endless), hs::LT);
  const Nat fixEndless = morvet::unfoldFix(upward, std::int64_t{0});
  EXPECT_FALSE(fixEndless == nat(5));
}

// Which operand an operation demands first shows in which failure surfaces: Fix demands the left
// layer first; Mu and Nu convert as the ordering table says (x < y and x >= y compare y with x).
// The left Nu's cell is fine and its step fails, the right Nu's cell fails: a conversion that
// evaluated its cell before the left layer is demanded would report the right one.
TEST(Compare, OperandsAreDemandedInTheirOrder) {
  // A separate exception type, so first catches only the failures planted here.
  struct Side : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  const auto failing = [](const char* side) {
    return Nat(hs::Lazy<NatLayer>::defer([side]() -> NatLayer { throw Side(side); }));
  };
  // Reports the message of the first Side thrown, or "none" if the operation finishes.
  const auto first = [](auto op) -> std::string {
    try {
      op();
    } catch (const Side& e) {
      return e.what();
    }
    return "none";
  };
  const Nat fl = failing("left"), fr = failing("right");
  // This fold function throws on every fold, so any fold of ml or mr names its side.
  const MuNat ml([](const auto& alg) -> typename std::remove_cvref_t<decltype(alg)>::result_type {
    throw Side("left");
  });
  const MuNat mr([](const auto& alg) -> typename std::remove_cvref_t<decltype(alg)>::result_type {
    throw Side("right");
  });
  // nl's cell is fine and its step throws; nr throws as soon as its cell is demanded.
  const NuNat nl = morvet::unfoldNu(
      [](const std::int64_t&) -> std::optional<std::int64_t> { throw Side("left"); }, std::int64_t{0});
  const NuNat nr = NuNat::defer([]() -> NuNat { throw Side("right"); });
  EXPECT_EQ(first([&] { (void)morvet::nuToFix(nr); }), "none");  // the conversion is deferred
  EXPECT_EQ(first([&] { (void)morvet::muToFix(mr); }), "none");
  struct Case {
    std::string op, fix, rebuilt;
  };
  // For Mu and Nu, < and >= compare the right operand with the left, so the right failure surfaces
  // first.
  const Case cases[] = {{"==", "left", "left"}, {"!=", "left", "left"}, {"compare", "left", "left"},
                        {"<", "left", "right"}, {"<=", "left", "left"}, {">", "left", "left"},
                        {">=", "left", "right"}, {"<=>", "left", "left"}, {"max", "left", "left"},
                        {"min", "left", "left"}};
  // Exactly one branch matches each op name.
  const auto run = [](const std::string& op, const auto& a, const auto& b) {
    if (op == "==") (void)(a == b);
    if (op == "!=") (void)(a != b);
    if (op == "compare") (void)morvet::compare(a, b);
    if (op == "<") (void)(a < b);
    if (op == "<=") (void)(a <= b);
    if (op == ">") (void)(a > b);
    if (op == ">=") (void)(a >= b);
    if (op == "<=>") (void)(a <=> b);
    if (op == "max") (void)morvet::max(a, b);
    if (op == "min") (void)morvet::min(a, b);
  };
  // Mu and Nu share the expected column because both convert through the same ordering table.
  for (const Case& c : cases) {
    EXPECT_EQ(first([&] { run(c.op, fl, fr); }), c.fix) << "Fix " << c.op;
    EXPECT_EQ(first([&] { run(c.op, ml, mr); }), c.rebuilt) << "Mu " << c.op;
    EXPECT_EQ(first([&] { run(c.op, nl, nr); }), c.rebuilt) << "Nu " << c.op;
  }
}

TEST(Hash, IsTheLiftedHashOfTheLayerWithNothingOfFixsOwn) {
  for (int n : {0, 1, 6}) {
    // hash is hashWithSalt with the default salt, and both agree with the recursive reference.
    EXPECT_EQ(hs::hash(nat(n)), hs::hashWithSalt(hs::defaultSalt, nat(n)));
    EXPECT_EQ(hs::hashWithSalt(5, nat(n)), referenceHash(5, nat(n)));
  }
  // One layer by hand: the lifted hash with Fix's hash for the hole.
  EXPECT_EQ(hs::hashWithSalt(3, nat(1)), hs::saltedWordHash(hs::saltedWordHash(3, 1), 0));
  std::mt19937 rng(3);
  for (int i = 0; i < 50; ++i) {
    const Rose r = toRose(randomModel(rng, 4));
    EXPECT_EQ(hs::hashWithSalt(17, r), referenceHash(17, r));
  }
  const IntList l = fromVector({4, 5});
  const std::int64_t s = hs::defaultSalt;
  // Traced for [4, 5]: mix Cons index 1, hash 4, mix 1 for the inner Cons, hash 5, then mix Nil's
  // index 0.
  const std::int64_t want = hs::saltedWordHash(
      hs::hashWithSalt(hs::saltedWordHash(hs::hashWithSalt(hs::saltedWordHash(s, 1), std::int64_t{4}), 1),
                       std::int64_t{5}),
      0);
  EXPECT_EQ(hs::hash(l), want);
  // std::hash gives the same value converted to size_t.
  EXPECT_EQ(std::hash<IntList>{}(l), static_cast<std::size_t>(want));
}

// A row of holes whose lifted hash counts its runs.
template <class R>
struct Row {
  std::vector<R> holes;
};
struct RowTag {
  template <class X>
  using apply = Row<X>;
};
// Counts calls of the lifted hash below; reset before the measured call.
int rowHashRuns = 0;

}  // namespace

template <class R>
struct hs::Hashable1<Row<R>> {
  template <class H>
  static std::int64_t liftHashWithSalt(H&& h, std::int64_t salt, const Row<R>& r) {
    // Each call is one layer hashed, however many holes the layer has.
    ++rowHashRuns;
    for (const R& x : r.holes) salt = h(salt, x);
    return hs::saltedWordHash(salt, r.holes.size());
  }
};

namespace {

// Near the root, each layer's lifted hash runs once, however many holes it has.
TEST(Hash, EachLayerIsHashedOnce) {
  using Table = Fix<RowTag>;
  // wide has 1000 holes, each a table whose two holes are the same leaf.
  const Table leaf(Row<Table>{});
  const Table wide(Row<Table>{std::vector<Table>(1000, Table(Row<Table>{{leaf, leaf}}))});
  rowHashRuns = 0;
  const std::int64_t got = hs::hashWithSalt(9, wide);
  // One run for the root, one for each of the 1000 tables and one for each of their two leaves;
  // the shared leaf is hashed once per hole it fills.
  EXPECT_EQ(rowHashRuns, 1 + 1000 * 3);
  std::int64_t salt = 9;
  // A leaf has no holes, so it mixes in its length 0; each table then mixes in its length 2.
  for (int i = 0; i < 1000; ++i)
    salt = hs::saltedWordHash(hs::saltedWordHash(hs::saltedWordHash(salt, 0), 0), 2);
  EXPECT_EQ(got, hs::saltedWordHash(salt, 1000));
}

TEST(DeepEvaluation, ForcesEveryLayerAndSurfacesFailures) {
  // Counts down from 5, giving six layers, the last one Nothing.
  const Nat x = morvet::unfoldFix([](const std::int64_t& n) -> std::optional<std::int64_t> {
    if (n == 0) return std::nullopt;
    return n - 1;
  }, std::int64_t{5});
  hs::rnf(x);
  const Nat* at = &x;
  // rnf must have evaluated every cell from the root down to the Nothing layer.
  for (;;) {
    ASSERT_TRUE(at->cell().evaluated());
    if (!at->unFix()) break;
    at = &*at->unFix();
  }
  // Counts up, so the fourth layer's step throws; rnf must reach that deep to surface it.
  const Nat bad = morvet::unfoldFix([](const std::int64_t& n) -> std::optional<std::int64_t> {
    if (n == 3) throw std::runtime_error("deep");
    return n + 1;
  }, std::int64_t{0});
  EXPECT_THROW(hs::rnf(bad), std::runtime_error);
  // A finite list of integers must be fully evaluated without throwing.
  hs::rnf(fromVector({1, 2}));
}

}  // namespace
