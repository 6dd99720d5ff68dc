/*
 * Checks an in-memory environment that answers Q queries (reify, reifyType, reifyFixity, newName)
 * from declarations handed to it with declare or setInfo. Each query, including one that fails, is
 * appended to a log as its name and argument. Fresh names draw from a unique counter that starts
 * at the constructor's argument. failOn makes a chosen query on a chosen name fail with a given
 * message. recover catches only QFailure, and the declaration builders of the library run their Q
 * actions through the same environment.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hs/error.hpp"
#include "hs/th/lib.hpp"
#include "hs/th/q.hpp"
#include "hs/th/testenv.hpp"

namespace {

namespace th = hs::th;
using th::Name;
using th::Type;
using Strings = std::vector<std::string>;

const Name T = th::mkName("T");
const Name F = th::mkName("F");
const Name a = th::mkName("a");
// A global name in the type-constructor space, so it reifies or shows as GHC.Types.Int rather than
// as a plain name.
const Name intN = th::mkNameG_tc("ghc-prim", "GHC.Types", "Int");

Type var(const Name& n) { return th::VarT{n}; }
Type con(const Name& n) { return th::ConT{n}; }
Type app(Type f, Type x) { return th::AppT{std::move(f), std::move(x)}; }
// Builds `x -> y` as ArrowT applied to x and then to y, the curried shape the environment
// produces, so expected types compare node for node.
Type arrow(Type x, Type y) { return app(app(th::ArrowT{}, std::move(x)), std::move(y)); }

TEST(ThQ, RecoverCatchesOnlyReflectionFailuresAndKeepsTheirEffects) {
  th::TestEnv env;
  auto fallback = [](th::Q&) { return std::string("fallback"); };
  // A failure after a fresh name and a query: the handler runs, the counter and log stay.
  EXPECT_EQ(env.recover(fallback,
                        [](th::Q& q) -> std::string {
                          // This fresh name takes unique 1, and the reify after it fails because
                          // nothing named T has been declared yet, so the return below is never
                          // reached.
                          q.newName("x");
                          (void)q.reify(T);
                          return "unreachable";
                        }),
            "fallback");
  // Both queries of the failed action stay in the log, so recover rolls back none of the action's
  // effects.
  EXPECT_EQ(env.log(), (Strings{"newName x", "reify T"}));
  // The counter is not reset by the failure either: x took 1, so y gets 2.
  EXPECT_EQ(env.newName("y"), th::mkNameU("y", 2));
  // When the action succeeds, its result is returned and the handler is not called.
  EXPECT_EQ(env.recover(fallback, [](th::Q&) { return std::string("ran"); }), "ran");

  // Program errors and other exceptions pass through; the handler does not run.
  int handled = 0;
  // Counts its calls, so the test can show below that exceptions other than QFailure never reach a
  // handler.
  auto counting = [&](th::Q&) {
    ++handled;
    return 0;
  };
  // errorWithoutStackTrace throws hs::ProgramError, which recover lets through unchanged.
  EXPECT_THROW(env.recover(counting, [](th::Q&) -> int { hs::errorWithoutStackTrace("bug"); }),
               hs::ProgramError);
  EXPECT_THROW(env.recover(counting, [](th::Q&) -> int { throw std::runtime_error("io"); }),
               std::runtime_error);
  // Zero after both throws: neither exception reached the handler.
  EXPECT_EQ(handled, 0);
  // A failing handler fails the whole recover; nested recovers catch the inner failure only.
  try {
    // The action fails with "inner", then the handler fails too, and the handler's QFailure is the
    // one that leaves recover.
    env.recover([](th::Q& q) -> int { q.fail("handler failed"); },
                [](th::Q& q) -> int { q.fail("inner"); });
    // Reached only if recover returned normally.
    FAIL();
  } catch (const th::QFailure& e) {
    EXPECT_EQ(e.message(), "handler failed");
  }
  // The inner q.recover catches "deep" and yields 7, and the action adds 1. The outer result of 8
  // shows that the outer handler, which would give 0, did not run.
  EXPECT_EQ(env.recover(counting,
                        [&](th::Q& q) {
                          return q.recover([](th::Q&) { return 7; },
                                           [](th::Q& q2) -> int { q2.fail("deep"); }) +
                                 1;
                        }),
            8);
}

TEST(ThTestEnv, DeclarationsAreReportedAsTheCompilerWould) {
  th::TestEnv env;
  // The default Bang, shared by every field below, since strictness plays no part in what is
  // reified.
  const th::Bang bang{};
  // data T (a :: *) = MkT { field :: a } | forall b. Show b => Ex b Int
  const th::Dec dataT = th::DataD{
      {},
      T,
      {th::KindedTV{a, hs::unit, Type(th::StarT{})}},
      std::nullopt,
      {th::RecC{th::mkName("MkT"), {{th::mkName("field"), bang, var(a)}}},
       th::ForallC{
           {th::PlainTV{th::mkName("b"), th::SpecifiedSpec}},
           {app(con(th::mkName("Show")), var(th::mkName("b")))},
           th::NormalC{th::mkName("Ex"), {{bang, var(th::mkName("b"))}, {bang, con(intN)}}}}},
      {}};
  env.declare(dataT);
  // A type constructor reifies to TyConI holding the declaration exactly as it was declared.
  EXPECT_EQ(env.reify(T), th::Info(th::TyConI{dataT}));
  // The kind is built from the single binder `a :: *`, giving `* -> *`. Types are compared through
  // show here.
  EXPECT_EQ(th::show(env.reifyType(T)), th::show(arrow(th::StarT{}, th::StarT{})));
  // `T a`, the result type of every constructor of T.
  const Type tA = app(con(T), var(a));
  // The binder's unit flag becomes SpecifiedSpec in the constructor's forall, the field becomes an
  // argument, and the parent is T.
  EXPECT_EQ(env.reify(th::mkName("MkT")),
            th::Info(th::DataConI{
                th::mkName("MkT"),
                th::ForallT{
                    {th::KindedTV{a, th::SpecifiedSpec, Type(th::StarT{})}}, {}, arrow(var(a), tA)},
                T}));
  // The data type's binder comes first, then the constructor's own b, then its context `Show b`,
  // then the fields curried in order: b -> Int -> T a.
  EXPECT_EQ(th::show(env.reifyType(th::mkName("Ex"))),
            th::show(Type(th::ForallT{{th::KindedTV{a, th::SpecifiedSpec, Type(th::StarT{})},
                                       th::PlainTV{th::mkName("b"), th::SpecifiedSpec}},
                                      {app(con(th::mkName("Show")), var(th::mkName("b")))},
                                      arrow(var(th::mkName("b")), arrow(con(intN), tA))})));
  // A record field reifies as a selector variable, forall a. T a -> a.
  const th::Info field = env.reify(th::mkName("field"));
  ASSERT_TRUE(field.is<th::VarI>());
  EXPECT_EQ(th::show(field.get_if<th::VarI>()->type),
            th::show(Type(th::ForallT{
                {th::KindedTV{a, th::SpecifiedSpec, Type(th::StarT{})}}, {}, arrow(tA, var(a))})));

  // A data family collects its instances, declared before or after it; constructors of an
  // instance have the family as parent.
  const th::Dec inst1 = th::DataInstD{
      {}, std::nullopt, app(con(F), con(intN)), std::nullopt, {th::NormalC{th::mkName("FInt"), {}}},
      {}};
  const th::Dec family =
      th::DataFamilyD{F, {th::KindedTV{a, hs::unit, Type(th::StarT{})}}, std::nullopt};
  const th::Dec inst2 = th::DataInstD{{},
                                      std::nullopt,
                                      app(con(F), var(a)),
                                      std::nullopt,
                                      {th::GadtC{{th::mkName("FA")}, {}, app(con(F), var(a))}},
                                      {}};
  // The first instance is declared before its family and is still collected under it.
  env.declare(inst1);
  env.declare(family);
  env.declare(inst2);
  // The instances are listed in the order they were declared.
  EXPECT_EQ(env.reify(F), th::Info(th::FamilyI{family, {inst1, inst2}}));
  // A GADT constructor takes its result type `F a` as written. a has no kind given, so it is
  // quantified as a PlainTV, and its parent is the family rather than a data type.
  EXPECT_EQ(env.reify(th::mkName("FA")),
            th::Info(th::DataConI{
                th::mkName("FA"),
                th::ForallT{{th::PlainTV{a, th::SpecifiedSpec}}, {}, app(con(F), var(a))}, F}));
  // A kind variable of the binders is quantified; a plain binder leaves the kind unknown.
  const Name k = th::mkName("k");
  // Binder `a :: k` with k free: reifyType quantifies k, giving forall k. k -> *.
  env.declare(
      th::DataD{{}, th::mkName("P"), {th::KindedTV{a, hs::unit, var(k)}}, std::nullopt, {}, {}});
  EXPECT_EQ(env.reifyType(th::mkName("P")),
            Type(th::ForallT{{th::PlainTV{k, th::SpecifiedSpec}}, {}, arrow(var(k), th::StarT{})}));
  // A binder with no kind leaves nothing to infer the kind from, so reifyType of U fails with
  // QFailure.
  env.declare(th::DataD{{}, th::mkName("U"), {th::PlainTV{a, hs::unit}}, std::nullopt, {}, {}});
  EXPECT_THROW((void)env.reifyType(th::mkName("U")), th::QFailure);
}

TEST(ThTestEnv, TypesConstructorsAndValuesHaveTheirOwnNameSpaces) {
  th::TestEnv env;
  // newtype Identity a = Identity { runIdentity :: a }, one plain name for type and constructor
  const Name identity = th::mkName("Identity");
  const Name run = th::mkName("runIdentity");
  const th::Dec dec = th::NewtypeD{{},
                                   identity,
                                   {th::PlainTV{a, hs::unit}},
                                   std::nullopt,
                                   th::RecC{identity, {{run, th::Bang{}, var(a)}}},
                                   {}};
  env.declare(dec);
  const Type idA = app(con(identity), var(a));
  // The constructor's type, forall a. a -> Identity a, with Identity as its parent.
  const th::Info conInfo = th::DataConI{
      identity, th::ForallT{{th::PlainTV{a, th::SpecifiedSpec}}, {}, arrow(var(a), idA)}, identity};
  const th::Info runInfo = th::VarI{
      run, th::ForallT{{th::PlainTV{a, th::SpecifiedSpec}}, {}, arrow(idA, var(a))}, std::nullopt};

  // A plain name is a type first; a global name answers within its own space, for what this
  // module (main:Main) declared under the plain name.
  struct Case {
    Name name;
    // Empty when the lookup must fail with QFailure.
    std::optional<th::Info> info;  // none: not in scope
  };
  // The plain name resolves to the type. Global names of main:Main find the type, constructor or
  // selector only in their own space, and a wrong space or another module is not in scope.
  const Case cases[] = {
      {identity, th::Info(th::TyConI{dec})},
      {run, runInfo},
      {th::mkNameG_tc("main", "Main", "Identity"), th::Info(th::TyConI{dec})},
      {th::mkNameG_d("main", "Main", "Identity"), conInfo},
      {th::mkNameG_v("main", "Main", "runIdentity"), runInfo},
      {th::mkNameG_v("main", "Main", "Identity"), std::nullopt},
      {th::mkNameG_tc("main", "Main", "runIdentity"), std::nullopt},
      {th::mkNameG_d("base", "Data.Functor.Identity", "Identity"), std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.info) {
      EXPECT_EQ(env.reify(c.name), *c.info) << th::showName(c.name);
      // No fixity was declared for any name, so every name that is found reports none.
      EXPECT_EQ(env.reifyFixity(c.name), std::nullopt) << th::showName(c.name);
    } else {
      // The shown name is attached so a failing case can be identified.
      EXPECT_THROW((void)env.reify(c.name), th::QFailure) << th::showName(c.name);
    }
  }
  // reifyType answers for what the name resolves to: the type, whose kind is unknown here (a
  // plain binder), not its constructor.
  EXPECT_THROW((void)env.reifyType(identity), th::QFailure);
  // With the data-constructor space named, reifyType answers with the constructor's type.
  EXPECT_EQ(env.reifyType(th::mkNameG_d("main", "Main", "Identity")),
            conInfo.get_if<th::DataConI>()->type);

  // Information set by hand is filed by its form: a constructor's leaves the type alone.
  const th::Info other = th::DataConI{identity, con(intN), identity};
  // A DataConI filed under the plain name goes into the constructor space, so the type entry is
  // left alone.
  env.setInfo(identity, other);
  EXPECT_EQ(env.reify(identity), th::Info(th::TyConI{dec}));
  EXPECT_EQ(env.reify(th::mkNameG_d("main", "Main", "Identity")), other);

  // Names declared global are told apart by their space too.
  const Name pointT = th::mkNameG_tc("geo", "Geo", "Point");
  const Name pointD = th::mkNameG_d("geo", "Geo", "Point");
  // Names declared in global form are stored under their own spaces, with no plain name involved.
  const th::Dec point = th::DataD{{}, pointT, {}, std::nullopt, {th::NormalC{pointD, {}}}, {}};
  env.declare(point);
  EXPECT_EQ(env.reify(pointT), th::Info(th::TyConI{point}));
  // With no fields, the constructor's type is just Point, and its parent is the type's global
  // name.
  EXPECT_EQ(env.reify(pointD), th::Info(th::DataConI{pointD, con(pointT), pointT}));
}

TEST(ThTestEnv, QueriesLogTheirOrderAndFailAsConfigured) {
  // Uniques start at 10, which is why x below becomes x_10.
  th::TestEnv env(10);
  // A synonym makes T a known name with no fixity declaration.
  env.declare(th::TySynD{T, {}, con(intN)});
  const Name plus = th::mkName("+");
  env.setFixity(plus, th::Fixity{6, th::FixityDirection::InfixL});
  // Injected failures are matched by query kind and name, and carry the given message.
  env.failOn(th::TestEnv::Query::ReifyFixity, th::mkName("bad"), "injected");
  // The plain name that newName("z") asks for, so that call is the one made to fail.
  env.failOn(th::TestEnv::Query::NewName, Name{"z", th::NameS{}}, "no fresh z");

  EXPECT_EQ(env.reifyFixity(plus), (th::Fixity{6, th::FixityDirection::InfixL}));
  EXPECT_EQ(env.reifyFixity(T), std::nullopt);  // known, no fixity declaration
  // An undeclared name fails rather than reporting no fixity.
  EXPECT_THROW((void)env.reifyFixity(th::mkName("unknown")), th::QFailure);
  try {
    (void)env.reifyFixity(th::mkName("bad"));
    FAIL();
  } catch (const th::QFailure& e) {
    EXPECT_EQ(e.message(), "injected");
  }
  // The first fresh name uses the starting unique, 10.
  EXPECT_EQ(env.newName("x"), th::mkNameU("x", 10));
  EXPECT_THROW(env.newName("z"), th::QFailure);
  try {
    (void)env.reify(th::mkName("M.missing"));
    FAIL();
  } catch (const th::QFailure& e) {
    // The failure message is the shown name followed by "is not in scope at a reify".
    EXPECT_EQ(e.message(), "M.missing is not in scope at a reify");
  }
  // The environment gives no kind for a type synonym, so this query fails.
  EXPECT_THROW((void)env.reifyType(T), th::QFailure);
  // Every query is logged in call order, failed ones included, as the query name and the shown
  // name.
  EXPECT_EQ(env.log(),
            (Strings{"reifyFixity +", "reifyFixity T", "reifyFixity unknown", "reifyFixity bad",
                     "newName x", "newName z", "reify M.missing", "reifyType T"}));
  // A failed fresh name still used up no unique; the next one follows on.
  EXPECT_EQ(env.nextUnique(), 11u);
}

TEST(ThLib, DeclarationBuildersRunTheirActionsInArgumentOrder) {
  th::TestEnv env;
  Strings ran;
  // Each predicate action records its tag when it runs, so the order of runs can be checked.
  auto pred = [&](const char* tag) -> th::PredQ {
    return [&ran, tag](th::Q&) {
      ran.push_back(tag);
      return Type(th::ConT{th::mkName(tag)});
    };
  };
  auto conQ = [&](const char* tag) -> th::ConQ {
    return [&ran, tag](th::Q&) {
      ran.push_back(tag);
      return th::Con(th::NormalC{th::mkName(tag), {}});
    };
  };
  // dataD runs the context actions first, then the constructor actions, then the deriving actions,
  // each group left to right.
  const th::Dec d = th::dataD(env,
                              [&](th::Q& q) {
                                return th::cxt(q, {pred("c1"), pred("c2")});
                              },
                              T, {}, std::nullopt, {conQ("K1"), conQ("K2")}, {[&](th::Q& q) {
                                return th::derivClause(q, std::nullopt, {pred("Show"), pred("Eq")});
                              }});
  EXPECT_EQ(ran, (Strings{"c1", "c2", "K1", "K2", "Show", "Eq"}));
  EXPECT_EQ(th::show(d),
            "DataD [ConT c1,ConT c2] T [] Nothing [NormalC K1 [],NormalC K2 []] "
            "[DerivClause Nothing [ConT Show,ConT Eq]]");

  // A failing constructor action stops the builder before the deriving clauses.
  ran.clear();
  // The context is pure and records nothing, the constructor action fails, and the deriving action
  // never runs.
  EXPECT_THROW((void)th::newtypeD(env, th::pureQ(th::Cxt{}), T, {}, std::nullopt,
                            [](th::Q& q) -> th::Con { q.fail("no constructor"); }, {[&](th::Q& q) {
                              return th::derivClause(q, std::nullopt, {pred("Show")});
                            }}),
               th::QFailure);
  // Empty: the failure stopped the builder before any deriving predicate ran.
  EXPECT_TRUE(ran.empty());
}

}  // namespace
