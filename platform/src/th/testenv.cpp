/*
 * Keeps an in-memory registry of declarations and answers reify, reifyType, reifyFixity and
 * newName queries from it. declare breaks each declaration into per-name-space Info entries,
 * constructor and selector types, family and instance lists, and kinds derived from kinded
 * binders. Quantified types come from the free-variable walk. Each query first logs itself and
 * checks the failures set with failOn, then looks names up through resolve, which maps global
 * names onto registered keys. Later entries for a name replace earlier ones, except instance
 * lists, which only grow.
 */
#include "hs/th/testenv.hpp"

#include <algorithm>

#include "hs/stack.hpp"

namespace hs::th {

namespace {

// ---- Type walks for the registry (recursive, through hs::withStack) ---------------------------

void addOnce(std::vector<Name>& xs, const Name& n) {
  // Linear search, which keeps first-occurrence order in the output.
  if (std::find(xs.begin(), xs.end(), n) == xs.end()) xs.push_back(n);
}

// The variables a type uses without binding them, in first-occurrence order.
void freeVars(const Type& t, std::vector<Name>& bound, std::vector<Name>& out);

template <class Flag>
void freeVarsUnder(const std::vector<TyVarBndr<Flag>>& bs, const std::vector<const Type*>& inner,
                   std::vector<Name>& bound, std::vector<Name>& out) {
  // Each binder's kind is walked with only the earlier binders in scope, and the binder is then
  // bound for later kinds and the inner types, so in forall a (b :: a). b nothing is free.
  // Truncating to mark unbinds exactly these binders and leaves enclosing ones in place.
  const std::size_t mark = bound.size();
  for (const auto& b : bs) {
    if (const Kind* k = b.kind()) freeVars(*k, bound, out);
    bound.push_back(b.name());
  }
  for (const Type* t : inner) freeVars(*t, bound, out);
  bound.resize(mark);
}

void freeVars(const Type& t, std::vector<Name>& bound, std::vector<Name>& out) {
  // Each node visited is one more layer through hs::withStack.
  hs::withStack([&] {
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, VarT>) {
            // A variable counts only when no enclosing binder names it.
            if (std::find(bound.begin(), bound.end(), x.name) == bound.end()) addOnce(out, x.name);
          } else if constexpr (std::is_same_v<X, ForallT>) {
            // The context predicates and the body share the forall's binders and are walked in
            // that order.
            std::vector<const Type*> inner;
            for (const Type& p : x.context) inner.push_back(&p);
            inner.push_back(&x.body);
            freeVarsUnder(x.binders, inner, bound, out);
          } else if constexpr (std::is_same_v<X, ForallVisT>) {
            freeVarsUnder(x.binders, {&x.body}, bound, out);
          } else if constexpr (std::is_same_v<X, AppT>) {
            freeVars(x.fun, bound, out);
            freeVars(x.arg, bound, out);
          } else if constexpr (std::is_same_v<X, AppKindT> || std::is_same_v<X, SigT>) {
            freeVars(x.type, bound, out);
            freeVars(x.kind, bound, out);
          } else if constexpr (requires { x.left; }) {
            freeVars(x.left, bound, out);
            freeVars(x.right, bound, out);
          } else if constexpr (std::is_same_v<X, ParensT> || std::is_same_v<X, ImplicitParamT>) {
            freeVars(x.type, bound, out);
          }
        },
        t.node());
  });
}

// One bound list is shared, but each walk restores it, so every type starts with nothing bound.
// out stays free of duplicates across all the types.
std::vector<Name> freeVarsOf(const std::vector<const Type*>& ts) {
  std::vector<Name> bound;
  std::vector<Name> out;
  for (const Type* t : ts) freeVars(*t, bound, out);
  return out;
}

// Builds a -> b as the arrow constructor applied to both sides.
Type arrow(Type a, Type b) { return AppT{AppT{ArrowT{}, std::move(a)}, std::move(b)}; }

// forall binders. context => body; the body alone when there is neither. Without binders the
// type is quantified over its free variables.
Type quantified(std::vector<TyVarBndrSpec> binders, Cxt context, Type body) {
  // Binders given by the caller switch this off, and any remaining free variables then stay
  // unbound. Body a -> Maybe a with no context yields forall a. a -> Maybe a, with a marked
  // specified.
  if (binders.empty()) {
    std::vector<const Type*> all;
    for (const Type& p : context) all.push_back(&p);
    all.push_back(&body);
    for (const Name& v : freeVarsOf(all)) binders.push_back(PlainTV<Specificity>{v, SpecifiedSpec});
  }
  // A type with no variables and no context comes back without a ForallT wrapper.
  if (binders.empty() && context.empty()) return body;
  return ForallT{std::move(binders), std::move(context), std::move(body)};
}

// Copies the binders with the specified flag and keeps any kind annotation.
std::vector<TyVarBndrSpec> specified(const std::vector<TyVarBndrUnit>& bs) {
  std::vector<TyVarBndrSpec> out;
  for (const auto& b : bs) {
    if (const Kind* k = b.kind())
      out.push_back(KindedTV<Specificity>{b.name(), SpecifiedSpec, *k});
    else
      out.push_back(PlainTV<Specificity>{b.name(), SpecifiedSpec});
  }
  return out;
}

// The kind of a declaration whose binders are all kinded and independent of one another.
std::optional<Kind> declaredKind(const std::vector<TyVarBndrUnit>& bs,
                                 const std::optional<Kind>& result) {
  // With no result kind the declaration is taken to end in StarT.
  Kind k = result ? *result : Kind(StarT{});
  std::vector<const Type*> kinds;
  for (const auto& b : bs) {
    // One unkinded binder means no kind can be written, so none is recorded.
    if (!b.isKinded()) return std::nullopt;
    kinds.push_back(b.kind());
  }
  kinds.push_back(&k);
  const std::vector<Name> vars = freeVarsOf(kinds);
  // A binder named in another binder's kind or in the result makes the kind dependent, and such
  // declarations get none.
  for (const auto& b : bs)
    if (std::find(vars.begin(), vars.end(), b.name()) != vars.end()) return std::nullopt;
  // Folding from the last binder builds k1 -> k2 -> ... -> result. For (a :: k) (b :: j) with no
  // result this gives forall k j. k -> j -> StarT, with the free k and j becoming specified
  // binders in first-occurrence order.
  for (std::size_t i = bs.size(); i-- > 0;) k = arrow(*bs[i].kind(), std::move(k));
  std::vector<TyVarBndrSpec> over;
  for (const Name& v : vars) over.push_back(PlainTV<Specificity>{v, SpecifiedSpec});
  if (over.empty()) return k;
  return Kind(ForallT{std::move(over), {}, std::move(k)});
}

// For T with binders a b this gives T a b, each binder as a plain variable.
Type applied(const Name& tc, const std::vector<TyVarBndrUnit>& bs) {
  Type t = ConT{tc};
  for (const auto& b : bs) t = AppT{std::move(t), VarT{b.name()}};
  return t;
}

// The type constructor heading an application, if it is one.
std::optional<Name> headName(const Type& t) {
  // Peels applications from the function side and strips kind applications, parentheses and
  // signatures, so for (Maybe :: k) a the head is Maybe. Any other head, such as a variable, gives
  // no name.
  const Type* h = &t;
  while (true) {
    if (const auto* a = h->get_if<AppT>())
      h = &a->fun;
    else if (const auto* k = h->get_if<AppKindT>())
      h = &k->type;
    else if (const auto* p = h->get_if<ParensT>())
      h = &p->type;
    else if (const auto* s = h->get_if<SigT>())
      h = &s->type;
    else
      break;
  }
  if (const auto* c = h->get_if<ConT>()) return c->name;
  return std::nullopt;
}

std::string nameText(const Name& n) { return showName(n); }

// The name space of what the information describes: pattern synonyms are spelled and looked up
// like data constructors, type variables like types.
NameSpace spaceOf(const Info& info) {
  return std::visit(
      [](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, DataConI> || std::is_same_v<X, PatSynI>)
          return NameSpace::DataName;
        else if constexpr (std::is_same_v<X, VarI> || std::is_same_v<X, ClassOpI>)
          return NameSpace::VarName;
        else
          return NameSpace::TcClsName;
      },
      info.node());
}

// Word written before each query in the log. A value outside the enumeration gives an empty word.
const char* queryWord(TestEnv::Query q) {
  switch (q) {
    case TestEnv::Query::Reify: return "reify";
    case TestEnv::Query::ReifyType: return "reifyType";
    case TestEnv::Query::ReifyFixity: return "reifyFixity";
    case TestEnv::Query::NewName: return "newName";
  }
  return "";
}

}  // namespace

// ---- Registry ---------------------------------------------------------------------------------

void TestEnv::declareCons(const std::vector<Con>& cons, const Name& parent, const Type& head,
                          const std::vector<TyVarBndrUnit>* binders) {
  // Each constructor adds entries for all its names and for its record selectors.
  for (const Con& con : cons) {
    std::vector<TyVarBndrSpec> own;
    Cxt context;
    const Con* c = &con;
    // Nested ForallC layers are flattened, outer binders and context first, down to the
    // constructor they wrap.
    while (const auto* f = c->get_if<ForallC>()) {
      own.insert(own.end(), f->binders.begin(), f->binders.end());
      context.insert(context.end(), f->context.begin(), f->context.end());
      c = &f->con;
    }
    std::vector<Name> names;
    std::vector<Type> fields;
    std::vector<std::pair<Name, Type>> selectors;
    // Ordinary constructors return the declared head, and GADT ones replace it with their own
    // result type.
    const Type* result = &head;
    bool gadt = false;
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, NormalC>) {
            names.push_back(x.name);
            // Strictness annotations are dropped, since only field types go into the constructor
            // type.
            for (const auto& [b, t] : x.fields) fields.push_back(t);
          } else if constexpr (std::is_same_v<X, RecC>) {
            names.push_back(x.name);
            for (const auto& [n, b, t] : x.fields) {
              fields.push_back(t);
              selectors.emplace_back(n, t);
            }
          } else if constexpr (std::is_same_v<X, InfixC>) {
            names.push_back(x.name);
            fields.push_back(x.left.second);
            fields.push_back(x.right.second);
          } else if constexpr (std::is_same_v<X, GadtC>) {
            names = x.names;
            for (const auto& [b, t] : x.fields) fields.push_back(t);
            result = &x.result;
            gadt = true;
          } else if constexpr (std::is_same_v<X, RecGadtC>) {
            names = x.names;
            for (const auto& [n, b, t] : x.fields) {
              fields.push_back(t);
              selectors.emplace_back(n, t);
            }
            result = &x.result;
            gadt = true;
          }
        },
        c->node());
    // A GADT constructor binds only its own variables. Others are quantified over the parent's
    // binders first, then their own. A null binders pointer, as for an instance without explicit
    // binders, leaves only the constructor's own binders. With none at all, quantified falls back
    // to free variables.
    std::vector<TyVarBndrSpec> over;
    if (!gadt && binders != nullptr) over = specified(*binders);
    over.insert(over.end(), own.begin(), own.end());
    Type body = *result;
    // Fields fold from the right, so fields t1 t2 with result R give t1 -> t2 -> R.
    for (std::size_t i = fields.size(); i-- > 0;) body = arrow(fields[i], std::move(body));
    const Type type = quantified(over, context, std::move(body));
    // A later constructor of the same name replaces the earlier entry.
    for (const Name& n : names)
      space(NameSpace::DataName).insert_or_assign(n, Info(DataConI{n, type, parent}));
    // A selector's type is result -> field type with no context, and when outer is empty it is
    // quantified over its free variables. A selector shared by several constructors is
    // overwritten, and the last one wins.
    for (const auto& [sel, fieldType] : selectors) {
      std::vector<TyVarBndrSpec> outer;
      if (!gadt && binders != nullptr) outer = specified(*binders);
      const Type selType = quantified(std::move(outer), {}, arrow(*result, fieldType));
      space(NameSpace::VarName).insert_or_assign(sel, Info(VarI{sel, selType, std::nullopt}));
    }
  }
}

void TestEnv::declare(const Dec& d) {
  // Declarations of kinds not matched below are ignored.
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        // Registers the type constructor, a kind when declaredKind yields one, and the
        // constructors against the head applied to the binders.
        if constexpr (std::is_same_v<X, DataD> || std::is_same_v<X, TypeDataD>) {
          space(NameSpace::TcClsName).insert_or_assign(x.name, Info(TyConI{d}));
          if (auto k = declaredKind(x.binders, x.kind)) declaredKinds_.insert_or_assign(x.name, *k);
          declareCons(x.cons, x.name, applied(x.name, x.binders), &x.binders);
        } else if constexpr (std::is_same_v<X, NewtypeD>) {
          space(NameSpace::TcClsName).insert_or_assign(x.name, Info(TyConI{d}));
          if (auto k = declaredKind(x.binders, x.kind)) declaredKinds_.insert_or_assign(x.name, *k);
          declareCons({x.con}, x.name, applied(x.name, x.binders), &x.binders);
        } else if constexpr (std::is_same_v<X, DataInstD> || std::is_same_v<X, NewtypeInstD>) {
          // An instance with no constructor at its head, such as a variable, is dropped entirely,
          // constructors included.
          const std::optional<Name> family = headName(x.head);
          if (!family) return;
          // Declaring one instance twice lists it twice.
          instances_[*family].push_back(d);
          const std::vector<TyVarBndrUnit>* bs = x.binders ? &*x.binders : nullptr;
          if constexpr (std::is_same_v<X, DataInstD>)
            declareCons(x.cons, *family, x.head, bs);
          else
            declareCons({x.con}, *family, x.head, bs);
        } else if constexpr (std::is_same_v<X, DataFamilyD>) {
          // Families are found through families_ rather than the name spaces, and reify reports
          // them as FamilyI.
          families_.insert_or_assign(x.name, d);
          if (auto k = declaredKind(x.binders, x.kind)) declaredKinds_.insert_or_assign(x.name, *k);
        } else if constexpr (std::is_same_v<X, OpenTypeFamilyD> ||
                             std::is_same_v<X, ClosedTypeFamilyD>) {
          // Type families get no declared kind, so reifyType answers for them only through
          // setKind.
          families_.insert_or_assign(x.head.name, d);
        } else if constexpr (std::is_same_v<X, TySynInstD>) {
          if (const auto family = headName(x.eqn.lhs)) instances_[*family].push_back(d);
        } else if constexpr (std::is_same_v<X, TySynD>) {
          space(NameSpace::TcClsName).insert_or_assign(x.name, Info(TyConI{d}));
        } else if constexpr (std::is_same_v<X, ClassD>) {
          // The class is registered with an empty instance list. Only its method signatures become
          // ClassOpI entries, and its other members are ignored.
          space(NameSpace::TcClsName).insert_or_assign(x.name, Info(ClassI{d, {}}));
          for (const Dec& m : x.decs)
            if (const auto* sig = m.template get_if<SigD>())
              space(NameSpace::VarName)
                  .insert_or_assign(sig->name, Info(ClassOpI{sig->name, sig->type, x.name}));
        } else if constexpr (std::is_same_v<X, SigD>) {
          space(NameSpace::VarName)
              .insert_or_assign(x.name, Info(VarI{x.name, x.type, std::nullopt}));
        }
      },
      d.node());
}

// The name space follows from the Info itself, so a DataConI set here lands beside declared
// constructors.
void TestEnv::setInfo(const Name& n, Info info) {
  space(spaceOf(info)).insert_or_assign(n, std::move(info));
}
// Checked before anything declare derives when reifyType is asked for exactly this name.
void TestEnv::setKind(const Name& n, Type kindOrType) {
  kinds_.insert_or_assign(n, std::move(kindOrType));
}
void TestEnv::setFixity(const Name& n, Fixity f) { fixities_.insert_or_assign(n, f); }
// Keyed by the query and the exact name, and setting the same pair again replaces the message.
void TestEnv::failOn(Query query, const Name& n, std::string message) {
  failures_.insert_or_assign(std::pair(query, n), std::move(message));
}

// Indexes info_ by the enumerator's value, so info_ must hold a map for each NameSpace value.
std::map<Name, Info>& TestEnv::space(NameSpace s) { return info_[static_cast<std::size_t>(s)]; }

const Info* TestEnv::registered(NameSpace s, const Name& key) const {
  const auto& infos = info_[static_cast<std::size_t>(s)];
  const auto i = infos.find(key);
  return i == infos.end() ? nullptr : &i->second;
}

bool TestEnv::knows(NameSpace s, const Name& key) const {
  if (registered(s, key) != nullptr) return true;
  // Families and declarations with a derived kind count at the type level even without a
  // registered Info.
  return s == NameSpace::TcClsName && (families_.count(key) != 0 || declaredKinds_.count(key) != 0);
}

std::optional<std::pair<NameSpace, Name>> TestEnv::resolve(const Name& n) const {
  // A global name is tried as given, in its own space only. One from kPackage and kModule may also
  // match the unqualified name, so a NameG for "T" there finds an entry keyed by plain "T".
  if (const auto* g = std::get_if<NameG>(&n.flavour)) {
    if (knows(g->space, n)) return std::pair(g->space, n);
    if (g->package == kPackage && g->module == kModule) {
      Name plain{n.occ, NameS{}};
      if (knows(g->space, plain)) return std::pair(g->space, std::move(plain));
    }
    return std::nullopt;
  }
  // Other flavours try the type level, then data constructors, then values, so a type and a
  // constructor with one text resolve to the type.
  for (const NameSpace s : {NameSpace::TcClsName, NameSpace::DataName, NameSpace::VarName})
    if (knows(s, n)) return std::pair(s, n);
  return std::nullopt;
}

bool TestEnv::known(const Name& n) const {
  // Names with only a set kind or fixity count too, even though resolve misses them.
  return resolve(n).has_value() || kinds_.count(n) != 0 || fixities_.count(n) != 0;
}

// ---- Queries ----------------------------------------------------------------------------------

void TestEnv::query(Query q, const char* what, const Name& n, const std::string& text) {
  // The call is logged before any failure check, so a failing query still appears in log_. The
  // failure lookup uses the name as passed, not its resolved key.
  log_.push_back(std::string(what) + " " + text);
  const auto f = failures_.find(std::pair(q, n));
  if (f != failures_.end()) fail(f->second);
}

Info TestEnv::reify(const Name& n) {
  query(Query::Reify, queryWord(Query::Reify), n, nameText(n));
  if (const auto r = resolve(n)) {
    const auto& [s, key] = *r;
    if (s == NameSpace::TcClsName) {
      // A family takes priority over registered Info of that name. It is reported with its
      // instances, or with an empty list if none were declared.
      if (const auto f = families_.find(key); f != families_.end()) {
        const auto i = instances_.find(key);
        return FamilyI{f->second, i == instances_.end() ? std::vector<Dec>{} : i->second};
      }
    }
    if (const Info* info = registered(s, key)) return *info;
  }
  fail(nameText(n) + " is not in scope at a reify");
}

Type TestEnv::reifyType(const Name& n) {
  query(Query::ReifyType, queryWord(Query::ReifyType), n, nameText(n));
  // Lookup order is a kind set for the exact name, then a declared kind, then the type field of
  // the registered Info when its alternative has one.
  if (const auto k = kinds_.find(n); k != kinds_.end()) return k->second;
  if (const auto r = resolve(n)) {
    const auto& [s, key] = *r;
    if (s == NameSpace::TcClsName) {
      if (const auto k = declaredKinds_.find(key); k != declaredKinds_.end()) return k->second;
    }
    if (const Info* info = registered(s, key)) {
      const Type* t = std::visit(
          [](const auto& x) -> const Type* {
            if constexpr (requires { x.type; })
              return &x.type;
            else
              return nullptr;
          },
          info->node());
      if (t != nullptr) return *t;
    }
  }
  fail(nameText(n) + " has no kind or type at a reifyType");
}

std::optional<Fixity> TestEnv::reifyFixity(const Name& n) {
  query(Query::ReifyFixity, queryWord(Query::ReifyFixity), n, nameText(n));
  // A set fixity is matched on the exact name only. A name known any other way has no fixity of
  // its own and is reported as nothing.
  if (const auto f = fixities_.find(n); f != fixities_.end()) return f->second;
  if (known(n)) return std::nullopt;
  fail(nameText(n) + " is not in scope at a reifyFixity");
}

Name TestEnv::newName(std::string base) {
  // Logged and matched against failOn under the plain base name. Uniques come from this
  // environment's own next_ counter, separate from Quote::newName.
  query(Query::NewName, queryWord(Query::NewName), Name{base, NameS{}}, base);
  return mkNameU(std::move(base), next_++);
}

}  // namespace hs::th
