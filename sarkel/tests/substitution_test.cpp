/*
 * Tests the sarkel type-substitution code: the order of free variables, substitution that avoids
 * capture in types, binder telescopes and constructor descriptions, combining substitutions, fresh
 * renaming, collecting kind signatures, well-scoped ordering of free variables, and
 * quantification. Reference versions that follow the recursive definitions directly (substModel
 * with bindersModel, and scopedSortModel) are fed by seeded random generators and compared with
 * the library results round by round. Other tests cap the bytes allocated with AllocationScope,
 * make allocations fail in turn, walk very deep types on a small stack, and check that untouched
 * subtrees come back as the same objects. The last test checks PersistentMap assignment with a
 * value type that holds maps of its own kind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../src/persistent_map.hpp"
#include "helpers.hpp"
#include "hs/error.hpp"
#include "hs/th/testenv.hpp"
#include "testing/alloc.hpp"
#include "testing/handles.hpp"
#include "sarkel/datatype.hpp"
#include "sarkel/datatype/tyvarbndr.hpp"

// A client type with the substitution capability, and namesakes of the library's functions that
// argument-dependent lookup would find for it.
namespace user {
// Wraps a single type so the library's generic overloads can be tried on a type they do not know.
struct Box {
  hs::th::Type type;
  friend bool operator==(const Box&, const Box&) = default;
};
// Returns a star type whatever it is given, so any test result that shows a real substitution
// proves this namesake was not the one chosen.
inline Box applySubstitution(const sarkel::Substitution&, const Box&) {
  return Box{hs::th::StarT{}};
}
// Always returns an empty list, so non-empty free variables for a Box can only come from the
// specialization below.
inline std::vector<hs::th::Name> freeVariables(const Box&) { return {}; }
}  // namespace user

// Gives Box the substitution capability by delegating both operations to the library's versions on
// the wrapped type.
template <>
struct sarkel::TypeSubstitution<user::Box> {
  static user::Box applySubstitution(const sarkel::Substitution& s, const user::Box& b) {
    return user::Box{sarkel::applySubstitution(s, b.type)};
  }
  static std::vector<hs::th::Name> freeVariables(const user::Box& b) {
    return sarkel::freeVariables(b.type);
  }
};

namespace {

using namespace sarkel_test;
namespace si = sarkel::internal;
using sarkel::Substitution;
using Strings = std::vector<std::string>;

TEST(FreeVariables, FirstOccurrenceOrderUnderBinders) {
  const Type showC = app(con("Show"), v("c"));
  struct Case {
    const char* what;
    Type type;
    std::vector<Name> want;
  };
  // Each expected list holds names in the order they are first met, and drops every name bound by
  // an enclosing quantifier.
  const Case cases[] = {
      {"forall (a :: k). a b", forall({specified("a", v("k"))}, {}, app(v("a"), v("b"))),
       names({"k", "b"})},
      // Binder kinds first, then the context, then the body, inner quantifiers alike.
      {"nested quantifiers",
       forall({specified("a", v("k1"))}, {showC},
              forall({specified("b", v("k2"))}, {}, app(v("b"), v("a"), v("d")))),
       names({"k1", "c", "k2", "d"})},
      // A binder kind mentioning a binder of the same telescope does not make it free.
      {"telescope", forall({specified("a", v("k")), specified("k", star())}, {}, v("a")), names({})},
      {"visible quantifier", th::ForallVisT{{unit("k")}, arrow(v("k"), v("j"))}, names({"j"})},
      {"repeats", app(v("a"), app(v("b"), v("a"))), names({"a", "b"})},
      {"kind signature and application", th::AppKindT{sig(v("a"), v("k")), v("j")},
       names({"a", "k", "j"})},
      // Operator names are never variables.
      {"operators", th::UInfixT{v("x"), n("y"), th::InfixT{v("z"), n("x"), v("w")}},
       names({"x", "z", "w"})},
      {"brackets", th::ParensT{th::ImplicitParamT{"p", v("q")}}, names({"q"})},
      {"shadowing inside", app(forall({specified("a")}, {}, v("a")), v("a")), names({"a"})},
      {"constants", app(con("Maybe"), th::LitT{th::NumTyLit(3)}), names({})},
  };
  // The case label is streamed into the failure message so a failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(sarkel::freeVariables(c.type), c.want) << c.what;

  // The vector overload also keeps first-occurrence order across elements: b from the first
  // element comes before a, and the second b is dropped.
  EXPECT_EQ(sarkel::freeVariables(std::vector<Type>{v("b"), app(v("a"), v("b")), v("c")}),
            names({"b", "a", "c"}));
}

TEST(FreeVariables, OfConstructorDescriptions) {
  // The fields are, in order: name, constructor variables (a of kind k, and e), context, field
  // types, strictness annotations and constructor variant.
  const sarkel::ConstructorInfo info{n("Mk"),
                                     {unit("a", v("k")), unit("e")},
                                     {app(con("Show"), v("b")), app(con("Eq"), v("e"))},
                                     {v("a"), app(v("c"), v("k"))},
                                     {sarkel::notStrictAnnot, sarkel::notStrictAnnot},
                                     sarkel::NormalConstructor{}};
  // a and e are bound by the constructor variables and drop out, but the kind k of a stays free; b
  // comes from the context and c from a field.
  EXPECT_EQ(sarkel::freeVariables(info), names({"k", "b", "c"}));
  // Names repeated across the two equal descriptions appear once.
  EXPECT_EQ(sarkel::freeVariables(std::vector<sarkel::ConstructorInfo>{info, info}),
            names({"k", "b", "c"}));
}

TEST(Substitution, CaptureShadowingAndOperators) {
  struct Case {
    const char* what;
    Substitution s;
    Type in;
    Type want;
  };
  // Fresh names are made by prefixing f to the binder's name until the result is no longer in the
  // range of the substitution, so b becomes fb, or ffb when fb is already in the range.
  const Case cases[] = {
      {"capture renames the binder",
       {{n("a"), v("b")}},
       forall({specified("b")}, {}, arrow(v("a"), v("b"))),
       forall({specified("fb")}, {}, arrow(v("b"), v("fb")))},
      {"the new name is checked again",
       {{n("a"), v("b")}, {n("c"), v("fb")}},
       forall({specified("b")}, {}, arrow(v("a"), v("b"))),
       forall({specified("ffb")}, {}, arrow(v("b"), v("ffb")))},
      // The check looks at the substituted types only: a free fb of the body is captured.
      {"only the substitution's types are checked",
       {{n("a"), v("b")}},
       forall({specified("b")}, {}, arrow(v("a"), arrow(v("b"), v("fb")))),
       forall({specified("fb")}, {}, arrow(v("b"), arrow(v("fb"), v("fb"))))},
      // A binder with an entry keeps its name, even where the other entries mention it.
      {"a shadowing binder is not checked",
       {{n("a"), v("x")}, {n("x"), con("Int")}},
       forall({specified("x")}, {}, arrow(v("a"), v("x"))),
       forall({specified("x")}, {}, arrow(v("x"), v("x")))},
      {"a binder shadows its entry",
       {{n("a"), con("Int")}, {n("c"), con("Bool")}},
       forall({specified("a")}, {app(con("Eq"), v("c"))}, arrow(v("a"), v("c"))),
       forall({specified("a")}, {app(con("Eq"), con("Bool"))}, arrow(v("a"), con("Bool")))},
      // Each binder kind takes the substitution the binders before it leave.
      {"binder kinds",
       {{n("k"), star()}, {n("a"), con("Int")}},
       forall({specified("a", v("k")), specified("b", v("a"))}, {}, v("b")),
       forall({specified("a", star()), specified("b", v("a"))}, {}, v("b"))},
      {"visible quantifier",
       {{n("a"), v("k")}},
       th::ForallVisT{{unit("k")}, arrow(v("k"), v("a"))},
       th::ForallVisT{{unit("fk")}, arrow(v("fk"), v("k"))}},
      {"operators stay",
       {{n("op"), con("Int")}, {n("x"), con("Int")}},
       th::UInfixT{v("x"), n("op"), th::PromotedInfixT{v("op"), n("op"), v("y")}},
       th::UInfixT{con("Int"), n("op"), th::PromotedInfixT{con("Int"), n("op"), v("y")}}},
      {"inside brackets",
       {{n("x"), con("Int")}},
       th::ParensT{th::ImplicitParamT{"x", sig(v("x"), v("x"))}},
       th::ParensT{th::ImplicitParamT{"x", sig(con("Int"), con("Int"))}}},
  };
  // Each result is checked against its expected type, with the printed result added to the failure
  // message.
  for (const Case& c : cases) {
    const Type got = sarkel::applySubstitution(c.s, c.in);
    EXPECT_EQ(got, c.want) << c.what << ": " << th::show(got);
  }
}

// Checks that parts the substitution does not change are returned as the very same objects, not as
// equal copies.
TEST(Substitution, UntouchedPartsAreTheInputObjects) {
  const Type leaf = con("Int");
  const Type untouched = app(con("Maybe"), v("b"));
  const Type t = app(untouched, v("a"));
  const Substitution s{{n("a"), leaf}};
  // An empty substitution returns the whole input object.
  EXPECT_TRUE(th::sameObject(sarkel::applySubstitution({}, t), t));
  EXPECT_TRUE(th::sameObject(sarkel::applySubstitution(s, untouched), untouched));
  const Type varB = v("b");
  EXPECT_TRUE(th::sameObject(sarkel::applySubstitution(s, varB), varB));
  const Type got = sarkel::applySubstitution(s, t);
  // Only the spine above the replaced variable is rebuilt: the function part is the original
  // subtree and the argument is the object stored in the substitution.
  EXPECT_TRUE(th::sameObject(got.get_if<th::AppT>()->fun, untouched));
  EXPECT_TRUE(th::sameObject(got.get_if<th::AppT>()->arg, leaf));
  const Type quantified = forall({specified("a", v("k"))}, {}, v("a"));
  // The binder a shadows the only entry and k has none, so nothing changes and the quantifier
  // itself comes back.
  EXPECT_TRUE(th::sameObject(sarkel::applySubstitution(s, quantified), quantified));
}

TEST(Substitution, ConstructorVariablesShadowAndAreNeverRenamed) {
  const sarkel::ConstructorInfo info{
      n("Mk"),
      {unit("a", v("k")), unit("b")},
      {app(con("Show"), v("a"))},
      {v("a"), v("c"), v("b")},
      {sarkel::notStrictAnnot, sarkel::isStrictAnnot, sarkel::notStrictAnnot},
      sarkel::RecordConstructor{{n("x"), n("y"), n("z")}}};
  // c's entry mentions b, a binder of the constructor: it is captured, not renamed.
  const Substitution s{{n("a"), con("Int")}, {n("k"), star()}, {n("c"), v("b")}};
  // Only the variables' kinds and the fields change; the name, context, strictness and record
  // field names stay as they were.
  sarkel::ConstructorInfo want = info;
  want.constructorVars = {unit("a", star()), unit("b")};
  // a stays because the constructor binds it, c becomes b, and the original b field is untouched.
  want.constructorFields = {v("a"), v("b"), v("b")};
  EXPECT_EQ(sarkel::applySubstitution(s, info), want);
  // The vector overload maps each description in the same way.
  EXPECT_EQ(sarkel::applySubstitution(s, std::vector<sarkel::ConstructorInfo>{info}),
            std::vector<sarkel::ConstructorInfo>{want});
}

TEST(Substitution, BindersThreadTheSubstitution) {
  // b would capture and is renamed, which a's kind sees; a shadows its entry, deleted after it.
  const auto [after, binders] =
      si::substituteBinders(Substitution{{n("a"), v("b")}, {n("c"), v("k")}},
                            std::vector<th::TyVarBndrUnit>{unit("b", v("c")), unit("a", v("b"))});
  // Trace: b is not an entry but the range {b, k} holds it, so b becomes fb with kind c mapped to
  // k, and b to fb is added; a is an entry, so its kind b reads fb, and then a is removed.
  EXPECT_EQ(after, (Substitution{{n("b"), v("fb")}, {n("c"), v("k")}}));
  EXPECT_EQ(binders, (std::vector<th::TyVarBndrUnit>{unit("fb", v("k")), unit("a", v("fb"))}));
}

// Substitution under binders as the recursive definition reads, with a map per binder.
Type substModel(const Substitution& s, const Type& t);

// Walks the binders left to right, threading one map through them, and returns the map left for
// the context and body along with the new binders.
template <class Flag>
std::pair<Substitution, std::vector<th::TyVarBndr<Flag>>> bindersModel(
    Substitution s, const std::vector<th::TyVarBndr<Flag>>& bs) {
  std::vector<th::TyVarBndr<Flag>> out;
  // Captures s by reference, so each kind is substituted with the map as it stands before this
  // binder's own change.
  const auto kinded = [&](const th::TyVarBndr<Flag>& b, const Name& name) {
    if (const th::Kind* k = b.kind())
      out.push_back(th::KindedTV<Flag>{name, b.flag(), substModel(s, *k)});
    else
      out.push_back(th::PlainTV<Flag>{name, b.flag()});
  };
  for (const auto& b : bs) {
    const Name name = b.name();
    // A binder that has an entry keeps its name even if it would capture; its entry is removed so
    // that later binders and the body see it as bound.
    if (s.count(name) != 0) {
      kinded(b, name);
      s.erase(name);
      continue;
    }
    // Rebuilds the set of free variables in every substituted type for each binder, because
    // earlier renamings add entries to the map.
    std::set<Name> range;
    for (const auto& [from, to] : s)
      for (const Name& m : sarkel::freeVariables(to)) range.insert(m);
    if (range.count(name) == 0) {
      kinded(b, name);
      continue;
    }
    // Only the range is checked, so the fresh name can still clash with a free variable of the
    // body.
    Name fresh = th::mkName("f" + th::nameBase(name));
    while (range.count(fresh) != 0) fresh = th::mkName("f" + th::nameBase(fresh));
    kinded(b, fresh);
    // Maps the old name to the fresh variable so later kinds and the body follow the renaming; the
    // name had no entry, so this inserts a new one.
    s.insert_or_assign(name, th::VarT{fresh});
  }
  return {std::move(s), std::move(out)};
}

// Handles only variables, applications, signatures and both quantifier forms; every other form is
// returned unchanged, and RandomTypes makes no other forms.
Type substModel(const Substitution& s, const Type& t) {
  if (const auto* x = t.get_if<th::VarT>()) {
    const auto it = s.find(x->name);
    return it != s.end() ? it->second : t;
  }
  if (const auto* x = t.get_if<th::AppT>()) return app(substModel(s, x->fun), substModel(s, x->arg));
  if (const auto* x = t.get_if<th::SigT>()) return sig(substModel(s, x->type), substModel(s, x->kind));
  if (const auto* x = t.get_if<th::ForallT>()) {
    // Context and body both use the map left after all the binders have been processed.
    auto [inner, bs] = bindersModel(s, x->binders);
    th::Cxt context;
    for (const Type& p : x->context) context.push_back(substModel(inner, p));
    return forall(std::move(bs), std::move(context), substModel(inner, x->body));
  }
  if (const auto* x = t.get_if<th::ForallVisT>()) {
    auto [inner, bs] = bindersModel(s, x->binders);
    return th::ForallVisT{std::move(bs), substModel(inner, x->body)};
  }
  return t;
}

// Types over a few names, with quantifiers wide and narrow whose binders shadow entries, capture
// the substitution's variables (f-names included) and repeat one another.
struct RandomTypes {
  // Fixed seed, so every run generates the same sequence and a failing round can be reproduced.
  std::mt19937 rng{22};
  int pick(int below) { return static_cast<int>(rng() % static_cast<unsigned>(below)); }
  Name name() {
    // The pool holds names starting with f, so fresh names collide with variables already in use
    // and renaming has to loop; pick(8) matches the pool's eight entries.
    static const char* const pool[] = {"a", "b", "c", "k", "fb", "fc", "ffb", "x"};
    return n(pool[pick(8)]);
  }
  th::TyVarBndrSpec binder(int depth) {
    if (pick(2) == 0) return th::PlainTV<th::Specificity>{name(), th::SpecifiedSpec};
    // The kind is one level shallower than the quantifier that holds the binder.
    return th::KindedTV<th::Specificity>{name(), th::SpecifiedSpec, type(depth - 1)};
  }
  Type type(int depth) {
    // At depth zero or below, only a variable or a constant can be chosen, which ends the
    // recursion.
    switch (depth <= 0 ? pick(2) : pick(7)) {
      case 0:
        return th::VarT{name()};
      case 1:
        return con("T");
      case 2:
      case 3:
        return app(type(depth - 1), type(depth - 1));
      case 4:
        return sig(type(depth - 1), type(depth - 1));
      case 5: {
        std::vector<th::TyVarBndrSpec> bs;
        // Half of the quantifiers are narrow, with 1 to 3 binders, and the rest are wide, with 10
        // to 49 binders, so that duplicate binders and long telescopes both occur.
        for (int i = pick(2) == 0 ? 1 + pick(3) : 10 + pick(40); i > 0; --i) bs.push_back(binder(depth));
        th::Cxt context;
        if (pick(2) == 0) context.push_back(type(depth - 1));
        return forall(std::move(bs), std::move(context), type(depth - 1));
      }
      default: {
        std::vector<th::TyVarBndrUnit> bs;
        for (int i = 1 + pick(3); i > 0; --i) bs.push_back(th::PlainTV<hs::Unit>{name(), hs::unit});
        return th::ForallVisT{std::move(bs), type(depth - 1)};
      }
    }
  }
  Substitution substitution() {
    Substitution s;
    // Makes 0 to 4 draws; a repeated name overwrites its earlier entry, so the map may end up with
    // fewer entries.
    for (int i = pick(5); i > 0; --i) s.insert_or_assign(name(), type(1));
    return s;
  }
};

TEST(Substitution, AgreesWithAMapPerBinder) {
  RandomTypes gen;
  for (int round = 0; round < 400; ++round) {
    const Substitution s = gen.substitution();
    const Type t = gen.type(4);
    // The type is printed on failure so the counterexample can be seen.
    ASSERT_EQ(sarkel::applySubstitution(s, t), substModel(s, t)) << th::show(t);
    std::vector<th::TyVarBndrSpec> bs;
    // A separate telescope of up to 29 binders checks the threaded map and the binder list
    // directly.
    for (int i = gen.pick(30); i > 0; --i) bs.push_back(gen.binder(2));
    ASSERT_EQ(si::substituteBinders(s, bs), bindersModel(s, bs)) << round;
  }
}

// Each binder's substitution shares what it keeps of the one before it: a quantifier of 2000
// binders that all shadow an entry, or all capture, took 80 and 480 MiB with a map per binder.
TEST(Substitution, WideQuantifiersStayLinear) {
  constexpr int kBinders = 2000;
  std::vector<th::TyVarBndrSpec> bs;
  Type body = con("T");
  Type captured = con("R");
  Substitution shadowed;
  // Every binder bi has kind k and appears in the body, has an entry in shadowed, and is mentioned
  // by captured.
  for (int i = 0; i < kBinders; ++i) {
    const std::string b = "b" + std::to_string(i);
    bs.push_back(specified(b, v("k")));
    body = app(body, v(b));
    captured = app(captured, v(b));
    shadowed.emplace(n(b), con("Int"));
  }
  shadowed.emplace(n("k"), star());
  const Type t = forall(bs, {}, app(body, v("z")));
  // z is replaced by a type that mentions every bi, so every one of the 2000 binders has to be
  // renamed, to fbi.
  Substitution capturing{{n("z"), captured}, {n("k"), star()}};
  for (const Substitution* s : {&shadowed, &capturing}) {
    testing_support::AllocationScope scope;
    const Type got = sarkel::applySubstitution(*s, t);
    // Caps the bytes allocated during the call at 8192 per binder, so the cost must grow roughly
    // in proportion to the number of binders.
    EXPECT_LT(scope.bytes(), std::int64_t{8192} * kBinders);
    fprintf(stderr, "BYTES %lld\n", (long long)scope.bytes());
    const auto& f = *got.get_if<th::ForallT>();
    // Under shadowed, b0 keeps its name; under capturing, it becomes fb0. In both cases its kind k
    // has become star.
    EXPECT_EQ(f.binders.front(), specified(s == &shadowed ? "b0" : "fb0", star()));
  }
}

// Running out of memory at any allocation leaves nothing behind (the leak check sees the rest).
TEST(Substitution, AllocationFailuresUnderBinders) {
  // b's kind k has an entry, a shadows its entry, and z is replaced by b c, which both b and c
  // would capture, so renaming, shadowing and kind substitution all happen in one call.
  const Type t = forall({specified("b", v("k")), specified("a", v("b")), specified("c")},
                        {app(con("C"), v("z"))}, app(app(v("a"), v("b")), v("z")));
  const Substitution s{{n("a"), con("Int")}, {n("z"), app(v("b"), v("c"))}, {n("k"), star()}};
  const Type want = sarkel::applySubstitution(s, t);
  // The result computed with no failures is also checked against the reference version.
  EXPECT_EQ(want, substModel(s, t));
  // Runs the substitution under failingAllocation for i = 0, 1, 2 and so on; the first run for
  // which it returns false must have produced the full result, and the loop stops there.
  for (std::int64_t i = 0;; ++i) {
    std::optional<Type> got;
    if (!testing_support::failingAllocation(i, [&] { got = sarkel::applySubstitution(s, t); })) {
      EXPECT_EQ(*got, want);
      break;
    }
  }
}

TEST(Substitution, CapabilityOfClientTypes) {
  const std::vector<user::Box> boxes{{v("a")}, {app(v("b"), v("a"))}};
  // Goes through the TypeSubstitution specialization: the user namesake would give no variables at
  // all.
  EXPECT_EQ(sarkel::freeVariables(boxes), names({"a", "b"}));
  // Replacing a gives Int in each box, which the user namesake, which always returns star, could
  // not produce.
  EXPECT_EQ(sarkel::applySubstitution(Substitution{{n("a"), con("Int")}}, boxes),
            (std::vector<user::Box>{{con("Int")}, {app(v("b"), con("Int"))}}));
  EXPECT_EQ(sarkel::applySubstitution(Substitution{{n("a"), con("Int")}}, boxes[0]),
            user::Box{con("Int")});
}

TEST(Substitution, Combination) {
  // Entries of the first substitution have the second one applied to their types, and entries of
  // the second are added, so a goes to b and then to Int.
  EXPECT_EQ(sarkel::combineSubstitutions({{n("a"), v("b")}}, {{n("b"), con("Int")}}),
            (Substitution{{n("a"), con("Int")}, {n("b"), con("Int")}}));
  // When both substitutions have the same key, the first one's entry is kept.
  EXPECT_EQ(sarkel::combineSubstitutions({{n("a"), con("X")}}, {{n("a"), con("Y")}}),
            (Substitution{{n("a"), con("X")}}));
  // With an empty first substitution the result is just the second one, even with a self-mapping
  // entry.
  EXPECT_EQ(sarkel::combineSubstitutions({}, {{n("a"), v("a")}}), (Substitution{{n("a"), v("a")}}));
}

TEST(Substitution, FreshNamesInNameOrder) {
  // TestEnv records every newName call, so the test can check the order in which fresh names were
  // requested.
  th::TestEnv env;
  const Name u = th::mkNameU("u", 40);  // unique names sort after plain ones
  const Type t = app(th::VarT{u}, v("b"), app(v("a"), v("b")));
  const Type got = sarkel::freshenFreeVariables(env, t);
  // Fresh names are requested in name order (a, b, then the unique u), not in the order they occur
  // (u, b, a).
  EXPECT_EQ(env.log(), (Strings{"newName a", "newName b", "newName u"}));
  // Unique numbers 1, 2 and 3 follow that request order, and both occurrences of b get the same
  // fresh name.
  EXPECT_EQ(got, app(th::VarT{th::mkNameU("u", 3)}, th::VarT{th::mkNameU("b", 2)},
                     app(th::VarT{th::mkNameU("a", 1)}, th::VarT{th::mkNameU("b", 2)})));
}

TEST(KindedFreeVariables, WhichSignaturesCount) {
  struct Case {
    const char* what;
    Type type;
    sarkel::KindMap want;
  };
  // The map records, for each variable, the kind from its first signature met in a left-to-right
  // walk that enters signature kinds and kind applications.
  const Case cases[] = {
      {"outer signature wins",
       sig(v("a"), sig(v("k"), star())),
       {{n("a"), sig(v("k"), star())}, {n("k"), star()}}},
      {"left wins", app(sig(v("a"), v("k1")), sig(v("a"), v("k2"))), {{n("a"), v("k1")}}},
      {"kind applications", th::AppKindT{con("P"), sig(v("k"), star())}, {{n("k"), star()}}},
      {"binders are deleted, binder kinds not visited",
       app(forall({specified("a", sig(v("j"), star()))}, {sig(v("c"), star())}, sig(v("a"), star())),
           sig(v("a"), con("Bool"))),
       {{n("c"), star()}, {n("a"), con("Bool")}}},
      {"not under brackets or operators",
       app(th::ParensT{sig(v("a"), star())}, th::InfixT{sig(v("b"), star()), n("o"), v("c")}),
       {}},
      {"a signature of a non-variable",
       sig(app(v("f"), sig(v("x"), star())), v("k")),
       {{n("x"), star()}}},
  };
  // Only the case label is added to a failure message.
  for (const Case& c : cases) EXPECT_EQ(si::kindedFreeVariables(c.type), c.want) << c.what;
}

TEST(FreeVariablesWellScoped, KindVariablesComeFirst) {
  using Bs = std::vector<th::TyVarBndrUnit>;
  struct Case {
    const char* what;
    std::vector<Type> types;
    Bs want;
  };
  // Each expected list puts a variable after every variable its kind mentions, and otherwise keeps
  // the order of first occurrence.
  const Case cases[] = {
      {"a :: k", {sig(v("a"), v("k"))}, {unit("k"), unit("a", v("k"))}},
      {"no kinds", {v("a"), v("b")}, {unit("a"), unit("b")}},
      {"bare first, signature later", {v("a"), sig(v("a"), star())}, {unit("a", star())}},
      {"a chain of dependencies",
       {sig(v("a"), v("k")), sig(v("k"), v("j"))},
       {unit("j"), unit("k", v("j")), unit("a", v("k"))}},
      // b stays after a: no variable placed before it mentions it.
      {"placed last",
       {sig(v("a"), v("k")), v("b"), sig(v("c"), v("b"))},
       {unit("k"), unit("a", v("k")), unit("b"), unit("c", v("b"))}},
      // k moves in front of a, whose kind mentions it, but stays after x.
      {"only as far back as needed",
       {v("x"), sig(v("a"), v("k")), v("k")},
       {unit("x"), unit("k"), unit("a", v("k"))}},
      {"two users",
       {sig(v("a"), v("k")), sig(v("b"), v("k")), v("k")},
       {unit("k"), unit("a", v("k")), unit("b", v("k"))}},
      {"none", {con("Int")}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sarkel::freeVariablesWellScoped(c.types), c.want) << c.what;
}

// The scoped sort as a list held newest first with one set per entry: the set of an entry holds
// the kind variables of it and of every entry older than it.
std::vector<th::TyVarBndrUnit> scopedSortModel(const std::vector<Type>& ts) {
  // Collects every kind signature found in the inputs into a single map, read later for the kind
  // variables and for the output kinds.
  sarkel::KindMap kinds;
  for (const Type& t : ts)
    for (const auto& entry : si::kindedFreeVariables(t)) kinds.insert(entry);
  std::vector<Name> sorted;
  std::vector<std::set<Name>> sets;
  // Free variables are placed one at a time, in first-occurrence order.
  for (const Name& x : sarkel::freeVariables(ts)) {
    std::set<Name> kv;
    if (const auto it = kinds.find(x); it != kinds.end())
      for (const Name& m : sarkel::freeVariables(it->second)) kv.insert(m);
    // Moves past each entry whose set mentions x, since x must end up older than it; each entry
    // passed gets x's kind variables, because its set covers every entry older than itself.
    std::size_t j = 0;
    for (; j < sorted.size() && sets[j].count(x) != 0; ++j) sets[j].insert(kv.begin(), kv.end());
    // The entry now at position j will sit just older than x, so x's set is that entry's set plus
    // x's own kind variables.
    std::set<Name> mine = j < sets.size() ? sets[j] : std::set<Name>{};
    mine.insert(kv.begin(), kv.end());
    sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(j), x);
    sets.insert(sets.begin() + static_cast<std::ptrdiff_t>(j), std::move(mine));
  }
  std::vector<th::TyVarBndrUnit> out;
  // Walks the newest-first list backwards so the output runs oldest first.
  for (std::size_t i = sorted.size(); i-- > 0;) {
    const auto it = kinds.find(sorted[i]);
    out.push_back(it != kinds.end() ? unit(th::nameBase(sorted[i]), it->second)
                                    : unit(th::nameBase(sorted[i])));
  }
  return out;
}

// Lists of types over a few variables, some with kind signatures whose kinds mention other
// variables (in chains, cycles, their own name, under quantifiers), and hubs: one kind
// mentioning many variables that follow it.
std::vector<Type> randomKindedTypes(std::mt19937& rng, int vars) {
  const auto pick = [&](int below) { return static_cast<int>(rng() % static_cast<unsigned>(below)); };
  // Variables are named v0 to v(vars-1), so there are far fewer names than draws and the same
  // variable is drawn many times.
  const auto var = [&] { return v("v" + std::to_string(pick(vars))); };
  std::vector<Type> ts;
  // Makes 1 to about one and a half times vars types, so some variables occur many times.
  const int count = 1 + pick(vars + vars / 2);
  for (int i = 0; i < count; ++i) {
    Type x = var();
    switch (pick(6)) {
      case 0:
        break;
      case 1:
        x = sig(x, var());
        break;
      case 2:
        x = sig(x, arrow(var(), var()));
        break;
      case 3: {
        Type k = con("K");
        for (int j = pick(4); j > 0; --j) k = app(k, var());
        x = sig(x, k);
        break;
      }
      case 4: {  // a hub
        Type k = con("K");
        // A hub kind mentions 4 or more drawn variables, usually more than there are distinct
        // names.
        for (int j = 4 + pick(vars); j > 0; --j) k = app(k, var());
        x = sig(x, k);
        break;
      }
      default:  // a quantifier binding a variable inside a kind
        x = forall({specified("v" + std::to_string(pick(vars)))}, {}, sig(x, app(var(), var())));
        break;
    }
    ts.push_back(std::move(x));
  }
  return ts;
}

TEST(FreeVariablesWellScoped, SameOrderAsTheSortWithSetsPerEntry) {
  std::mt19937 rng(22);
  for (int round = 0; round < 270; ++round) {
    // Rounds 0 to 249 use 2 to 13 variables, in a repeating cycle; rounds 250 to 269 use 20, 25
    // and so on up to 115.
    const int vars = round < 250 ? 2 + round % 12 : 20 + 5 * (round - 250);
    const std::vector<Type> ts = randomKindedTypes(rng, vars);
    ASSERT_EQ(sarkel::freeVariablesWellScoped(ts), scopedSortModel(ts)) << "round " << round;
  }
  // Long runs in front of one variable and at the end relabel the order many times.
  std::vector<Type> hub{sig(v("h"), v("k0"))};
  // g's kind mentions b0 to b299, and each bi then has a kind ci of its own, so every ci must be
  // placed ahead of g.
  Type k = con("K");
  for (int i = 0; i < 300; ++i) k = app(k, v("b" + std::to_string(i)));
  hub.push_back(sig(v("g"), k));
  for (int i = 0; i < 300; ++i) hub.push_back(sig(v("b" + std::to_string(i)), v("c" + std::to_string(i))));
  EXPECT_EQ(sarkel::freeVariablesWellScoped(hub), scopedSortModel(hub));
}

// Memory stays linear in the variables: with a copy of the kind variables so far in every
// sorted entry, 2000 variables each kinded by its own kind variable took over 100 MiB.
TEST(FreeVariablesWellScoped, MemoryLinearInTheVariables) {
  constexpr int kPairs = 1000;
  std::vector<Type> own;
  std::vector<Type> chain;
  for (int i = 0; i < kPairs; ++i) {
    const std::string s = std::to_string(i);
    // own gives each ai a separate kind variable ki; chain makes each ci's kind the next c, so the
    // order must be reversed along the chain.
    own.push_back(sig(v("a" + s), v("k" + s)));
    chain.push_back(sig(v("c" + s), v("c" + std::to_string(i + 1))));
  }
  std::vector<Type> hub{sig(v("h"), v("k0"))};
  Type k = con("K");
  // In hub, g's kind mentions 2000 bare variables that come after it, so all of them have to be
  // moved in front of g.
  for (int i = 0; i < 2 * kPairs; ++i) k = app(k, v("b" + std::to_string(i)));
  hub.push_back(sig(v("g"), k));
  for (int i = 0; i < 2 * kPairs; ++i) hub.push_back(v("b" + std::to_string(i)));
  for (const auto* ts : {&own, &chain, &hub}) {
    testing_support::AllocationScope scope;
    const std::vector<th::TyVarBndrUnit> sorted = sarkel::freeVariablesWellScoped(*ts);
    // Each list has more than kPairs distinct variables: own has 2000, chain 1001 and hub 2003.
    EXPECT_GT(sorted.size(), std::size_t{kPairs});
    // The bound is 8192 bytes per pair, so allocation must stay roughly linear in the number of
    // variables.
    EXPECT_LT(scope.bytes(), std::int64_t{4096} * 2 * kPairs) << sorted.size() << " variables";
  }
  const std::vector<th::TyVarBndrUnit> sorted = sarkel::freeVariablesWellScoped(own);
  // Each ki is placed just before its own ai, since nothing earlier mentions it.
  EXPECT_EQ(sorted[0], unit("k0"));
  EXPECT_EQ(sorted[1], unit("a0", v("k0")));
  EXPECT_EQ(sorted.back(), unit("a" + std::to_string(kPairs - 1), v("k" + std::to_string(kPairs - 1))));
}

TEST(QuantifyType, ClosesOverFreeVariables) {
  const Type intT = con("Int");
  // A type with no free variables is returned as the same object, without a new quantifier.
  EXPECT_TRUE(th::sameObject(sarkel::quantifyType(intT), intT));
  // Free variables are added as specified binders in front of an existing quantifier's binders,
  // and its context is kept.
  EXPECT_EQ(sarkel::quantifyType(forall({specified("b")}, {app(con("C"), v("b"))}, app(v("a"), v("b")))),
            forall({specified("a"), specified("b")}, {app(con("C"), v("b"))}, app(v("a"), v("b"))));
  // The kind variable k is bound before a, whose binder takes its kind from the signature.
  EXPECT_EQ(sarkel::quantifyType(arrow(sig(v("a"), v("k")), v("a"))),
            forall({specified("k"), specified("a", v("k"))}, {}, arrow(sig(v("a"), v("k")), v("a"))));
  // Turns a unit binder into a specified binder and keeps its kind, if it has one.
  EXPECT_EQ(si::specifiedBinder(unit("a", star())), specified("a", star()));
  EXPECT_EQ(si::specifiedBinder(unit("a")), specified("a"));
}

// Deep types: every walk keeps its work off the native stack.
TEST(Substitution, DeepTypes) {
  const Type a = v("a");
  const Type b = v("b");
  const Type x = v("x");
  const Type k = v("k");
  Type t = a;
  // Nests alternately on the left and the right, so walks that recurse on only one side still
  // reach full depth.
  for (int i = 0; i < kDeep; ++i) t = i % 2 == 0 ? app(t, b) : app(b, t);
  Type q = a;
  // Each level binds x of kind k, and every other level adds a signature whose kind is the bound
  // x.
  for (int i = 0; i < kDeep; ++i) q = forall({specified("x", k)}, {}, i % 2 == 0 ? sig(q, x) : q);
  // Runs the checks with a small stack, so any walk whose recursion depth followed the type's
  // depth would overflow.
  onSmallStack([&] {
    EXPECT_EQ(sarkel::freeVariables(t), names({"b", "a"}));
    EXPECT_EQ(sarkel::freeVariables(q), names({"k", "a"}));
    EXPECT_EQ(sarkel::freeVariables(sarkel::applySubstitution({{n("a"), con("Int")}}, t)),
              names({"b"}));
    // The first quantifier shadows x's entry, and no later one captures.
    const Type r = sarkel::applySubstitution({{n("a"), v("y")}, {n("x"), v("y")}}, q);
    EXPECT_EQ(sarkel::freeVariables(r), names({"k", "y"}));
    // a keeps the kind x from its innermost signature, while the bound x's themselves get no
    // entries.
    EXPECT_EQ(si::kindedFreeVariables(q), (sarkel::KindMap{{n("a"), x}}));
    EXPECT_EQ(sarkel::freeVariablesWellScoped({t}),
              (std::vector<th::TyVarBndrUnit>{unit("b"), unit("a")}));
    // The outermost quantifier ends up with its own x binder plus new binders for k and a.
    EXPECT_EQ(sarkel::quantifyType(q).get_if<th::ForallT>()->binders.size(), 3u);
  });
}

// A value holding a map of its own kind, whose destructor may read a map.
struct Scope {
  // Each value holds a map of the same kind, so releasing old map nodes can run destructors that
  // read other maps.
  sarkel::internal::PersistentMap<std::int64_t, Scope> kids;
  testing_support::Watcher watcher;
};

TEST(PersistentMap, AssignmentNamesTheNewNodesBeforeReleasingTheOld) {
  using M = sarkel::internal::PersistentMap<std::int64_t, Scope>;
  testing_support::expectAssignmentsNameTheNewContentsFirst<M>(
      {"PersistentMap",
       [] {
         M m;
         for (std::int64_t i = 0; i < 100; ++i)
           m = m.with(i, Scope{i == 0 ? M().with(1, Scope{}).with(2, Scope{}) : M(), {}});
         return m;
       },
       [](const M& m) {
         std::int64_t n = 0;
         m.forEach([&](std::int64_t, const Scope&) { ++n; });
         // The map being checked is either the outer one or entry 0's inner map, which is why 100
         // and 2 are both accepted.
         EXPECT_TRUE(n == 100 || n == 2);
         EXPECT_NE(m.find(1), nullptr);
       },
       [](const M& m) { return &m.find(0)->kids; }});
}

}  // namespace
