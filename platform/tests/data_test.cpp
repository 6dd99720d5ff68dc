/*
 * Tests hs/data.hpp: descriptions of data types and constructors, the program errors raised when
 * they are misused, and the generic fold, unfold, map and cast operations. A three-constructor
 * Shape type gets a hand-written hs::Data instance. The tests drive it next to the built-in
 * instances for Int, lists, pairs, characters, strings and unit. Spell walks values through gmapQ,
 * and roundTrip feeds gfoldl's fields back into gunfold. programError turns a thrown
 * hs::ProgramError into its message, so each error case compares as a plain string.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hs/data.hpp"
#include "testing/errors.hpp"

namespace {

using hs::data::Constr;
using hs::data::DataType;

// Dot | Box { width :: Int, height :: Int } | Int :* Int
struct Shape {
  // kind is the 1-based constructor index into shapeType(): 1 is Dot, 2 is Box, 3 is :*. a and b
  // are the two fields. The defaulted == compares kind and both fields, and roundTrip relies on it
  // to check that a rebuilt value equals the original.
  hs::data::ConIndex kind;
  std::int64_t a = 0;
  std::int64_t b = 0;
  friend bool operator==(const Shape&, const Shape&) = default;
};

const DataType& shapeType() {
  // Constructors are listed in index order. Box names its two fields, and ":*" is marked infix
  // with no names. The function-local static is built once, so the instance and every test read
  // one shared description.
  static const DataType t = hs::data::mkDataType(
      "Test.Shape", {{"Dot"}, {"Box", {"width", "height"}}, {":*", {}, hs::data::Infix}});
  return t;
}

}  // namespace

template <>
struct hs::Data<Shape> {
  // Curried builder for Box and :*. It takes a and then b, so two(2)(3)(4) gives Shape{2, 3, 4}.
  // gfoldl and gunfold both start from z(two(kind)) and apply k once per field.
  static auto two(hs::data::ConIndex kind) {
    return [kind](std::int64_t a) { return [kind, a](std::int64_t b) { return Shape{kind, a, b}; }; };
  }
  static DataType dataTypeOf() { return shapeType(); }
  static Constr toConstr(const Shape& s) { return hs::data::indexConstr(shapeType(), s.kind); }
  template <class K, class Z>
  static hs::data::ContextOf<Z, Shape> gfoldl(K&& k, Z&& z, const Shape& s) {
    // Dot has no fields: z wraps the finished value and k is never called, so folding Shape{1}
    // visits nothing.
    if (s.kind == 1) return z(Shape{1});
    // Fields reach k first field first: the inner k receives a and the outer one receives b.
    return k(k(z(two(s.kind)), s.a), s.b);
  }
  template <class K, class Z>
  static hs::data::ContextOf<Z, Shape> gunfold(K&& k, Z&& z, const Constr& c) {
    // The constructor's index chooses the shape. Indexes 2 and 3 rebuild two-field values.
    const hs::data::ConIndex i = hs::data::constrIndex(c);
    if (i == 1) return z(Shape{1});
    if (i == 2 || i == 3) {
      using I = std::type_identity<std::int64_t>;
      // Instead of a value, each k gets a std::type_identity tag naming the field's type. The
      // caller's k reads ::type from it to supply that field.
      return k(k(z(two(i)), I{}), I{});
    }
    // Any index other than 1, 2 or 3 ends in a program error whose message is "gunfold".
    hs::errorWithoutStackTrace("gunfold");
  }
};

namespace {

using Int = std::int64_t;

// The constructors of a value, all the way down, in prefix form: "((:) 1 [])".
struct Spell {
  template <class T>
  std::string operator()(const T& x) const {
    // Shows this value's constructor, then spells each immediate field recursively, passing itself
    // as gmapQ's query. A nullary constructor prints bare and any other is parenthesised. For
    // example, Shape{3, 5, 6} gives "(:* 5 6)".
    std::string out = hs::data::showConstr(hs::toConstr(x));
    const std::vector<std::string> fields = hs::gmapQ<std::string>(*this, x);
    if (fields.empty()) return out;
    for (const std::string& f : fields) out += " " + f;
    return "(" + out + ")";
  }
};

template <class F>
std::string programError(F&& f) {
  // Returns the message of a ProgramError thrown by f, or "no error" if f returns normally. It
  // also expects the error to carry no call-stack entries. Other exception types pass through.
  try {
    f();
  } catch (const hs::ProgramError& e) {
    EXPECT_TRUE(e.callStack().entries().empty());
    return e.message();
  }
  return "no error";
}

TEST(Data, DescriptionsOfAnAlgebraicType) {
  const DataType& t = shapeType();
  EXPECT_EQ(hs::data::dataTypeName(t), "Test.Shape");
  const Constr box = hs::data::indexConstr(t, 2);
  EXPECT_EQ(hs::data::showConstr(box), "Box");
  EXPECT_EQ(hs::data::constrFields(box), (std::vector<std::string>{"width", "height"}));
  EXPECT_EQ(hs::data::constrFixity(box), hs::data::Prefix);
  EXPECT_EQ(hs::data::constrFixity(hs::data::indexConstr(t, 3)), hs::data::Infix);
  EXPECT_EQ(hs::data::dataTypeName(hs::data::constrType(box)), "Test.Shape");

  // dataTypeRep returns a variant. For an algebraic type it holds AlgRep, whose constrs are in
  // index order, so constrs[i - 1] has index i.
  const hs::data::DataRep r = hs::data::dataTypeRep(t);
  const auto* rep = std::get_if<hs::data::AlgRep>(&r);
  ASSERT_NE(rep, nullptr);
  ASSERT_EQ(rep->constrs.size(), 3u);
  for (hs::data::ConIndex i = 1; i <= 3; ++i) {
    EXPECT_EQ(hs::data::constrIndex(rep->constrs[static_cast<std::size_t>(i - 1)]), i);
    EXPECT_EQ(rep->constrs[static_cast<std::size_t>(i - 1)], hs::data::indexConstr(t, i));
  }

  // mkConstr finds its index by name among the type's constructors.
  const Constr made = hs::data::mkConstr(t, std::string("Box"), std::vector<std::string>{},
                                         hs::data::Prefix);
  EXPECT_EQ(hs::data::constrIndex(made), 2);
  EXPECT_EQ(made, box);
  // Same index, other data type: a different constructor.
  EXPECT_NE(hs::data::indexConstr(t, 1), hs::data::indexConstr(hs::dataTypeOf<std::vector<Int>>(), 1));
}

// Moved-from descriptions are valid: they can be assigned, and using them otherwise is a program
// error, not a crash.
TEST(Data, MovedFromDescriptionsFailClearly) {
  // t is a copy of the shared static, so moving from it leaves shapeType() intact for the other
  // tests.
  DataType t = shapeType();
  Constr c = hs::data::indexConstr(t, 1);
  const DataType t2 = std::move(t);
  const Constr c2 = std::move(c);
  const std::string typeError = "hs::DataType: used after it was moved from";
  const std::string constrError = "hs::Constr: used after it was moved from";
  EXPECT_EQ(testing_support::programError([&] { (void)hs::data::dataTypeName(t); }), typeError);
  EXPECT_EQ(testing_support::programError([&] { (void)hs::data::dataTypeRep(t); }), typeError);
  EXPECT_EQ(testing_support::programError([&] { (void)hs::data::showConstr(c); }), constrError);
  // Comparing fails when the moved-from Constr is the left operand.
  EXPECT_EQ(testing_support::programError([&] { (void)(c == c2); }), constrError);
  EXPECT_EQ(testing_support::programError([&] {
              std::ostringstream out;
              out << c;
            }),
            constrError);
  // Assigning to moved-from descriptions makes them usable again.
  t = t2;
  c = c2;
  EXPECT_EQ(hs::data::dataTypeName(t), "Test.Shape");
  EXPECT_EQ(c, hs::data::indexConstr(t, 1));
}

TEST(Data, BaseInstances) {
  EXPECT_EQ(hs::data::dataTypeName(hs::dataTypeOf<Int>()), "Prelude.Int");
  EXPECT_TRUE(std::holds_alternative<hs::data::IntRep>(hs::data::dataTypeRep(hs::dataTypeOf<Int>())));
  // Int's constructors are its values. They are shown in decimal, carry an IntConstr rep, and
  // equal the constructor mkIntegralConstr builds for the same number.
  EXPECT_EQ(hs::data::showConstr(hs::toConstr(Int{-7})), "-7");
  EXPECT_EQ(hs::data::constrRep(hs::toConstr(Int{-7})), hs::data::ConstrRep(hs::data::IntConstr{-7}));
  EXPECT_EQ(hs::toConstr(Int{3}), hs::data::mkIntegralConstr(hs::dataTypeOf<Int>(), 3));
  EXPECT_NE(hs::toConstr(Int{3}), hs::toConstr(Int{4}));

  // Lists of any length share the description of Haskell lists: "[]" has index 1 and "(:)" has
  // index 2 with infix fixity.
  const std::vector<Int> none;
  EXPECT_EQ(hs::data::dataTypeName(hs::dataTypeOf(none)), "Prelude.[]");
  EXPECT_EQ(hs::data::showConstr(hs::toConstr(none)), "[]");
  const Constr cons = hs::toConstr(std::vector<Int>{1});
  EXPECT_EQ(hs::data::showConstr(cons), "(:)");
  EXPECT_EQ(hs::data::constrIndex(cons), 2);
  EXPECT_EQ(hs::data::constrFixity(cons), hs::data::Infix);

  // A std::pair is described as the tuple type "(,)", whose constructor is infix.
  const std::pair<Int, bool> p{1, true};
  EXPECT_EQ(hs::data::dataTypeName(hs::dataTypeOf(p)), "Prelude.(,)");
  EXPECT_EQ(hs::data::showConstr(hs::toConstr(p)), "(,)");
  EXPECT_EQ(hs::data::constrFixity(hs::toConstr(p)), hs::data::Infix);
}

TEST(Data, ErrorsOfDescriptions) {
  const DataType opaque = hs::data::mkNoRepType("Test.Opaque");
  // Minimal unfold arguments. z returns the constructor function unchanged, and k applies it to a
  // default-constructed value of the type named by the tag.
  auto z = [](auto g) { return g; };
  auto k = [](auto f, auto type) { return f(typename decltype(type)::type{}); };
  // Each case pairs an action with the exact message of the ProgramError it must raise.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { (void)hs::data::constrIndex(hs::toConstr(Int{7})); },
       "Data.Data.constrIndex is not supported for Prelude.Int, as it is not an algebraic data type."},
      {[&] { (void)hs::data::indexConstr(opaque, 1); },
       "Data.Data.indexConstr is not supported for Test.Opaque, as it is not an algebraic data type."},
      {[] { (void)hs::data::dataTypeConstrs(hs::dataTypeOf<Int>()); },
       "Data.Data.dataTypeConstrs is not supported for Prelude.Int, as it is not an algebraic data type."},
      {[] { (void)hs::data::mkIntegralConstr(shapeType(), 1); },
       "Data.Data.mkIntegralConstr is not supported for Test.Shape, as it is not an Integral data type."},
      {[] { (void)hs::data::constrFields(hs::toConstr(Int{1})); }, "Data.Data.confields"},
      {[] { (void)hs::data::constrFixity(hs::toConstr(Int{1})); }, "Data.Data.confixity"},
      {[&] { (void)hs::gunfold<std::vector<Int>>(k, z, hs::data::indexConstr(shapeType(), 3)); },
       "Data.Data.gunfold(List)"},
      {[&] { (void)hs::gunfold<Int>(k, z, hs::data::indexConstr(shapeType(), 1)); },
       "Data.Data.gunfold: Constructor Dot is not of type Int."},
      {[&] { (void)hs::gunfold<std::pair<Int, Int>>(k, z, hs::data::indexConstr(shapeType(), 2)); },
       "Data.Data.gunfold(tup2)"},
  };
  for (const auto& [run, message] : cases) EXPECT_EQ(programError(run), message);
  // Indexes outside 1..3, and a constructor name the type lacks, must raise some error. Only the
  // fact of failure is checked, not the wording.
  EXPECT_NE(programError([] { (void)hs::data::indexConstr(shapeType(), 4); }), "no error");
  EXPECT_NE(programError([] { (void)hs::data::indexConstr(shapeType(), 0); }), "no error");
  EXPECT_NE(programError([] {
              (void)hs::data::constrIndex(hs::data::mkConstr(shapeType(), std::string("Circle"),
                                                       std::vector<std::string>{},
                                                       hs::data::Prefix));
            }),
            "no error");
}

// A description made of parts that are computed on demand or fail when inspected: building it
// and reading one part leaves the others alone.
TEST(Data, PartsOfAConstructorAreDeferred) {
  // Counts how many times the deferred name computation runs.
  int nameRuns = 0;
  const Constr c = hs::data::mkConstr(
      hs::data::mkNoRepType("Test.Opaque"), hs::Lazy<std::string>::defer([&] {
        ++nameRuns;
        return std::string("abc");
      }),
      std::vector<std::string>{},
      hs::Lazy<hs::data::Fixity>::defer([]() -> hs::data::Fixity {
        // A program error raised with a source location. The test below expects one call-stack
        // entry whose startCol is 2, as given here.
        hs::error("fixity", hs::SrcLoc{"error", "test-0", "Test", "Test", 1, 2, 1, 7});
      }));
  // Building the constructor runs neither deferred part.
  EXPECT_EQ(nameRuns, 0);
  EXPECT_EQ(hs::data::showConstr(c), "abc");
  EXPECT_EQ(hs::data::showConstr(c), "abc");
  // Two showConstr calls ran the name computation once, so its result is kept and reused.
  EXPECT_EQ(nameRuns, 1);
  EXPECT_TRUE(hs::data::constrFields(c).empty());
  try {
    (void)hs::data::constrFixity(c);
    ADD_FAILURE() << "fixity inspected without error";
  } catch (const hs::ProgramError& e) {
    EXPECT_EQ(e.message(), "fixity");
    ASSERT_EQ(e.callStack().entries().size(), 1u);
    EXPECT_EQ(e.callStack().entries()[0].startCol, 2);
  }
  // A constructor of a non-algebraic type has no index. constrIndex reports the error under
  // dataTypeConstrs' name.
  EXPECT_EQ(programError([&] { (void)hs::data::constrIndex(c); }),
            "Data.Data.dataTypeConstrs is not supported for Test.Opaque, as it is not an "
            "algebraic data type.");
  EXPECT_EQ(hs::data::dataTypeName(hs::data::constrType(c)), "Test.Opaque");
}

// gfoldl hands every field, with its own Data capability, to k, first field first; gunfold with
// the value's constructor and the same fields rebuilds the value. Returns the fields' constructor
// names.
template <class T>
std::vector<std::string> roundTrip(const T& x) {
  std::vector<std::string> seen;
  std::deque<std::any> fields;
  // count is the fold's z: it ignores the constructor function and starts the tally at 0. collect,
  // as k, records each field's constructor name, stores the field in a std::any and adds one.
  // gfoldl thus returns the number of fields.
  auto count = [](auto) { return std::size_t{0}; };
  auto collect = [&](std::size_t n, const auto& d) {
    seen.push_back(hs::data::showConstr(hs::toConstr(d)));
    fields.emplace_back(d);
    return n + 1;
  };
  const std::size_t n = hs::gfoldl(collect, count, x);
  EXPECT_EQ(n, seen.size());

  // For the unfold, id is z and next is k. next pops the oldest stored field and casts it to the
  // tagged type, so fields are consumed in the order the fold stored them. A type mismatch throws
  // std::bad_any_cast.
  auto id = [](auto g) { return g; };
  auto next = [&](auto f, auto type) {
    using D = typename decltype(type)::type;
    D d = std::any_cast<D>(fields.front());
    fields.pop_front();
    return f(std::move(d));
  };
  // Rebuilding from x's own constructor must reproduce x and use up every stored field.
  EXPECT_EQ(hs::gunfold<T>(next, id, hs::toConstr(x)), x);
  EXPECT_TRUE(fields.empty());
  return seen;
}

TEST(Data, FoldAndUnfoldRoundTrip) {
  using S = std::vector<std::string>;
  // Dot has no fields, so nothing is seen.
  EXPECT_EQ(roundTrip(Shape{1}), S{});
  EXPECT_EQ(roundTrip(Shape{2, 3, 4}), (S{"3", "4"}));
  EXPECT_EQ(roundTrip(Shape{3, -1, 0}), (S{"-1", "0"}));
  EXPECT_EQ(roundTrip(std::vector<Int>{}), S{});
  // A non-empty list has two immediate fields, head and tail. So {5, 6, 7} yields "5" and the
  // tail's "(:)", while {5} yields "5" and "[]".
  EXPECT_EQ(roundTrip(std::vector<Int>{5, 6, 7}), (S{"5", "(:)"}));
  EXPECT_EQ(roundTrip(std::vector<Int>{5}), (S{"5", "[]"}));
  EXPECT_EQ(roundTrip(std::pair<Int, std::vector<Int>>{1, {}}), (S{"1", "[]"}));
  // Int has no fields, so it folds to nothing.
  EXPECT_EQ(roundTrip(Int{9}), S{});
}

TEST(Data, CharactersStringsAndUnit) {
  EXPECT_EQ(hs::data::dataTypeName(hs::dataTypeOf<char32_t>()), "Prelude.Char");
  EXPECT_TRUE(std::holds_alternative<hs::data::CharRep>(
      hs::data::dataTypeRep(hs::dataTypeOf<char32_t>())));
  EXPECT_EQ(hs::data::showConstr(hs::toConstr(U'a')), "'a'");
  EXPECT_EQ(hs::data::showConstr(hs::toConstr(U'\n')), "'\\n'");
  EXPECT_EQ(hs::data::constrRep(hs::toConstr(U'\u00e9')),
            hs::data::ConstrRep(hs::data::CharConstr{U'\u00e9'}));
  EXPECT_EQ(hs::data::dataTypeName(hs::dataTypeOf<hs::Unit>()), "Prelude.()");
  EXPECT_EQ(hs::data::showConstr(hs::toConstr(hs::unit)), "()");

  // A string is the list of its code points; a stray byte is a code point of its own.
  using S = std::vector<std::string>;
  EXPECT_EQ(hs::data::dataTypeName(hs::dataTypeOf<std::string>()), "Prelude.[]");
  // The empty string is "[]", with no fields to fold.
  EXPECT_EQ(roundTrip(std::string()), S{});
  EXPECT_EQ(roundTrip(std::string("ab")), (S{"'a'", "(:)"}));
  EXPECT_EQ(roundTrip(std::string("\xc3\xa9!")), (S{"'\\233'", "(:)"}));
  EXPECT_EQ(roundTrip(std::string("\xff")), (S{"'\\56575'", "[]"}));
  EXPECT_EQ(roundTrip(hs::unit), S{});
  EXPECT_EQ(roundTrip(U'x'), S{});
  // A pair's fields are its two components: the string's outer constructor "(:)" and unit's "()".
  EXPECT_EQ(roundTrip(std::pair<std::string, hs::Unit>{"x", hs::unit}), (S{"(:)", "()"}));

  auto z = [](auto g) { return g; };
  auto k = [](auto f, auto type) { return f(typename decltype(type)::type{}); };
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { (void)hs::data::mkCharConstr(shapeType(), U'a'); },
       "Data.Data.mkCharConstr is not supported for Test.Shape, as it is not an Char data type."},
      {[] { (void)hs::data::constrFields(hs::toConstr(U'a')); }, "Data.Data.confields"},
      {[&] { (void)hs::gunfold<char32_t>(k, z, hs::data::indexConstr(shapeType(), 1)); },
       "Data.Data.gunfold: Constructor Dot is not of type Char."},
      {[&] { (void)hs::gunfold<hs::Unit>(k, z, hs::data::indexConstr(shapeType(), 2)); },
       "Data.Data.gunfold(unit)"},
      {[&] { (void)hs::gunfold<std::string>(k, z, hs::data::indexConstr(shapeType(), 3)); },
       "Data.Data.gunfold(List)"},
  };
  for (const auto& [run, message] : cases) EXPECT_EQ(programError(run), message);
}

TEST(Data, InstanceHelpers) {
  // curried turns a three-argument callable into nested one-argument calls, keeping argument
  // order: 5 - 2 gives "3", then "!" is appended.
  const auto add3 = hs::data::curried<Int, Int, std::string>(
      [](Int a, Int b, std::string c) { return std::to_string(a - b) + c; });
  EXPECT_EQ(add3(5)(2)("!"), "3!");
  // With no arguments, curried calls the function at once and yields its result.
  EXPECT_EQ(hs::data::curried([] { return 7; }), 7);
  std::vector<std::string> order;
  auto k = [&](std::string acc, const auto& x) {
    order.push_back(std::to_string(x));
    return acc + std::to_string(x);
  };
  // foldFields threads the accumulator through k from left to right, one call per value: "<"
  // becomes "<1", then "<12", then "<123".
  EXPECT_EQ(hs::data::foldFields(k, std::string("<"), Int{1}, Int{2}, Int{3}), "<123");
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3"}));
  auto kt = [](std::string acc, auto type) {
    return acc + hs::data::dataTypeName(hs::dataTypeOf<typename decltype(type)::type>()) + ";";
  };
  // unfoldFields passes k one type tag per listed type, in order. With an empty list it returns
  // the start value unchanged.
  EXPECT_EQ((hs::data::unfoldFields<Int, char32_t>(kt, std::string())),
            "Prelude.Int;Prelude.Char;");
  EXPECT_EQ(hs::data::unfoldFields<>(kt, std::string("x")), "x");
}

TEST(Data, GenericWalksRecurseThroughFields) {
  // A list of pairs, the presentation of a map.
  const std::vector<std::pair<Int, Int>> pairs{{1, 2}, {3, 4}};
  EXPECT_EQ(Spell{}(pairs), "((:) ((,) 1 2) ((:) ((,) 3 4) []))");
  EXPECT_EQ(Spell{}(Shape{3, 5, 6}), "(:* 5 6)");

  // gmapT reaches the immediate fields only.
  auto inc = [](const auto& d) {
    using D = std::decay_t<decltype(d)>;
    if constexpr (std::is_same_v<D, Int>)
      return D(d + 1);
    else
      return d;
  };
  // gmapT applies inc to each immediate field and rebuilds the value with the same constructor.
  EXPECT_EQ(hs::gmapT(inc, std::pair<Int, Int>{1, 2}), (std::pair<Int, Int>{2, 3}));
  // Only the head is an Int field. The tail is a list, which inc returns unchanged, so {1, 2, 3}
  // becomes {2, 2, 3}.
  EXPECT_EQ(hs::gmapT(inc, std::vector<Int>{1, 2, 3}), (std::vector<Int>{2, 2, 3}));
  EXPECT_EQ(hs::gmapT(inc, Shape{2, 1, 1}), (Shape{2, 2, 2}));
  // Int has no fields, so gmapT leaves 5 alone.
  EXPECT_EQ(hs::gmapT(inc, Int{5}), 5);
}

// Tags for one- and two-parameter type constructors. Each exposes an apply alias template that
// dataCast1 and dataCast2 match against T.
struct VecTag {
  template <class X>
  using apply = std::vector<X>;
};
struct OptTag {
  template <class X>
  using apply = std::optional<X>;
};
struct PairTag {
  template <class X, class Y>
  using apply = std::pair<X, Y>;
};

TEST(Data, CastsCompareTypeConstructors) {
  int calls = 0;
  // Receives a tag for the type argument found by the cast. calls counts how many times a cast
  // invokes it.
  auto name1 = [&](auto t) {
    ++calls;
    return hs::data::dataTypeName(hs::dataTypeOf<typename decltype(t)::type>());
  };
  using R = std::string;
  // When T is the tag's constructor applied to some X, dataCast1 calls name1 with a tag of X and
  // returns its result. For std::vector<Int> that result is "Prelude.Int".
  EXPECT_EQ((hs::dataCast1<std::vector<Int>, VecTag, R>(name1)), "Prelude.Int");
  EXPECT_EQ((hs::dataCast1<std::vector<std::pair<Int, Int>>, VecTag, R>(name1)), "Prelude.(,)");
  EXPECT_EQ(calls, 2);
  // On a mismatch the result is nullopt, and name1 is not called, so calls stays at 2.
  EXPECT_EQ((hs::dataCast1<std::vector<Int>, OptTag, R>(name1)), std::nullopt);
  EXPECT_EQ((hs::dataCast1<std::vector<Int>, PairTag, R>(name1)), std::nullopt);
  EXPECT_EQ((hs::dataCast1<Int, VecTag, R>(name1)), std::nullopt);
  EXPECT_EQ((hs::dataCast1<Shape, VecTag, R>(name1)), std::nullopt);
  EXPECT_EQ((hs::dataCast1<std::pair<Int, Int>, VecTag, R>(name1)), std::nullopt);
  EXPECT_EQ(calls, 2);

  auto name2 = [&](auto a, auto b) {
    ++calls;
    return hs::data::dataTypeName(hs::dataTypeOf<typename decltype(a)::type>()) + " " +
           hs::data::dataTypeName(hs::dataTypeOf<typename decltype(b)::type>());
  };
  // dataCast2 matches a two-parameter constructor and passes one tag per argument, in order.
  EXPECT_EQ((hs::dataCast2<std::pair<Int, std::vector<Int>>, PairTag, R>(name2)),
            "Prelude.Int Prelude.[]");
  EXPECT_EQ(calls, 3);
  // None of these types is the tag's two-parameter constructor, so each gives nullopt without
  // calling name2.
  EXPECT_EQ((hs::dataCast2<std::vector<Int>, PairTag, R>(name2)), std::nullopt);
  EXPECT_EQ((hs::dataCast2<std::pair<Int, Int>, VecTag, R>(name2)), std::nullopt);
  EXPECT_EQ((hs::dataCast2<Int, PairTag, R>(name2)), std::nullopt);
  EXPECT_EQ(calls, 3);
}

}  // namespace
