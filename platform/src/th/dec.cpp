/*
 * Renders Template-Haskell-style syntax trees (constructors, declarations, reify information,
 * strictness and fixity) as Haskell `Show`-style text, appending to a caller's string. Every
 * writer takes a precedence `d` and brackets a constructor application only when `d` exceeds 10,
 * giving its fields precedence 11. `put` overloads route each field type, including vectors,
 * optionals, pairs and triples, to the matching writer, and `ctor` lays out a constructor name and
 * its fields through them. The public `show` and `operator<<` entry points start at precedence 0
 * and build a fresh string. The file also defines the shared moved-from nodes for `Con`, `Dec` and
 * `Info`.
 */
#include "hs/th/syntax/dec.hpp"

#include <new>
#include <ostream>
#include <string_view>

#include "hs/show.hpp"
#include "hs/stack.hpp"

namespace hs::th {

namespace {

// ---- Writers of the derived text forms -------------------------------------------------------

void put(int d, const Name& n, std::string& out) { th::showsPrec(d, n, out); }
// Each node type forwards to `th::showsPrec`, so the generic writers below can recurse into any
// field type by overload resolution alone.
void put(int d, const Type& t, std::string& out) { th::showsPrec(d, t, out); }
void put(int d, const TyVarBndrUnit& b, std::string& out) { th::showsPrec(d, b, out); }
void put(int d, const TyVarBndrSpec& b, std::string& out) { th::showsPrec(d, b, out); }
void put(int d, const Bang& b, std::string& out) { th::showsPrec(d, b, out); }
void put(int d, const Con& c, std::string& out) { th::showsPrec(d, c, out); }
void put(int d, const Dec& x, std::string& out) { th::showsPrec(d, x, out); }
void put(int d, const DerivClause& c, std::string& out) { th::showsPrec(d, c, out); }
void put(int d, const TySynEqn& e, std::string& out) { th::showsPrec(d, e, out); }
void put(int d, int n, std::string& out) { hs::showsPrec(d, n, out); }
// Booleans and strings are atoms and ignore the precedence; strings go out as quoted literals with
// escapes.
void put(int, bool b, std::string& out) { out += b ? "True" : "False"; }
void put(int, const std::string& s, std::string& out) { hs::detail::showUtf8Literal(s, out); }
// Declared ahead so the templates and `ctor`, whose calls see only what is declared before them
// for plain and `std` types, can reach every overload whatever order the definitions take.
void put(int d, const FunDep& f, std::string& out);
void put(int d, const DerivStrategy& s, std::string& out);
void put(int d, const TypeFamilyHead& h, std::string& out);
void put(int d, const FamilyResultSig& s, std::string& out);
void put(int d, const InjectivityAnn& a, std::string& out);
template <class T>
void put(int, const std::vector<T>& xs, std::string& out);
template <class T>
void put(int d, const std::optional<T>& x, std::string& out);
template <class A, class B>
void put(int, const std::pair<A, B>& p, std::string& out);
template <class A, class B, class C>
void put(int, const std::tuple<A, B, C>& t, std::string& out);

template <class T>
void put(int, const std::vector<T>& xs, std::string& out) {
  // Brackets already delimit each element, so elements are written at precedence 0; an empty
  // vector gives "[]".
  out += '[';
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i > 0) out += ',';
    put(0, xs[i], out);
  }
  out += ']';
}
template <class T>
void put(int d, const std::optional<T>& x, std::string& out) {
  // An empty optional is the bare atom "Nothing". Otherwise "Just x" with `x` at 11, bracketed
  // above 10: as a constructor field it reads "(Just (KindSig ...))".
  if (!x) {
    out += "Nothing";
    return;
  }
  if (d > 10) out += '(';
  out += "Just ";
  put(11, *x, out);
  if (d > 10) out += ')';
}
template <class A, class B>
void put(int, const std::pair<A, B>& p, std::string& out) {
  // Parentheses and commas delimit the components, so each is written at precedence 0, as in
  // "(a,b)".
  out += '(';
  put(0, p.first, out);
  out += ',';
  put(0, p.second, out);
  out += ')';
}
template <class A, class B, class C>
void put(int, const std::tuple<A, B, C>& t, std::string& out) {
  out += '(';
  put(0, std::get<0>(t), out);
  out += ',';
  put(0, std::get<1>(t), out);
  out += ',';
  put(0, std::get<2>(t), out);
  out += ')';
}

// A constructor and its fields, each at precedence 11; brackets above 10 when it has fields.
template <class... F>
void ctor(int d, std::string_view name, std::string& out, const F&... fields) {
  // A constructor without fields is an atom and stays bare even at 11. With fields, `ctor(11,
  // "FunDep", out, from, to)` gives "(FunDep [..] [..])", and at 0 it gives "FunDep [..] [..]".
  const bool paren = d > 10 && sizeof...(F) > 0;
  if (paren) out += '(';
  out += name;
  ((out += ' ', put(11, fields, out)), ...);
  if (paren) out += ')';
}

void put(int d, const FunDep& f, std::string& out) { ctor(d, "FunDep", out, f.from, f.to); }
void put(int d, const DerivStrategy& s, std::string& out) {
  // The alternative the variant holds picks, at compile time, which branch is compiled into that
  // instantiation of the lambda.
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, StockStrategy>) ctor(d, "StockStrategy", out);
        if constexpr (std::is_same_v<X, AnyclassStrategy>) ctor(d, "AnyclassStrategy", out);
        if constexpr (std::is_same_v<X, NewtypeStrategy>) ctor(d, "NewtypeStrategy", out);
        if constexpr (std::is_same_v<X, ViaStrategy>) ctor(d, "ViaStrategy", out, x.via);
      },
      s);
}
void put(int d, const FamilyResultSig& s, std::string& out) {
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, NoSig>) ctor(d, "NoSig", out);
        if constexpr (std::is_same_v<X, KindSig>) ctor(d, "KindSig", out, x.kind);
        if constexpr (std::is_same_v<X, TyVarSig>) ctor(d, "TyVarSig", out, x.binder);
      },
      s);
}
void put(int d, const InjectivityAnn& a, std::string& out) {
  ctor(d, "InjectivityAnn", out, a.result, a.determined);
}
// The fields are written in the order name, binders, result signature, injectivity annotation,
// which the Haskell form expects.
void put(int d, const TypeFamilyHead& h, std::string& out) {
  ctor(d, "TypeFamilyHead", out, h.name, h.binders, h.result, h.injectivity);
}

template <class F>
std::string render(F&& f) {
  std::string out;
  f(out);
  return out;
}

}  // namespace

// Enum writers ignore the precedence because every value is a nullary constructor; a value outside
// the listed cases appends nothing.
void showsPrec(int, SourceUnpackedness u, std::string& out) {
  switch (u) {
    case SourceUnpackedness::NoSourceUnpackedness: out += "NoSourceUnpackedness"; break;
    case SourceUnpackedness::SourceNoUnpack: out += "SourceNoUnpack"; break;
    case SourceUnpackedness::SourceUnpack: out += "SourceUnpack"; break;
  }
}
void showsPrec(int, SourceStrictness s, std::string& out) {
  switch (s) {
    case SourceStrictness::NoSourceStrictness: out += "NoSourceStrictness"; break;
    case SourceStrictness::SourceLazy: out += "SourceLazy"; break;
    case SourceStrictness::SourceStrict: out += "SourceStrict"; break;
  }
}
// Written by hand with the same rule as `ctor`: at 11, this gives "(Bang SourceUnpack
// SourceStrict)".
void showsPrec(int d, const Bang& b, std::string& out) {
  if (d > 10) out += '(';
  out += "Bang ";
  showsPrec(11, b.unpackedness, out);
  out += ' ';
  showsPrec(11, b.strictness, out);
  if (d > 10) out += ')';
}

void showsPrec(int d, const Con& c, std::string& out) {
  // Constructors nest (`ForallC` holds a `Con`, and fields hold types), so the recursion is as
  // deep as the tree; the whole visit runs inside `hs::withStack`.
  hs::withStack([&] {
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, NormalC>) ctor(d, "NormalC", out, x.name, x.fields);
          if constexpr (std::is_same_v<X, RecC>) ctor(d, "RecC", out, x.name, x.fields);
          if constexpr (std::is_same_v<X, InfixC>) ctor(d, "InfixC", out, x.left, x.name, x.right);
          if constexpr (std::is_same_v<X, ForallC>)
            ctor(d, "ForallC", out, x.binders, x.context, x.con);
          if constexpr (std::is_same_v<X, GadtC>)
            ctor(d, "GadtC", out, x.names, x.fields, x.result);
          if constexpr (std::is_same_v<X, RecGadtC>)
            ctor(d, "RecGadtC", out, x.names, x.fields, x.result);
        },
        c.node());
  });
}

void showsPrec(int d, const DerivClause& c, std::string& out) {
  ctor(d, "DerivClause", out, c.strategy, c.classes);
}
void showsPrec(int d, const TySynEqn& e, std::string& out) {
  ctor(d, "TySynEqn", out, e.binders, e.lhs, e.rhs);
}

void showsPrec(int d, const Dec& dec, std::string& out) {
  // Declarations nest through class bodies and constructors, so this recursion is also wrapped in
  // `hs::withStack`.
  hs::withStack([&] {
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, DataD>)
            ctor(d, "DataD", out, x.context, x.name, x.binders, x.kind, x.cons, x.derivs);
          if constexpr (std::is_same_v<X, NewtypeD>)
            ctor(d, "NewtypeD", out, x.context, x.name, x.binders, x.kind, x.con, x.derivs);
          if constexpr (std::is_same_v<X, TypeDataD>)
            ctor(d, "TypeDataD", out, x.name, x.binders, x.kind, x.cons);
          if constexpr (std::is_same_v<X, DataInstD>)
            ctor(d, "DataInstD", out, x.context, x.binders, x.head, x.kind, x.cons, x.derivs);
          if constexpr (std::is_same_v<X, NewtypeInstD>)
            ctor(d, "NewtypeInstD", out, x.context, x.binders, x.head, x.kind, x.con, x.derivs);
          if constexpr (std::is_same_v<X, DataFamilyD>)
            ctor(d, "DataFamilyD", out, x.name, x.binders, x.kind);
          if constexpr (std::is_same_v<X, TySynD>) ctor(d, "TySynD", out, x.name, x.binders, x.rhs);
          if constexpr (std::is_same_v<X, TySynInstD>) ctor(d, "TySynInstD", out, x.eqn);
          if constexpr (std::is_same_v<X, PragmaD>) {
            if (d > 10) out += '(';
            out += "PragmaD ";
            ctor(11, "LineP", out, x.pragma.line, x.pragma.file);
            if (d > 10) out += ')';
          }
          if constexpr (std::is_same_v<X, ClassD>)
            ctor(d, "ClassD", out, x.context, x.name, x.binders, x.funDeps, x.decs);
          if constexpr (std::is_same_v<X, OpenTypeFamilyD>) ctor(d, "OpenTypeFamilyD", out, x.head);
          if constexpr (std::is_same_v<X, ClosedTypeFamilyD>)
            ctor(d, "ClosedTypeFamilyD", out, x.head, x.eqns);
          if constexpr (std::is_same_v<X, SigD>) ctor(d, "SigD", out, x.name, x.type);
        },
        dec.node());
  });
}

void showsPrec(int, FixityDirection dir, std::string& out) {
  switch (dir) {
    case FixityDirection::InfixL: out += "InfixL"; break;
    case FixityDirection::InfixR: out += "InfixR"; break;
    case FixityDirection::InfixN: out += "InfixN"; break;
  }
}
// The precedence and direction are written at 11, as fields of the constructor: "Fixity 9 InfixL"
// at 0 and "(Fixity 9 InfixL)" above 10.
void showsPrec(int d, const Fixity& f, std::string& out) {
  if (d > 10) out += '(';
  out += "Fixity ";
  hs::showsPrec(11, f.precedence, out);
  out += ' ';
  showsPrec(11, f.direction, out);
  if (d > 10) out += ')';
}

// `Info` itself is not wrapped in `hs::withStack`; the declarations it holds are written through
// the `Dec` writer, which is.
void showsPrec(int d, const Info& i, std::string& out) {
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, ClassI>) ctor(d, "ClassI", out, x.dec, x.instances);
        if constexpr (std::is_same_v<X, ClassOpI>)
          ctor(d, "ClassOpI", out, x.name, x.type, x.parent);
        if constexpr (std::is_same_v<X, TyConI>) ctor(d, "TyConI", out, x.dec);
        if constexpr (std::is_same_v<X, FamilyI>) ctor(d, "FamilyI", out, x.dec, x.instances);
        if constexpr (std::is_same_v<X, PrimTyConI>)
          ctor(d, "PrimTyConI", out, x.name, x.arity, x.unlifted);
        if constexpr (std::is_same_v<X, DataConI>)
          ctor(d, "DataConI", out, x.name, x.type, x.parent);
        if constexpr (std::is_same_v<X, PatSynI>) ctor(d, "PatSynI", out, x.name, x.type);
        if constexpr (std::is_same_v<X, VarI>) ctor(d, "VarI", out, x.name, x.type, x.dec);
        if constexpr (std::is_same_v<X, TyVarI>) ctor(d, "TyVarI", out, x.name, x.type);
      },
      i.node());
}

// Starting at 0 leaves the outermost constructor unbracketed.
std::string show(const Bang& b) {
  return render([&](std::string& o) { showsPrec(0, b, o); });
}
std::string show(const Con& c) {
  return render([&](std::string& o) { showsPrec(0, c, o); });
}
std::string show(const Dec& d) {
  return render([&](std::string& o) { showsPrec(0, d, o); });
}
std::string show(const Fixity& f) {
  return render([&](std::string& o) { showsPrec(0, f, o); });
}
std::string show(const Info& i) {
  return render([&](std::string& o) { showsPrec(0, i, o); });
}
std::ostream& operator<<(std::ostream& os, const Bang& b) { return os << show(b); }
std::ostream& operator<<(std::ostream& os, const Con& c) { return os << show(c); }
std::ostream& operator<<(std::ostream& os, const Dec& d) { return os << show(d); }
// Direction has no `show`, so it is rendered here directly at 0.
std::ostream& operator<<(std::ostream& os, FixityDirection dir) {
  std::string s;
  showsPrec(0, dir, s);
  return os << s;
}
std::ostream& operator<<(std::ostream& os, const Fixity& f) { return os << show(f); }
std::ostream& operator<<(std::ostream& os, const Info& i) { return os << show(i); }

// The moved-from nodes: the unit's constructor, declaration and information. Built before the
// library's other statics, should one of them move a value and read what the move leaves.

namespace {
// A nullary constructor with no fields, named by its global data-constructor name.
NormalC unitCon() { return NormalC{mkNameG_d("ghc-prim", "GHC.Tuple", "()"), {}}; }
DataD unitDecl() {
  // Empty context, binders and deriving clauses, no kind, and the single unit constructor.
  return DataD{{}, mkNameG_tc("ghc-prim", "GHC.Tuple", "()"), {}, std::nullopt, {unitCon()}, {}};
}
}  // namespace

// Priority 101 is the earliest that user code may ask for, so these nodes are built before statics
// of the default priority that might read them.
[[gnu::init_priority(101)]] const detail::Immortal<Con::Node> detail::MovedFrom<Con::Node>::node{
    std::in_place_type<NormalC>, unitCon()};
[[gnu::init_priority(101)]] const detail::Immortal<Dec::Node> detail::MovedFrom<Dec::Node>::node{
    std::in_place_type<DataD>, unitDecl()};
[[gnu::init_priority(101)]] const detail::Immortal<Info::Node> detail::MovedFrom<Info::Node>::node{
    std::in_place_type<TyConI>, TyConI{unitDecl()}};

}  // namespace hs::th
