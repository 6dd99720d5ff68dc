/*
 * Checks the Template Haskell syntax library from outside. Expressions and literals must print as
 * Haskell's derived Show does, including Haskell string escapes. Syntax handles must stay usable
 * after self-assignment and after being moved from. Names must be parsed from text, shown in each
 * position and totally ordered. Values are lifted to expressions through Lift, with each built
 * node reported to a Quote in construction order, and a user specialization gives both lift and
 * liftTyped from liftTyped alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "hs/th/data.hpp"
#include "hs/th/lib.hpp"
#include "hs/th/lift.hpp"
#include "hs/th/ppr.hpp"
#include "hs/th/syntax.hpp"
#include "testing/handles.hpp"

namespace {

namespace th = hs::th;
using th::Exp;
using th::Name;

Exp lit(th::Lit l) { return th::LitE{std::move(l)}; }
Exp var(Name n) { return th::VarE{std::move(n)}; }
Exp con(Name n) { return th::ConE{std::move(n)}; }
Exp app(Exp f, Exp x) { return th::AppE{std::move(f), std::move(x)}; }

// A global value name whose occurrence ends in a quote character. It shows with its module as the
// qualifier.
const Name fromList_ = th::mkNameG_v("vantrel-0.1.0", "Vantrel.Map.Internal.Array", "fromList'");
const Name strictApply = th::mkNameG_v("base", "GHC.Base", "$!");
const Name leafCon = th::mkNameG_d("vantrel-0.1.0", "Vantrel.Map.Internal", "L");

TEST(ThText, Expressions) {
  // Negative integers are parenthesized as Haskell's show does. Both the smallest int64 and the
  // largest uint64 print exactly. Missing operands of a section print as Nothing, and a NameU name
  // prints as occurrence_unique.
  const std::pair<Exp, std::string> cases[] = {
      {app(var(fromList_), lit(th::integerL(3))),
       "AppE (VarE Vantrel.Map.Internal.Array.fromList') (LitE (IntegerL 3))"},
      {app(app(var(fromList_), lit(th::integerL(0))), th::ListE{}),
       "AppE (AppE (VarE Vantrel.Map.Internal.Array.fromList') (LitE (IntegerL 0))) (ListE [])"},
      {lit(th::integerL(-3)), "LitE (IntegerL (-3))"},
      {lit(th::integerL(std::numeric_limits<std::int64_t>::min())),
       "LitE (IntegerL (-9223372036854775808))"},
      {lit(th::integerL(std::numeric_limits<std::uint64_t>::max())),
       "LitE (IntegerL 18446744073709551615)"},
      {th::InfixE{app(con(leafCon), lit(th::integerL(1))), var(strictApply), lit(th::stringL("v"))},
       "InfixE (Just (AppE (ConE Vantrel.Map.Internal.L) (LitE (IntegerL 1)))) (VarE GHC.Base.$!) "
       "(Just (LitE (StringL \"v\")))"},
      {th::InfixE{std::nullopt, var(th::mkName("GHC.Num.+")), std::nullopt},
       "InfixE Nothing (VarE GHC.Num.+) Nothing"},
      {th::ListE{{lit(th::integerL(1)), con(th::trueName())}},
       "ListE [LitE (IntegerL 1),ConE GHC.Types.True]"},
      {th::TupE{{lit(th::charL(U'a')), std::nullopt}}, "TupE [Just (LitE (CharL 'a')),Nothing]"},
      {th::TupE{}, "TupE []"},
      {var(th::mkNameU("x", 12)), "VarE x_12"},
      {var(th::mkName("foo")), "VarE foo"},
      {var(th::mkName("Data.Map.lookup")), "VarE Data.Map.lookup"},
  };
  for (const auto& [e, text] : cases) {
    EXPECT_EQ(th::show(e), text);
    std::string bracketed;
    // Precedence 11 is that of an argument, and every case here is a constructor application, so
    // each is wrapped whole in parentheses, TupE [] included.
    th::showsPrec(11, e, bracketed);
    EXPECT_EQ(bracketed, "(" + text + ")");
  }
}

TEST(ThText, LiteralEscapes) {
  // Control characters print by their ASCII names and anything past ASCII as a decimal code point,
  // so é gives 233. "\&" separates a numeric escape from a following digit, and \SO from a
  // following H so it cannot read back as \SOH. The invalid byte 0xff reads as U+FFFD, 65533.
  const std::pair<th::Lit, std::string> cases[] = {
      {th::charL(U'a'), "CharL 'a'"},
      {th::charL(U'\''), "CharL '\\''"},
      {th::charL(U'"'), "CharL '\"'"},
      {th::charL(U'\\'), "CharL '\\\\'"},
      {th::charL(U'\n'), "CharL '\\n'"},
      {th::charL(U'\0'), "CharL '\\NUL'"},
      {th::charL(U'\x0e'), "CharL '\\SO'"},
      {th::charL(U'\x7f'), "CharL '\\DEL'"},
      {th::charL(U'\u00e9'), "CharL '\\233'"},
      {th::stringL("a\"b'c"), "StringL \"a\\\"b'c\""},
      {th::stringL("\u00e9" "1"), "StringL \"\\233\\&1\""},
      {th::stringL("\u00e9" "x"), "StringL \"\\233x\""},
      {th::stringL("\x0eH"), "StringL \"\\SO\\&H\""},
      {th::stringL("\x0eI\x01" "2"), "StringL \"\\SOI\\SOH2\""},
      {th::stringL("\t\x1b"), "StringL \"\\t\\ESC\""},
      {th::stringL("\U0001F600"), "StringL \"\\128512\""},
      {th::stringL("\xff"), "StringL \"\\65533\""},
      {th::stringL(""), "StringL \"\""},
  };
  for (const auto& [l, text] : cases) EXPECT_EQ(th::show(l), text);
}

// Nothing a syntax tree holds has a destructor of a caller's: the assignments of expressions and
// types from another tree, from themselves and from a subtree of their own.
TEST(ThSyntax, AssignmentsOfSharedNodes) {
  // make builds a nested application, so inner can point at a subtree of a value and the value can
  // be assigned from its own part.
  testing_support::expectAssignmentsNameTheNewContentsFirst<Exp>(
      {.name = "Exp",
       .make = [] { return app(app(var(fromList_), con(leafCon)), lit(th::integerL(7))); },
       .read = [](const Exp& e) { EXPECT_FALSE(th::show(e).empty()); },
       .inner = [](const Exp& e) { return &e.get_if<th::AppE>()->fun; },
       .watched = false});
  const Name intN = th::mkNameG_tc("ghc-prim", "GHC.Types", "Int");
  testing_support::expectAssignmentsNameTheNewContentsFirst<th::Type>(
      {.name = "Type",
       .make = [&] { return th::Type(th::AppT{th::ConT{intN}, th::AppT{th::ListT{}, th::ConT{intN}}}); },
       .read = [](const th::Type& t) { EXPECT_FALSE(th::show(t).empty()); },
       .inner = [](const th::Type& t) { return &t.get_if<th::AppT>()->arg; },
       .watched = false});
}

// A handle type's moved-from case: fresh handles (each the only holder of its node) and the text
// of a moved-from one.
template <class H>
struct MovedFromCase {
  // Used as the scoped trace, so a failure names the handle type.
  const char* name;
  // Each call must give a new handle that compares equal to every other one it gives.
  std::function<H()> make;
  // What show prints for a moved-from handle, through both show and operator<<.
  std::string movedText;
  // A tree holding the handle given, when the type nests in itself.
  std::function<H(H)> wrap = {};
  // Further reads of a moved-from handle.
  std::function<void(const H&)> read = {};
};

// Handles left by a move construction and a move assignment answer queries, compare, show, copy,
// go into trees (also moved from again) and are assigned and used again.
template <class H>
void expectMovedFromValid(const MovedFromCase<H>& c) {
  SCOPED_TRACE(c.name);
  const H other = c.make();
  H byConstruction = c.make();
  // Leaves byConstruction in its moved-from state.
  const H taken = std::move(byConstruction);
  H byAssignment = c.make();
  H target = c.make();
  // Move assignment into a handle that already holds a node leaves byAssignment moved from.
  target = std::move(byAssignment);
  // The moved-to handles keep the contents intact.
  EXPECT_EQ(taken, other);
  EXPECT_EQ(target, other);
  for (H* moved : {&byConstruction, &byAssignment}) {
    const H& m = *moved;
    // The node holds one of the variant's alternatives, so the variant is not valueless.
    EXPECT_LT(m.node().index(), std::variant_size_v<typename H::Node>);
    // A moved-from handle shares no node with a live handle.
    EXPECT_NE(&m.node(), &other.node());
    EXPECT_EQ(th::show(m), c.movedText);
    std::ostringstream os;
    os << m;
    EXPECT_EQ(os.str(), c.movedText);
    EXPECT_EQ(m, m);
    EXPECT_FALSE(m == other);
    EXPECT_FALSE(other == m);
    const H copy = m;
    EXPECT_EQ(copy, m);
    if (c.read) c.read(m);
    if (c.wrap) {
      const H tree = c.wrap(m);
      // Wrapping a copy gives an equal tree, and wrapping a live handle gives a different one.
      EXPECT_EQ(tree, c.wrap(copy));
      EXPECT_FALSE(tree == c.wrap(other));
      EXPECT_NE(th::show(tree).find(c.movedText), std::string::npos) << th::show(tree);
      // Moving the moved-from handle again gives the same tree, and the show check below confirms
      // it stays in the same state.
      const H again = c.wrap(std::move(*moved));  // a moved-from handle moved from again
      EXPECT_EQ(again, tree);
    }
    EXPECT_EQ(th::show(m), c.movedText);
  }
  // Both ways of moving leave equal states.
  EXPECT_EQ(byConstruction, byAssignment);
  byConstruction = other;
  EXPECT_EQ(byConstruction, other);
  byAssignment = c.make();
  EXPECT_EQ(th::show(byAssignment), th::show(other));
  // byConstruction now holds other, so this moves a live value into byAssignment. The copy back
  // then restores it.
  byAssignment = std::move(byConstruction);
  byConstruction = byAssignment;
  EXPECT_EQ(byConstruction, other);
}

TEST(ThSyntax, MovedFromHandlesAreValid) {
  const Name intN = th::mkNameG_tc("ghc-prim", "GHC.Types", "Int");
  const Name pointN = th::mkNameG_tc("main", "Main", "Point");
  const th::BangType intField{th::Bang{}, th::Type(th::ConT{intN})};
  // A moved-from Type is the unit type: TupleT 0, pretty-printed as "()".
  expectMovedFromValid<th::Type>(
      {.name = "Type",
       .make = [&] { return th::Type(th::AppT{th::ListT{}, th::ConT{intN}}); },
       .movedText = "TupleT 0",
       .wrap = [](th::Type t) { return th::Type(th::AppT{th::ListT{}, std::move(t)}); },
       .read = [](const th::Type& t) {
         EXPECT_TRUE(t.is<th::TupleT>());
         EXPECT_EQ(th::pprint(t), "()");
         EXPECT_EQ(hs::data::showConstr(hs::toConstr(t)), "TupleT");
         // A generic map with the identity over a moved-from type gives the same unit type.
         EXPECT_EQ(th::show(hs::gmapT([](auto x) { return x; }, t)), "TupleT 0");
       }});
  expectMovedFromValid<Exp>(
      {.name = "Exp",
       .make = [] { return app(var(fromList_), lit(th::integerL(7))); },
       .movedText = "TupE []",
       .wrap = [](Exp e) { return app(con(leafCon), std::move(e)); }});
  // The unit constructor: the Con form of a moved-from handle, and part of a moved-from Dec.
  const std::string unitCon = "NormalC GHC.Tuple.() []";
  expectMovedFromValid<th::Con>(
      {.name = "Con",
       .make = [&] { return th::Con(th::NormalC{pointN, {intField, intField}}); },
       .movedText = unitCon,
       .wrap = [](th::Con c) { return th::Con(th::ForallC{{}, {}, std::move(c)}); }});
  const std::string unitDec = "DataD [] GHC.Tuple.() [] Nothing [" + unitCon + "] []";
  expectMovedFromValid<th::Dec>(
      {.name = "Dec",
       .make = [&] { return th::Dec(th::SigD{pointN, th::ConT{intN}}); },
       .movedText = unitDec,
       .wrap = [&](th::Dec d) { return th::Dec(th::ClassD{{}, pointN, {}, {}, {std::move(d)}}); }});
  // Info does not nest in itself, so no wrap is given and only the shared checks run.
  expectMovedFromValid<th::Info>(
      {.name = "Info",
       .make = [&] { return th::Info(th::PrimTyConI{intN, 0, true}); },
       .movedText = "TyConI (" + unitDec + ")"});
}

// The form of a handle that is going is the form itself, not a reference into the node that
// handle may have been the last to hold.
TEST(ThSyntax, FormsOfATemporaryOutliveIt) {
  const Name intN = th::mkNameG_tc("ghc-prim", "GHC.Types", "Int");
  // This reference is valid after the temporary dies only because node() of a temporary gives the
  // node itself, whose life the reference extends.
  const th::Type::Node& type = th::Type(th::AppT{th::ListT{}, th::ConT{intN}}).node();
  const Exp::Node& exp = app(var(fromList_), lit(th::integerL(7))).node();
  const th::Con::Node& con = th::Con(th::NormalC{leafCon, {}}).node();
  const th::Type kept(th::ConT{intN});
  // This copies the node out of a temporary handle that shares kept's node.
  const th::Type::Node shared = th::Type(kept).node();
  EXPECT_EQ(std::get<th::AppT>(type).arg, th::Type(th::ConT{intN}));
  EXPECT_EQ(std::get<th::AppE>(exp).arg, lit(th::integerL(7)));
  EXPECT_EQ(std::get<th::NormalC>(con).name, leafCon);
  EXPECT_EQ(std::get<th::ConT>(shared).name, intN);
}

TEST(ThNames, ConstructionAndText) {
  struct Case {
    std::string text;
    th::NameFlavour flavour;
    std::string occ;
  };
  // The qualifier is the run of leading capitalized segments before a dot, for example
  // "Foo.bar.baz" gives Foo and bar.baz. Text with no such prefix, or with nothing after the dot,
  // stays plain.
  const Case cases[] = {
      {"foo", th::NameS{}, "foo"},
      {"Data.Map.lookup", th::NameQ{"Data.Map"}, "lookup"},
      {"Prelude..", th::NameQ{"Prelude"}, "."},
      {".", th::NameS{}, "."},
      {"a.b", th::NameS{}, "a.b"},
      {"Foo.bar.baz", th::NameQ{"Foo"}, "bar.baz"},
      {"Foo.", th::NameS{}, "Foo."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(th::mkName(c.text), (Name{c.occ, c.flavour})) << c.text;
    // Showing the name gives back the text it was made from, in every case.
    EXPECT_EQ(th::showName(th::mkName(c.text)), c.text);
  }

  // mkNameG_v files the name in VarName with its package and module.
  EXPECT_EQ(fromList_, (Name{"fromList'", th::NameG{th::NameSpace::VarName, "vantrel-0.1.0",
                                                     "Vantrel.Map.Internal.Array"}}));
  EXPECT_EQ(th::nameBase(fromList_), "fromList'");
  EXPECT_EQ(th::trueName(), th::mkNameG_d("ghc-prim", "GHC.Types", "True"));

  using th::NameIs;
  // Operators are parenthesized when applied and left bare as infix. Alphanumeric names are
  // backquoted as infix, and "()" is not wrapped again.
  EXPECT_EQ(th::showName_(NameIs::Alone, strictApply), "GHC.Base.$!");
  EXPECT_EQ(th::showName_(NameIs::Applied, strictApply), "(GHC.Base.$!)");
  EXPECT_EQ(th::showName_(NameIs::Infix, strictApply), "GHC.Base.$!");
  EXPECT_EQ(th::showName_(NameIs::Applied, fromList_), "Vantrel.Map.Internal.Array.fromList'");
  EXPECT_EQ(th::showName_(NameIs::Infix, th::mkName("elem")), "`elem`");
  EXPECT_EQ(th::showName_(NameIs::Applied, th::mkName(".")), "(.)");
  EXPECT_EQ(th::showName_(NameIs::Applied, th::mkName("Prelude..")), "(Prelude..)");
  EXPECT_EQ(th::showName_(NameIs::Applied, th::mkName("()")), "()");
  // A fresh name is backquoted as infix with its unique suffix.
  EXPECT_EQ(th::showName_(NameIs::Infix, th::mkNameU("x", 3)), "`x_3`");
}

TEST(ThNames, EqualityAndOrder) {
  // Flavours decide first, in declared order, then the occurrence name.
  const Name ordered[] = {
      th::mkName("a"), th::mkName("z"), th::mkName("B.a"), th::mkNameU("a", 1), th::mkNameU("a", 2),
      Name{"a", th::NameL{1}}, th::mkNameG_v("base", "M", "z"), th::mkNameG_d("base", "M", "a"),
      th::mkNameG_d("base", "N", "a"), th::mkNameG_d("ghc-prim", "A", "a"),
      th::mkNameG_tc("base", "A", "a"),
  };
  // Checks every pair, so the list is strictly increasing and only a name equals itself. Among
  // global names, the space (value, data, type) comes before the package, and the package before
  // the module.
  for (std::size_t i = 0; i < std::size(ordered); ++i)
    for (std::size_t j = 0; j < std::size(ordered); ++j) {
      EXPECT_EQ(ordered[i] == ordered[j], i == j) << i << " " << j;
      EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << " " << j;
    }
  // The same occurrence with a different flavour gives a different name.
  EXPECT_NE(th::mkName("x"), th::mkNameU("x", 1));
}

// A context that records every step.
struct Recorder : th::Quote {
  std::vector<Exp> steps;
  // lift reports each node it builds here, children before their parent.
  void step(const Exp& e) override { steps.push_back(e); }
};

std::vector<std::string> kinds(const std::vector<Exp>& steps) {
  std::vector<std::string> out;
  for (const Exp& e : steps) {
    const std::string s = th::show(e);
    // The first word of the shown form is the node's constructor, for example "ConE".
    out.push_back(s.substr(0, s.find(' ')));
  }
  return out;
}

TEST(ThLift, BaseValues) {
  EXPECT_EQ(th::lift(std::int64_t{3}), lit(th::integerL(3)));
  // The narrow signed type is widened, and its negative value is parenthesized like other negative
  // literals.
  EXPECT_EQ(th::show(th::lift(std::int8_t{-5})), "LitE (IntegerL (-5))");
  EXPECT_EQ(th::show(th::lift(std::numeric_limits<std::uint64_t>::max())),
            "LitE (IntegerL 18446744073709551615)");
  EXPECT_EQ(th::lift(U'x'), lit(th::charL(U'x')));
  EXPECT_EQ(th::show(th::lift(std::string("hi\n"))), "LitE (StringL \"hi\\n\")");
  // Bool lifts to a constructor, not to a literal.
  EXPECT_EQ(th::lift(true), con(th::trueName()));
  EXPECT_EQ(th::show(th::lift(false)), "ConE GHC.Types.False");
  EXPECT_EQ(th::show(th::lift(hs::unit)), "ConE GHC.Tuple.()");
  EXPECT_EQ(th::show(th::lift(std::vector<std::int64_t>{1, 2})),
            "ListE [LitE (IntegerL 1),LitE (IntegerL 2)]");
  EXPECT_EQ(th::show(th::lift(std::vector<bool>{})), "ListE []");
  // std::optional lifts as Maybe: Nothing, or Just applied to the value.
  EXPECT_EQ(th::show(th::lift(std::optional<std::int64_t>{})), "ConE GHC.Maybe.Nothing");
  EXPECT_EQ(th::show(th::lift(std::optional<std::int64_t>{-1})),
            "AppE (ConE GHC.Maybe.Just) (LitE (IntegerL (-1)))");
  // A pair lifts to a tuple with every slot filled.
  EXPECT_EQ(th::show(th::lift(std::pair<std::int64_t, std::string>{1, "a"})),
            "TupE [Just (LitE (IntegerL 1)),Just (LitE (StringL \"a\"))]");

  const auto typed = th::liftTyped(std::optional<bool>{true});
  // liftTyped keeps the C++ type in TExp.
  static_assert(std::is_same_v<decltype(typed), const th::TExp<std::optional<bool>>>);
  // The expression inside the typed form is the one lift gives.
  EXPECT_EQ(typed.unType, th::lift(std::optional<bool>{true}));
}

TEST(ThLift, StepsRunInOrder) {
  Recorder q;
  const Exp e = th::lift(q, std::optional<std::vector<std::int64_t>>{{1, 2}});
  // The steps run in post-order: Just, then 1 and 2, then the list, then the application, so the
  // final step is the result.
  EXPECT_EQ(kinds(q.steps), (std::vector<std::string>{"ConE", "LitE", "LitE", "ListE", "AppE"}));
  ASSERT_FALSE(q.steps.empty());
  EXPECT_EQ(q.steps.back(), e);

  Recorder p;
  (void)th::lift(p, std::pair<bool, std::int64_t>{false, 7});
  // Tuple parts are lifted left to right before the TupE itself.
  EXPECT_EQ(kinds(p.steps), (std::vector<std::string>{"ConE", "LitE", "TupE"}));
  EXPECT_EQ(th::show(p.steps[0]), "ConE GHC.Types.False");
}

// A record lifted as `L k $! v`, with only liftTyped written: lift is its untyped expression.
struct Entry {
  std::int64_t key;
  std::string value;
};

}  // namespace

// Only liftTyped is written here, and the test below shows that lift falls back to its unType.
template <>
struct hs::Lift<Entry> {
  // Builds `L key $! value` step by step: the constructor, the key, their application, the
  // operator, the value, then the infix node. This is the step order the test expects.
  static th::TExp<Entry> liftTyped(th::Quote& q, const Entry& x) {
    Exp c = th::conE(q, leafCon);
    Exp k = th::lift(q, x.key);
    Exp left = th::appE(q, std::move(c), std::move(k));
    Exp op = th::varE(q, strictApply);
    Exp v = th::lift(q, x.value);
    return {th::infixApp(q, std::move(left), std::move(op), std::move(v))};
  }
};

namespace {

TEST(ThLift, TypedAndUntypedDefaultToEachOther) {
  Recorder q;
  // No lift is defined for Entry, so this goes through liftTyped above.
  const Exp e = th::lift(q, Entry{1, "a"});
  EXPECT_EQ(th::show(e),
            "InfixE (Just (AppE (ConE Vantrel.Map.Internal.L) (LitE (IntegerL 1)))) "
            "(VarE GHC.Base.$!) (Just (LitE (StringL \"a\")))");
  EXPECT_EQ(kinds(q.steps),
            (std::vector<std::string>{"ConE", "LitE", "AppE", "VarE", "LitE", "InfixE"}));
  // liftTyped with no Quote gives the same expression.
  EXPECT_EQ(th::liftTyped(Entry{1, "a"}).unType, e);
  // lift of an integer written as a typed expression.
  EXPECT_EQ(th::liftTyped(std::int64_t{4}).unType, lit(th::integerL(4)));
}

TEST(ThQuote, NewNamesAreFresh) {
  // Two requests for the same base still give different names, because each takes its own unique.
  const Name a = th::defaultQuote().newName("x");
  const Name b = th::defaultQuote().newName("x");
  EXPECT_NE(a, b);
  EXPECT_EQ(th::nameBase(a), "x");
  EXPECT_TRUE(std::holds_alternative<th::NameU>(a.flavour));
  // A fresh name shows as its base, an underscore, and its unique.
  EXPECT_EQ(th::showName(a), "x_" + std::to_string(std::get<th::NameU>(a.flavour).unique));
}

}  // namespace
