/*
 * Exercises the reification entry points against a test environment that serves declared items and
 * logs every reflection query. A fixture declares one declaration per form: records, an
 * existential, an infix constructor, a newtype, type data, GADTs, a kind signature, a data family
 * with two instances, a class, a type family, a primitive type and several names that are not
 * types. Each test reifies by name and compares the normalised description and, in several tests,
 * the exact query log. Further tests cover families with variable result kinds, refusal messages,
 * lazy failure of lookups, global versus plain names, and declarations passed in by a caller.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpers.hpp"
#include "hs/error.hpp"
#include "hs/th/testenv.hpp"
#include "sarkel/datatype.hpp"

namespace {

using namespace sarkel_test;
using sarkel::ConstructorInfo;
using sarkel::DatatypeInfo;
using sarkel::DatatypeVariant;
using sarkel::FieldStrictness;
using Strings = std::vector<std::string>;

// Variant expected for ordinary prefix constructors.
const sarkel::ConstructorVariant normal = sarkel::NormalConstructor{};
// Strictness expected for a field written with no bang.
const FieldStrictness lazyF = sarkel::notStrictAnnot;

// Builds a prefix constructor, wrapping every field with the helper's default bang.
th::Con normalC(const char* name, std::vector<Type> fields) {
  std::vector<th::BangType> fs;
  for (Type& t : fields) fs.push_back(field(std::move(t)));
  return th::NormalC{n(name), std::move(fs)};
}
// Builds a GADT constructor with a single name, the given fields and an explicit result type.
th::Con gadtC(const char* name, std::vector<Type> fields, Type res) {
  std::vector<th::BangType> fs;
  for (Type& t : fields) fs.push_back(field(std::move(t)));
  return th::GadtC{{n(name)}, std::move(fs), std::move(res)};
}
// Builds a data declaration with empty context and deriving clauses; kind is the optional kind
// signature.
th::Dec dataD(const char* name, std::vector<th::TyVarBndrUnit> bs, std::optional<Type> kind,
              std::vector<th::Con> cons) {
  return th::DataD{{}, n(name), std::move(bs), std::move(kind), std::move(cons), {}};
}
// A data instance with no explicit binders or kind; the head carries the family and all its
// arguments.
th::Dec dataInstD(Type head, std::vector<th::Con> cons) {
  return th::DataInstD{{}, std::nullopt, std::move(head), std::nullopt, std::move(cons), {}};
}
// k copies of lazyF, one per field written without a bang.
std::vector<FieldStrictness> lazies(std::size_t k) {
  return std::vector<FieldStrictness>(k, lazyF);
}
// The binder and instance type that a reified a :: Type shows up as in expectations.
const th::TyVarBndrUnit aStar = unit("a", star());
const Type aSig = sig(v("a"), star());
Type expr(Type t) { return app(con("Expr"), std::move(t)); }
// Fam with two arguments: the declared one and the one its Type -> Type result admits.
Type fam(Type x, Type y) { return app(con("Fam"), std::move(x), std::move(y)); }

// The declarations a compiler would report, one per form the entry points meet.
class Reify : public testing::Test {
 protected:
  // Each test starts from this same environment, so the fresh-name counter and log begin empty per
  // test.
  void SetUp() override {
    // data Pair a = MkPair { first :: !a, second :: {-# UNPACK #-} !Int }
    env.declare(dataD("Pair", {unit("a")}, std::nullopt,
                      {th::RecC{n("MkPair"),
                                {recField("first", v("a"), strictBang()),
                                 recField("second", con("Int"), unpackBang())}}}));
    // data Some = forall a. Show a => MkSome a
    env.declare(
        dataD("Some", {}, std::nullopt,
              {th::ForallC{{specified("a")}, {app(con("Show"), v("a"))}, normalC("MkSome", {v("a")})}}));
    // data Cell = Int :* !Bool
    env.declare(dataD("Cell", {}, std::nullopt,
                      {th::InfixC{field(con("Int")), n(":*"), field(con("Bool"), strictBang())}}));
    // newtype Wrap a = MkWrap { unwrap :: a }
    env.declare(th::NewtypeD{{},
                             n("Wrap"),
                             {unit("a")},
                             std::nullopt,
                             th::RecC{n("MkWrap"), {recField("unwrap", v("a"))}},
                             {}});
    // type data Nat = Z | S Nat
    env.declare(
        th::TypeDataD{n("Nat"), {}, std::nullopt, {normalC("Z", {}), normalC("S", {con("Nat")})}});
    // data Expr a where
    //   IntE :: Int -> Expr Int
    //   PairE :: forall b c. Expr b -> Expr c -> Expr (b, c)
    //   If :: Expr Bool -> Expr a -> Expr a -> Expr a
    //   (:+:) :: Expr Int -> Expr Int -> Expr Int   -- infixl 6 :+:
    env.declare(dataD("Expr", {unit("a")}, std::nullopt,
                      {gadtC("IntE", {con("Int")}, expr(con("Int"))),
                       th::ForallC{{specified("b"), specified("c")},
                                   {},
                                   gadtC("PairE", {expr(v("b")), expr(v("c"))},
                                         expr(app(th::TupleT{2}, v("b"), v("c"))))},
                       gadtC("If", {expr(con("Bool")), expr(v("a")), expr(v("a"))}, expr(v("a"))),
                       gadtC(":+:", {expr(con("Int")), expr(con("Int"))}, expr(con("Int")))}));
    // Expr's kind is set separately; it appears in the log as reifyType Expr.
    env.setKind(n("Expr"), arrow(star(), star()));
    // reifyFixity is logged for every GADT constructor; only :+: has a fixity to find.
    env.setFixity(n(":+:"), th::Fixity{6, th::FixityDirection::InfixL});
    // data Box a :: Type -> Type where MkBox :: a -> b -> Box a b
    env.declare(dataD("Box", {unit("a")}, arrow(star(), star()),
                      {gadtC("MkBox", {v("a"), v("b")}, app(con("Box"), v("a"), v("b")))}));
    // data family Fam (a :: Type) :: Type -> Type
    // data instance Fam Int b = FInt b
    // data instance Fam Bool b = FBool b   -- reported with another b in the constructor
    env.declare(th::DataFamilyD{n("Fam"), {aStar}, arrow(star(), star())});
    // Head and field share the variable b.
    env.declare(dataInstD(fam(con("Int"), v("b")), {normalC("FInt", {v("b")})}));
    // FBool's field uses a variable other than the head's b; reification maps it to the head's b,
    // while normalizeDec keeps it as written.
    env.declare(dataInstD(fam(con("Bool"), v("b")), {normalC("FBool", {fv("b", 77)})}));
    // class C a where method :: a -> Int; type family TF a
    env.declare(th::ClassD{
        {}, n("C"), {unit("a")}, {}, {th::SigD{n("method"), arrow(v("a"), con("Int"))}}});
    // Open type family with no result signature, refused when reified.
    env.declare(th::OpenTypeFamilyD{th::TypeFamilyHead{n("TF"), {unit("a")}, th::NoSig{}, {}}});
    // A primitive type constructor of kind Type -> Type.
    env.setInfo(n("Array#"), th::PrimTyConI{n("Array#"), 1, true});
    env.setKind(n("Array#"), arrow(star(), star()));
    // Values: not selectors.
    env.declare(th::SigD{n("answer"), con("Int")});
    // Quantified type; refused as not a selector type.
    env.declare(th::SigD{n("ident"), forall({specified("a")}, {}, arrow(v("a"), v("a")))});
    // Its argument is headed by Pair, a plain type, so reifyDatatype resolves it to Pair's
    // description.
    env.declare(th::SigD{n("size"), arrow(app(con("Pair"), con("Int")), con("Int"))});
    // Its argument is headed by Fam, but no instance has a selector named famSize, so the instance
    // is lost.
    env.declare(th::SigD{n("famSize"), arrow(fam(con("Int"), v("b")), con("Int"))});
    // Claims Fam as parent, but no Fam Char instance is declared, giving the lost-instance panic.
    env.setInfo(n("Ghost"), th::DataConI{n("Ghost"), fam(con("Char"), v("b")), n("Fam")});
    // Parent is a class, giving the unexpected-parent panic.
    env.setInfo(n("Orphan"), th::DataConI{n("Orphan"), con("Int"), n("C")});
    // Pattern synonym and type variable are both refused as not type constructors.
    env.setInfo(n("P"), th::PatSynI{n("P"), con("Int")});
    env.setInfo(n("tv"), th::TyVarI{n("tv"), star()});
  }

  // Clears the log first so a test sees only the queries of this one reification.
  DatatypeInfo reified(const char* name) {
    env.clearLog();
    return sarkel::reifyDatatype(env, n(name));
  }

  th::TestEnv env;
};

// Pair as reified: a gains kind Type, the strict field and the unpacked strict field keep their
// annotations, and both selectors are recorded in order.
DatatypeInfo pairInfo() {
  return DatatypeInfo{{},
                      n("Pair"),
                      {aStar},
                      {aSig},
                      DatatypeVariant::Datatype,
                      star(),
                      {ConstructorInfo{n("MkPair"),
                                       {},
                                       {},
                                       {v("a"), con("Int")},
                                       {sarkel::isStrictAnnot, sarkel::unpackedAnnot},
                                       sarkel::RecordConstructor{names({"first", "second"})}}}};
}

TEST_F(Reify, DeclarationForms) {
  // Box's binder from its kind signature: the first fresh name made, x1.
  const th::TyVarBndrUnit x1 = th::KindedTV{fresh("x", 1), hs::unit, star()};
  struct Case {
    const char* name;
    DatatypeInfo expected;
    Strings log;
  };
  // Names that are not types go through their parent, so those logs begin with reifying the name
  // and then the parent.
  const Case cases[] = {
      {"Pair", pairInfo(), {"reify Pair", "reifyType Pair"}},
      {"first", pairInfo(), {"reify first", "reify Pair", "reifyType Pair"}},
      {"MkPair", pairInfo(), {"reify MkPair", "reify Pair", "reifyType Pair"}},
      {"size", pairInfo(), {"reify size", "reify Pair", "reifyType Pair"}},
      {"Some",
       {{},
        n("Some"),
        {},
        {},
        DatatypeVariant::Datatype,
        star(),
        {{n("MkSome"), {aStar}, {app(con("Show"), v("a"))}, {v("a")}, {lazyF}, normal}}},
       {"reify Some", "reifyType Some", "reifyFixity MkSome"}},
      {"Cell",
       {{},
        n("Cell"),
        {},
        {},
        DatatypeVariant::Datatype,
        star(),
        {{n(":*"),
          {},
          {},
          {con("Int"), con("Bool")},
          {lazyF, sarkel::isStrictAnnot},
          sarkel::InfixConstructor{}}}},
       {"reify Cell", "reifyType Cell"}},
      {"unwrap",
       {{},
        n("Wrap"),
        {aStar},
        {aSig},
        DatatypeVariant::Newtype,
        star(),
        {{n("MkWrap"), {}, {}, {v("a")}, {lazyF}, sarkel::RecordConstructor{names({"unwrap"})}}}},
       {"reify unwrap", "reify Wrap", "reifyType Wrap"}},
      {"Nat",
       {{},
        n("Nat"),
        {},
        {},
        DatatypeVariant::TypeData,
        star(),
        {{n("Z"), {}, {}, {}, {}, normal}, {n("S"), {}, {}, {con("Nat")}, {lazyF}, normal}}},
       {"reify Nat", "reifyType Nat"}},
      {"Box",
       {{},
        n("Box"),
        {aStar, x1},
        {aSig, sig(fv("x", 1), star())},
        DatatypeVariant::Datatype,
        star(),
        {{n("MkBox"), {}, {}, {v("a"), fv("x", 1)}, lazies(2), normal}}},
       {"reify Box", "newName x", "newName a", "newName b", "reify Box", "reifyFixity MkBox"}},
      // The environment's counter runs on from Box's three names.
      {"Array#",
       {{},
        n("Array#"),
        {th::KindedTV{fresh("x", 4), hs::unit, star()}},
        {sig(fv("x", 4), star())},
        DatatypeVariant::Datatype,
        star(),
        {}},
       {"reify Array#", "reifyType Array#", "newName x"}},
      {"FInt",
       {{},
        n("Fam"),
        {unit("b", star())},
        {con("Int"), sig(v("b"), star())},
        DatatypeVariant::DataInstance,
        star(),
        {{n("FInt"), {}, {}, {v("b")}, {lazyF}, normal}}},
       {"reify FInt", "reify Fam", "newName x", "newName x", "reifyType Fam", "reifyType Fam"}},
  };
  // The environment persists across cases, so fresh-name numbers continue from one case to the
  // next.
  for (const Case& c : cases) {
    const DatatypeInfo got = reified(c.name);
    EXPECT_EQ(got, c.expected) << c.name << "\n" << sarkel::show(got);
    EXPECT_EQ(env.log(), c.log) << c.name;
  }
  // Pins the printed form of Pair, including field order and strictness spelling.
  EXPECT_EQ(
      sarkel::show(reified("Pair")),
      "DatatypeInfo {datatypeContext = [], datatypeName = Pair, datatypeVars = [KindedTV a () "
      "StarT], datatypeInstTypes = [SigT (VarT a) StarT], datatypeVariant = Datatype, "
      "datatypeReturnKind = StarT, datatypeCons = [ConstructorInfo {constructorName = "
      "MkPair, constructorVars = [], constructorContext = [], constructorFields = [VarT "
      "a,ConT Int], constructorStrictness = [FieldStrictness {fieldUnpackedness = "
      "UnspecifiedUnpackedness, fieldStrictness = Strict},FieldStrictness {fieldUnpackedness "
      "= Unpack, fieldStrictness = Strict}], constructorVariant = RecordConstructor "
      "[first,second]}]}");
}

// GADT results become equalities on the type's variable a, and constructors stay in declared
// order.
TEST_F(Reify, GadtConstructorsInOrder) {
  const DatatypeInfo got = reified("Expr");
  // PairE's quantified b and c are freshened, taking numbers one and two from the counter.
  const th::TyVarBndrUnit b1 = th::KindedTV{fresh("b", 1), hs::unit, star()};
  const th::TyVarBndrUnit c2 = th::KindedTV{fresh("c", 2), hs::unit, star()};
  const DatatypeInfo expected{
      {},
      n("Expr"),
      {aStar},
      {aSig},
      DatatypeVariant::Datatype,
      star(),
      {{n("IntE"), {}, {eq(v("a"), con("Int"))}, {con("Int")}, lazies(1), normal},
       {n("PairE"),
        {b1, c2},
        {eq(v("a"), app(th::TupleT{2}, fv("b", 1), fv("c", 2)))},
        {expr(fv("b", 1)), expr(fv("c", 2))},
        lazies(2),
        normal},
       {n("If"), {}, {}, {expr(con("Bool")), expr(v("a")), expr(v("a"))}, lazies(3), normal},
       {n(":+:"),
        {},
        {eq(v("a"), con("Int"))},
        {expr(con("Int")), expr(con("Int"))},
        lazies(2),
        sarkel::InfixConstructor{}}}};
  // IntE and :+: gain a ~ Int, PairE gains a ~ (b1, c2), and If, whose result is Expr a, gains
  // none.
  EXPECT_EQ(got, expected) << sarkel::show(got);
  // The kind, then per constructor: fresh names, the result's synonyms, the fixity.
  EXPECT_EQ(env.log(), (Strings{"reify Expr", "reifyType Expr",                               //
                                "reify Expr", "reify Int", "reifyFixity IntE",                //
                                "newName b", "newName c", "reify Expr", "reifyFixity PairE",  //
                                "newName a", "reify Expr", "reifyFixity If",                  //
                                "reify Expr", "reify Int", "reifyFixity :+:"}));
}

TEST_F(Reify, DataFamilyInstances) {
  // The instance that holds the constructor, its foreign variable mapped to the head's. Every
  // instance is repaired (a fresh name each for the family's kind), then every one normalised.
  const DatatypeInfo got = reified("FBool");
  // One newName x per instance repaired, then one reifyType Fam per instance normalised.
  EXPECT_EQ(env.log(), (Strings{"reify FBool", "reify Fam", "newName x", "newName x",
                                "reifyType Fam", "reifyType Fam"}));
  EXPECT_EQ(sarkel::show(got),
            "DatatypeInfo {datatypeContext = [], datatypeName = Fam, datatypeVars = [KindedTV b () "
            "StarT], datatypeInstTypes = [ConT Bool,SigT (VarT b) StarT], datatypeVariant = "
            "DataInstance, datatypeReturnKind = StarT, datatypeCons = [ConstructorInfo "
            "{constructorName = FBool, constructorVars = [], constructorContext = [], "
            "constructorFields = [VarT b], constructorStrictness = [FieldStrictness "
            "{fieldUnpackedness = UnspecifiedUnpackedness, fieldStrictness = "
            "UnspecifiedStrictness}], constructorVariant = NormalConstructor}]}");

  // One instance that fails fails the reification, even when another holds the constructor.
  env.declare(dataInstD(fam(con("Char"), v("b")), {gadtC("Bad", {}, app(con("Maybe"), v("b")))}));
  // The Char instance's GADT result is headed by Maybe, not Fam; since all instances are
  // normalised before the search, reifying FInt fails too.
  EXPECT_EQ(qFailure([&] { reified("FInt"); }),
            "normalizeGadtC: Expected type constructor application");

  // The head's kind arguments are dropped, and the visible ones get the family's kinds.
  const th::Dec family = th::DataFamilyD{n("Fam"), {aStar}, arrow(star(), star())};
  // Fam @Type p q: the kind argument goes, and p and q get Type from Fam's binder and its Type ->
  // Type result.
  const th::Dec inst = dataInstD(app(th::AppKindT{con("Fam"), star()}, v("p"), v("q")), {});
  const th::Dec repaired = sarkel::internal::repairFamilyInstance(env, family, inst);
  EXPECT_EQ(repaired.get_if<th::DataInstD>()->head, fam(sig(v("p"), star()), sig(v("q"), star())));
  // Arguments beyond those the family declares (its result kind a variable) are kept.
  const th::Dec poly = th::DataFamilyD{n("Poly"), {aStar}, v("k")};
  // Poly declares one binder; Bool falls past it and is kept without a kind.
  const th::Dec polyInst = dataInstD(app(con("Poly"), v("p"), con("Bool")), {});
  const th::Dec polyRepaired = sarkel::internal::repairFamilyInstance(env, poly, polyInst);
  EXPECT_EQ(polyRepaired.get_if<th::DataInstD>()->head,
            app(con("Poly"), sig(v("p"), star()), con("Bool")));
  const th::Dec plain = dataD("Pair", {}, std::nullopt, {});
  // With a declaration that is not a data family, the very same instance object comes back.
  EXPECT_TRUE(th::sameObject(sarkel::internal::repairFamilyInstance(env, plain, inst), inst));
}

TEST_F(Reify, FamiliesWhoseKindEndsInAVariable) {
  // data family R :: k;  data instance R Int = MkR
  // data family R3 (a :: Type) :: k
  // data instance R3 Int Bool = MkR3
  // data instance R3 Char b = MkR3b b
  // data instance R3 Bool (f :: Type -> Type) x = MkR3f (f x)
  // The result variable stands for arrows over the arguments past the declared ones; what is
  // left after all of an instance's arguments is Type.
  const Type kTo = arrow(star(), star());
  env.declare(th::DataFamilyD{n("R"), {}, v("k")});
  env.declare(dataInstD(app(con("R"), con("Int")), {normalC("MkR", {})}));
  env.declare(th::DataFamilyD{n("R3"), {aStar}, v("k")});
  env.declare(dataInstD(app(con("R3"), con("Int"), con("Bool")), {normalC("MkR3", {})}));
  env.declare(dataInstD(app(con("R3"), con("Char"), v("b")), {normalC("MkR3b", {v("b")})}));
  env.declare(dataInstD(app(app(con("R3"), con("Bool"), sig(v("f"), kTo)), v("x")),
                        {normalC("MkR3f", {app(v("f"), v("x"))})}));
  // R's kind is reported as forall k. k, so every argument of R Int lies past its declared ones.
  ASSERT_EQ(env.reifyType(n("R")), forall({specified("k")}, {}, v("k")));

  // Builds the expected instance description with one constructor whose fields are all lazy.
  const auto instance = [](const char* family, std::vector<th::TyVarBndrUnit> vars,
                           std::vector<Type> instTypes, const char* con,
                           std::vector<Type> fields) {
    const std::size_t k = fields.size();
    return DatatypeInfo{{},
                        n(family),
                        std::move(vars),
                        std::move(instTypes),
                        DatatypeVariant::DataInstance,
                        star(),
                        {{n(con), {}, {}, std::move(fields), lazies(k), normal}}};
  };
  struct Case {
    const char* con;
    DatatypeInfo expected;
  };
  const Case cases[] = {
      {"MkR", instance("R", {}, {con("Int")}, "MkR", {})},
      {"MkR3", instance("R3", {}, {con("Int"), con("Bool")}, "MkR3", {})},
      // A variable the compiler reports without a kind is of kind Type.
      {"MkR3b",
       instance("R3", {unit("b", star())}, {con("Char"), sig(v("b"), star())}, "MkR3b", {v("b")})},
      {"MkR3f",
       instance("R3", {unit("f", kTo), unit("x", star())},
                {con("Bool"), sig(v("f"), kTo), sig(v("x"), star())}, "MkR3f",
                {app(v("f"), v("x"))})},
  };
  for (const Case& c : cases) {
    const DatatypeInfo got = reified(c.con);
    EXPECT_EQ(got, c.expected) << c.con << "\n" << sarkel::show(got);
    // reifyConstructor, once forced, gives the instance's only constructor.
    EXPECT_EQ(*sarkel::reifyConstructor(env, n(c.con)), c.expected.datatypeCons[0]) << c.con;
  }

  // A caller's instance is taken as written.
  const th::Dec inst = dataInstD(app(con("R3"), con("Char"), v("b")), {normalC("MkR3b", {v("b")})});
  // Without reification b stays unkinded and the head is not repaired.
  EXPECT_EQ(sarkel::normalizeDec(env, inst),
            instance("R3", {unit("b")}, {con("Char"), v("b")}, "MkR3b", {v("b")}));
}

TEST_F(Reify, Refusals) {
  struct Case {
    const char* name;
    const char* message;
  };
  // Each name reaches a different refusal: classes, non-type infos, type families, a bare data
  // family, non-selector values, lost or foreign parents, and a name not in scope.
  const Case cases[] = {
      {"C", "reifyDatatype: Class not supported"},
      {"method", "reifyDatatype: Expected a type constructor"},
      {"P", "reifyDatatype: Expected a type constructor"},
      {"tv", "reifyDatatype: Expected a type constructor"},
      {"TF", "reifyDatatype: Type families not supported"},
      {"Fam", "reifyDatatype: Use a value constructor to reify a data family instance"},
      {"answer", "reifyRecordType: Not a record selector type: answer :: ConT Int"},
      {"ident",
       "reifyRecordType: Not a record selector type: ident :: ForallT [PlainTV a SpecifiedSpec] "
       "[] (AppT (AppT ArrowT (VarT a)) (VarT a))"},
      {"famSize", "PANIC: reifyRecordType lost the instance"},
      {"Ghost", "PANIC: reifyParent lost the instance"},
      {"Orphan", "PANIC: reifyParent unexpected parent"},
      {"Nope", "Nope is not in scope at a reify"},
  };
  // qFailure captures the message the Q failure carries.
  for (const Case& c : cases) EXPECT_EQ(qFailure([&] { reified(c.name); }), c.message) << c.name;
  // normalizeInfo refuses under its own prefix, not reifyDatatype's.
  EXPECT_EQ(qFailure([&] { (void)sarkel::normalizeInfo(env, env.reify(n("C"))); }),
            "normalizeInfo: Class not supported");
  EXPECT_EQ(qFailure([&] { (void)sarkel::normalizeInfo(env, env.reify(n("TF"))); }),
            "normalizeInfo: Type families not supported");
}

TEST_F(Reify, ConstructorsAndRecordsFailOnlyWhenUsed) {
  // Constructor and selector entries both yield Pair's single constructor.
  EXPECT_EQ(*sarkel::reifyConstructor(env, n("MkPair")), pairInfo().datatypeCons[0]);
  EXPECT_EQ(*sarkel::reifyRecord(env, n("second")), pairInfo().datatypeCons[0]);
  EXPECT_EQ((*sarkel::reifyConstructor(env, n(":+:"))).constructorVariant,
            sarkel::ConstructorVariant(sarkel::InfixConstructor{}));
  // Read from the deferred description as it goes, the description itself outlives it.
  const sarkel::ConstructorInfo& c = sarkel::reifyConstructor(env, n("MkPair")).force();
  EXPECT_EQ(c, pairInfo().datatypeCons[0]);

  struct Case {
    hs::Lazy<ConstructorInfo> (*entry)(th::Q&, const th::Name&);
    const char* name;
    const char* message;
    int line;
  };
  // A constructor given to reifyRecord and a selector to reifyConstructor: the datatype reifies
  // fine, so only forcing raises a ProgramError with one call-stack entry.
  const Case cases[] = {
      {sarkel::reifyRecord, "MkPair",
       "Datatype Pair does not have any constructors with a record selector named MkPair", 436},
      {sarkel::reifyConstructor, "first", "Datatype Pair does not have a constructor named first",
       425},
  };
  for (const Case& c : cases) {
    const hs::Lazy<ConstructorInfo> result = c.entry(env, n(c.name));  // no failure yet
    try {
      (void)result.force();
      ADD_FAILURE() << "no error";
    } catch (const hs::ProgramError& e) {
      EXPECT_STREQ(e.what(), c.message);
      ASSERT_EQ(e.callStack().entries().size(), 1u);
      EXPECT_EQ(e.callStack().entries()[0].startLine, c.line);
    }
  }
  // The type's own failures are immediate.
  EXPECT_EQ(qFailure([&] { (void)sarkel::reifyConstructor(env, n("C")); }),
            "reifyDatatype: Class not supported");
}

TEST(ReifySharedNames, TypeAndConstructorOfOneName) {
  th::TestEnv env;
  // data Point = Point Int Int
  // newtype Identity a = Identity { runIdentity :: a }
  // data Proxy (t :: k) = Proxy
  // data family DF a;  data instance DF Int = DF Int
  env.declare(dataD("Point", {}, std::nullopt, {normalC("Point", {con("Int"), con("Int")})}));
  env.declare(th::NewtypeD{{},
                           n("Identity"),
                           {unit("a")},
                           std::nullopt,
                           th::RecC{n("Identity"), {recField("runIdentity", v("a"))}},
                           {}});
  // Proxy's binder t has kind k, a variable; the description adds k :: Type as a binder before t.
  env.declare(dataD("Proxy", {unit("t", v("k"))}, std::nullopt, {normalC("Proxy", {})}));
  env.declare(th::DataFamilyD{n("DF"), {unit("a")}, std::nullopt});
  // Instance whose constructor shares the family's name DF.
  env.declare(dataInstD(app(con("DF"), con("Int")), {normalC("DF", {con("Int")})}));

  const DatatypeInfo point{{},
                           n("Point"),
                           {},
                           {},
                           DatatypeVariant::Datatype,
                           star(),
                           {{n("Point"), {}, {}, {con("Int"), con("Int")}, lazies(2), normal}}};
  const DatatypeInfo identity{
      {},
      n("Identity"),
      {aStar},
      {aSig},
      DatatypeVariant::Newtype,
      star(),
      {{n("Identity"),
        {},
        {},
        {v("a")},
        {lazyF},
        sarkel::RecordConstructor{names({"runIdentity"})}}}};
  const DatatypeInfo proxy{{},
                           n("Proxy"),
                           {unit("k", star()), unit("t", v("k"))},
                           {sig(v("t"), v("k"))},
                           DatatypeVariant::Datatype,
                           star(),
                           {{n("Proxy"), {}, {}, {}, {}, normal}}};
  const DatatypeInfo df{{},
                        n("DF"),
                        {},
                        {con("Int")},
                        DatatypeVariant::DataInstance,
                        star(),
                        {{n("DF"), {}, {}, {con("Int")}, {lazyF}, normal}}};

  // The plain name is the type first; the global names of this module (main:Main) name the type,
  // the constructor or the field alone. Each name gives the declaration, and its one constructor
  // through the entry points that apply.
  const auto tc = [](const char* s) { return th::mkNameG_tc("main", "Main", s); };
  const auto dc = [](const char* s) { return th::mkNameG_d("main", "Main", s); };
  const auto var = [](const char* s) { return th::mkNameG_v("main", "Main", s); };
  struct Case {
    th::Name name;
    const DatatypeInfo* info;
    bool constructor;  // reifyConstructor applies
    bool record;       // reifyRecord applies
  };
  // A type-constructor global name reaches only the type, so no constructor lookup applies to it;
  // a data-constructor global name reaches the constructor.
  const Case cases[] = {
      {n("Point"), &point, true, false},
      {tc("Point"), &point, false, false},
      {dc("Point"), &point, true, false},
      {n("Identity"), &identity, true, false},
      {tc("Identity"), &identity, false, false},
      {dc("Identity"), &identity, true, false},
      {n("runIdentity"), &identity, false, true},
      {var("runIdentity"), &identity, false, true},
      {n("Proxy"), &proxy, true, false},
      {tc("Proxy"), &proxy, false, false},
      {dc("Proxy"), &proxy, true, false},
      {dc("DF"), &df, true, false},
  };
  // Every name gives the full declaration through reifyDatatype, then its constructor through
  // whichever entry applies.
  for (const Case& c : cases) {
    const std::string name = th::showName(c.name);
    const DatatypeInfo got = sarkel::reifyDatatype(env, c.name);
    EXPECT_EQ(got, *c.info) << name << "\n" << sarkel::show(got);
    if (c.constructor) {
      EXPECT_EQ(*sarkel::reifyConstructor(env, c.name), c.info->datatypeCons[0]) << name;
    }
    if (c.record) {
      EXPECT_EQ(*sarkel::reifyRecord(env, c.name), c.info->datatypeCons[0]) << name;
    }
  }
  // The plain name of a data family names the family, not its instance's constructor.
  EXPECT_EQ(qFailure([&] { (void)sarkel::reifyConstructor(env, n("DF")); }),
            "reifyDatatype: Use a value constructor to reify a data family instance");
}

TEST_F(Reify, CallersDeclarationsAreTakenAsGiven) {
  // No kinds given to kind-less variables, no instance repair.
  const th::Info pair = env.reify(n("Pair"));
  env.clearLog();
  DatatypeInfo expected = pairInfo();
  expected.datatypeVars = {unit("a")};
  expected.datatypeInstTypes = {v("a")};
  EXPECT_EQ(sarkel::normalizeInfo(env, pair), expected);
  EXPECT_EQ(sarkel::normalizeDec(env, pair.get_if<th::TyConI>()->dec), expected);
  EXPECT_EQ(env.log(), (Strings{"reifyType Pair", "reifyType Pair"}));

  const th::Dec inst = dataInstD(fam(con("Bool"), v("b")), {normalC("FBool", {fv("b", 77)})});
  // Without repair the foreign variable stays as written.
  EXPECT_EQ(sarkel::normalizeDec(env, inst).datatypeCons[0].constructorFields,
            (std::vector<Type>{fv("b", 77)}));

  // normalizeCon: the fifth argument plays no part.
  const th::Con c = gadtC("Mk", {}, expr(con("Int")));
  // Separate environments start their fresh-name counters alike, so the two results can compare
  // equal.
  th::TestEnv e1;
  th::TestEnv e2;
  const auto viaData = sarkel::normalizeCon(e1, n("Expr"), {unit("a")}, {v("a")}, star(),
                                            DatatypeVariant::Datatype, c);
  EXPECT_EQ(viaData, sarkel::normalizeCon(e2, n("Expr"), {unit("a")}, {v("a")}, star(),
                                          DatatypeVariant::NewtypeInstance, c));
  // The GADT result Expr Int becomes a ~ Int in the context; the constructor has no fields.
  EXPECT_EQ(
      viaData,
      (std::vector<ConstructorInfo>{{n("Mk"), {}, {eq(v("a"), con("Int"))}, {}, {}, normal}}));
}

}  // namespace
