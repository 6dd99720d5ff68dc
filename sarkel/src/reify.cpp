/*
 * Turns what the compiler's reflection reports about a name into a normalised datatype
 * description. A type constructor's declaration is normalised directly. A data constructor or
 * record selector is traced to its parent type; when that parent is a data family, every reported
 * instance is repaired against the family's declaration, normalised, and searched for the instance
 * holding the name. Entry points pass a message prefix and a flag saying whether the declaration
 * came from reification. The constructor and record entries reify and normalise eagerly but defer
 * the constructor lookup until the lazy value is forced.
 */
#include "sarkel/datatype/reify.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "sarkel/datatype/constructor.hpp"
#include "sarkel/datatype/declaration.hpp"
#include "sarkel/datatype/syntax.hpp"
#include "sarkel/datatype/telescope.hpp"

namespace sarkel {

namespace th = hs::th;

namespace internal {

namespace {

// True when any constructor of the description has exactly the name n; serves as the search
// predicate for a data constructor's parent instance.
bool hasConstructor(const DatatypeInfo& info, const th::Name& n) {
  return std::any_of(info.datatypeCons.begin(), info.datatypeCons.end(),
                     [&](const ConstructorInfo& c) { return c.constructorName == n; });
}

// True when some record constructor lists n among its field names; constructors of any other
// variant never match.
bool hasSelector(const DatatypeInfo& info, const th::Name& n) {
  return std::any_of(
      info.datatypeCons.begin(), info.datatypeCons.end(), [&](const ConstructorInfo& c) {
        const auto* r = c.constructorVariant.get_if<RecordConstructor>();
        return r != nullptr && std::find(r->names.begin(), r->names.end(), n) != r->names.end();
      });
}

// Aborts through Q with the selector's base name and shown type, always under the reifyRecordType
// prefix whichever entry point called.
[[noreturn]] void notSelector(th::Q& q, const th::VarI& v) {
  q.fail("reifyRecordType: Not a record selector type: " + th::nameBase(v.name) +
         " :: " + th::show(v.type));
}

// Joins the entry point's name and the refusal, e.g. "reifyDatatype" and ": Class not supported".
[[noreturn]] void refuse(th::Q& q, const std::string& entry, const char* text) {
  q.fail(entry + text);
}

// A selector's type must have at least one argument, and the first must be headed by a type
// constructor; that constructor is reified as the parent, and among family instances the one whose
// records name the selector is chosen.
DatatypeInfo selectorParent(th::Q& q, const th::VarI& v) {
  // Only the argument list of the split is used; the other parts are discarded.
  const std::vector<th::Type> args = std::get<2>(splitArrowTelescope(v.type));
  if (args.empty()) notSelector(q, v);
  // Peels applications off the first argument, so Pair Int yields the head Pair.
  const auto head = typeAppSpine(args.front()).first;
  const auto* c = head.get_if<th::ConT>();
  if (c == nullptr) notSelector(q, v);
  // Copied so the predicate owns the name independently of v.
  const th::Name selector = v.name;
  return reifyParentDatatype(
      q, "reifyRecordType", [selector](const DatatypeInfo& i) { return hasSelector(i, selector); },
      c->name);
}

// Rebuilds an instance with another head.
th::Dec withHead(const th::DataInstD& d, th::Type head) {
  return th::DataInstD{d.context, d.binders, std::move(head), d.kind, d.cons, d.derivs};
}
th::Dec withHead(const th::NewtypeInstD& d, th::Type head) {
  return th::NewtypeInstD{d.context, d.binders, std::move(head), d.kind, d.con, d.derivs};
}

}  // namespace

// Dispatches on the alternative of the reflection info. fromReify reaches only the direct
// declaration paths; the data-constructor and selector paths reify their parent and always
// normalise it with true.
DatatypeInfo normalizeInfo_(th::Q& q, const std::string& entry, bool fromReify,
                            const th::Info& info) {
  return std::visit(
      [&](const auto& x) -> DatatypeInfo {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, th::ClassI>) {
          refuse(q, entry, ": Class not supported");
        } else if constexpr (std::is_same_v<X, th::TyConI>) {
          return normalizeDecFor(q, fromReify, x.dec);
        } else if constexpr (std::is_same_v<X, th::FamilyI>) {
          // A data family named directly gets a hint to name a constructor instead, which selects
          // one instance; any other family falls through to the general refusal.
          if (x.dec.template is<th::DataFamilyD>())
            refuse(q, entry, ": Use a value constructor to reify a data family instance");
          refuse(q, entry, ": Type families not supported");
        } else if constexpr (std::is_same_v<X, th::PrimTyConI>) {
          // A primitive type becomes a bare data declaration with no binders, kind or
          // constructors; for Array# normalisation yields one fresh kinded binder and no
          // constructors.
          return normalizeDecFor(q, fromReify, th::DataD{{}, x.name, {}, std::nullopt, {}, {}});
        } else if constexpr (std::is_same_v<X, th::DataConI>) {
          const th::Name con = x.name;
          return reifyParentDatatype(
              q, "reifyParent", [con](const DatatypeInfo& i) { return hasConstructor(i, con); },
              x.parent);
        } else if constexpr (std::is_same_v<X, th::VarI>) {
          return selectorParent(q, x);
        } else {
          // Fails the build if another Info alternative appears without a branch above.
          static_assert(std::is_same_v<X, th::ClassOpI> || std::is_same_v<X, th::PatSynI> ||
                        std::is_same_v<X, th::TyVarI>);
          refuse(q, entry, ": Expected a type constructor");
        }
      },
      info.node());
}

// A plain type parent is normalised without consulting holds. Any parent other than a type or a
// family, such as a class, is the unexpected-parent failure.
DatatypeInfo reifyParentDatatype(th::Q& q, const std::string& prefix,
                                 const std::function<bool(const DatatypeInfo&)>& holds,
                                 const th::Name& parent) {
  const th::Info info = q.reify(parent);
  if (const auto* t = info.get_if<th::TyConI>()) return normalizeDecFor(q, true, t->dec);
  const auto* f = info.get_if<th::FamilyI>();
  if (f == nullptr) q.fail("PANIC: " + prefix + " unexpected parent");
  // Every instance is repaired, then every one normalised, before the search.
  std::vector<th::Dec> repaired;
  repaired.reserve(f->instances.size());
  for (const th::Dec& inst : f->instances)
    repaired.push_back(repairFamilyInstance(q, f->dec, inst));
  std::vector<DatatypeInfo> described;
  described.reserve(repaired.size());
  for (const th::Dec& inst : repaired) described.push_back(normalizeDecFor(q, true, inst));
  // First match wins; if no instance holds the name, the lost-instance failure follows.
  for (DatatypeInfo& d : described)
    if (holds(d)) return std::move(d);
  q.fail("PANIC: " + prefix + " lost the instance");
}

// Only a data family declaration triggers repair: a data or newtype instance has its head rebuilt
// with kind arguments dropped and visible arguments annotated from the family's binders and kind.
// Anything else is returned unchanged, e.g. Fam @Type p q becomes Fam (p :: Type) (q :: Type).
th::Dec repairFamilyInstance(th::Q& q, const th::Dec& family, const th::Dec& instance) {
  const auto* fam = family.get_if<th::DataFamilyD>();
  if (fam == nullptr) return instance;
  const auto repaired = [&](const th::Type& head) {
    auto [h, args] = typeAppSpine(head);
    std::vector<th::Type> visible;
    visible.reserve(args.size());
    for (const TypeArg& a : args)
      if (auto t = visibleTypeArg(a)) visible.push_back(std::move(*t));
    th::Type out = std::move(h);
    // May return fewer types than visible; e.g. Poly with one binder and result kind k gives just
    // (p :: Type) for Poly p Bool.
    std::vector<th::Type> kinded = repairBinderKinds(q, fam->binders, fam->kind, visible);
    for (th::Type& t : kinded) out = th::AppT{std::move(out), std::move(t)};
    // Arguments beyond what the family declares (its result kind a variable) stay as written:
    // dropping them would describe another instance.
    for (std::size_t i = kinded.size(); i < visible.size(); ++i)
      out = th::AppT{std::move(out), std::move(visible[i])};
    return out;
  };
  if (const auto* d = instance.get_if<th::DataInstD>()) return withHead(*d, repaired(d->head));
  if (const auto* d = instance.get_if<th::NewtypeInstD>()) return withHead(*d, repaired(d->head));
  return instance;
}

}  // namespace internal

// Accepts type, data constructor and selector names, normalised as reified declarations.
DatatypeInfo reifyDatatype(th::Q& q, const th::Name& n) {
  const th::Info info = q.reify(n);
  return internal::normalizeInfo_(q, "reifyDatatype", true, info);
}

// The constructor or selector is looked up by the name the reflection reports for it, spelled
// as in the declarations it reports: a global name asked of a registry of plain names, or a plain
// name asked of one of global names, still finds it.
hs::Lazy<ConstructorInfo> reifyConstructor(th::Q& q, const th::Name& n) {
  const th::Info info = q.reify(n);
  const auto* c = info.get_if<th::DataConI>();
  // The datatype is normalised inside the capture list, so its failures raise at once; only the
  // lookup by name waits for force.
  return hs::Lazy<ConstructorInfo>::defer(
      [datatype = internal::normalizeInfo_(q, "reifyDatatype", true, info),
       name = c != nullptr ? c->name : n] { return lookupByConstructorName(name, datatype); });
}

// Same shape as reifyConstructor but keyed on a selector; the prefix is still reifyDatatype, so
// type-level refusals read the same from both.
hs::Lazy<ConstructorInfo> reifyRecord(th::Q& q, const th::Name& n) {
  const th::Info info = q.reify(n);
  const auto* v = info.get_if<th::VarI>();
  return hs::Lazy<ConstructorInfo>::defer(
      [datatype = internal::normalizeInfo_(q, "reifyDatatype", true, info),
       name = v != nullptr ? v->name : n] { return lookupByRecordName(name, datatype); });
}

// fromReify false: info supplied by a caller is normalised as given.
DatatypeInfo normalizeInfo(th::Q& q, const th::Info& info) {
  return internal::normalizeInfo_(q, "normalizeInfo", false, info);
}

DatatypeInfo normalizeDec(th::Q& q, const th::Dec& dec) {
  return internal::normalizeDecFor(q, false, dec);
}

// The datatype variant parameter is unnamed and ignored; the constructor is normalised with
// fromReify false.
std::vector<ConstructorInfo> normalizeCon(th::Q& q, const th::Name& typeName,
                                          const std::vector<th::TyVarBndrUnit>& vars,
                                          const std::vector<th::Type>& instTypes,
                                          const th::Kind& returnKind, DatatypeVariant,
                                          const th::Con& con) {
  return internal::normalizeConFor(q, false, typeName, vars, instTypes, returnKind, con);
}

}  // namespace sarkel
