// Difference and submap tests. The differences are bulk builders: each key of the first map is
// looked up in the second, and the kept pairs go into a private accumulator in place; for quiet
// keys `difference` walks both tries instead. The submap tests walk both tries in step by the
// stored hashes and stop at the first failure.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "hs/call.hpp"
#include "hs/internal/nest.hpp"
#include "vantrel/map/internal/delete.hpp"
#include "vantrel/map/internal/insert.hpp"
#include "vantrel/map/internal/intersection.hpp"
#include "vantrel/map/internal/iterate.hpp"
#include "vantrel/map/internal/lookup.hpp"
#include "vantrel/map/internal/nodes.hpp"

namespace vantrel::internal {

// ---- Differences ---------------------------------------------------------------------------

// ---- The walk over both tries, for quiet keys ----------------------------------------------
//
// Where hashing and comparing a key has no visible effect, the difference walks both tries in step
// by the stored hashes and keeps every unchanged subtree of the first map as it is. The results
// are the maps the lookup-and-insert fold builds (same shapes, collision records in the same
// order). A walk step reports "the first map's subtree, unchanged" instead of handing it back, so
// unchanged subtrees are never copied or counted.

// A walk step's answer: unchanged, or the subtree that replaces the first map's.
template <class K, class V>
struct Step {
  bool changed = false;
  Child<K, V> node;
};
template <class K, class V>
Step<K, V> changedTo(Child<K, V> n) {
  return Step<K, V>{true, std::move(n)};
}

template <class K, class V, class W>
Step<K, V> differenceWalk(LevelShift s, const Ref<K, V>& t1, const Ref<K, W>& t2);

// A collision's records that the second subtree lacks, in their order.
template <class K, class V, class W>
Step<K, V> differenceCollision(LevelShift s, const HashMap<K, V>& t1, const Ref<K, W>& t2) {
  const KeyHash h = internal::wordOf(t1);
  const Entries<K, V>& a = internal::entriesOf(t1);
  const std::uint32_t n = a.size();
  std::vector<bool> keep(n);
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < n; ++i)
    if (!internal::probeFrom(h, a[i].key, s, t2)) {
      keep[i] = true;
      ++kept;
    }
  if (kept == n) return {};
  if (kept == 0) return internal::changedTo(Child<K, V>());
  if (kept == 1) {
    for (std::uint32_t i = 0; i < n; ++i)
      if (keep[i]) {
        hs::Lazy<V> v = a[i].value;
        return internal::changedTo(internal::leafChild<K, V>(h, a[i].key, std::move(v)));
      }
  }
  EntryBuilder<K, V> out(Kind::Collision, h, kept);
  for (std::uint32_t i = 0; i < n; ++i)
    if (keep[i]) out.emplace(a[i]);
  return internal::changedTo(Child<K, V>(internal::collisionNode<K, V>(h, out.finish())));
}

// A branch node rebuilt from child(bit), the step of the child of that chunk. Nothing is built
// until a child changes; empty children drop out, and a lone `Leaf` or `Collision` replaces the
// node.
template <class K, class V, class F>
Step<K, V> rebuildBranch(const Branch<K, V>& a1, F&& child) {
  const ChildBitmap b1 = a1.word;
  ChildBitmap rest = b1, m = 0;
  std::uint32_t i = 0;
  Step<K, V> r;
  for (; rest != 0; rest &= rest - 1, ++i) {
    m = rest & (~rest + 1);
    r = child(m);
    if (r.changed) break;
  }
  if (rest == 0) return {};
  Child<K, V> kids[maxChildren];
  std::uint32_t n = 0;
  for (ChildBitmap done = b1 & (m - 1); done != 0; done &= done - 1)
    kids[n++] = Child<K, V>::copyOf(internal::childAt(a1, done & (~done + 1)));
  for (;;) {
    kids[n++] = r.changed ? std::move(r.node) : Child<K, V>::copyOf(internal::childAt(a1, m));
    rest &= rest - 1;
    if (rest == 0) break;
    m = rest & (~rest + 1);
    r = child(m);
  }
  return internal::changedTo(internal::collapse<K, V>(b1, kids, n));
}

template <class K, class V, class W>
Step<K, V> differenceWalk(LevelShift s, const Ref<K, V>& t1, const Ref<K, W>& t2) {
  const Kind k1 = t1.kind(), k2 = t2.kind();
  if (k1 == Kind::Empty || k2 == Kind::Empty) return {};
  // One subtree on both sides holds nothing the first keeps, when every key equals itself.
  if constexpr (std::is_same_v<V, W> && reflexiveEq<K>)
    if (t1.node != nullptr && t2.node != nullptr && internal::ptrEq(*t1.node, *t2.node))
      return internal::changedTo(Child<K, V>());
  if (k1 == Kind::Leaf) {
    if (!internal::probeFrom(t1.hash(), t1.key(), s, t2)) return {};
    return internal::changedTo(Child<K, V>());
  }
  if (k1 == Kind::Collision) return internal::differenceCollision<K, V, W>(s, *t1.node, t2);
  const Branch<K, V>& a1 = internal::branchOf(*t1.node);
  if (k2 == Kind::Leaf || k2 == Kind::Collision) {
    // Only the child on the second node's hash path can lose keys.
    const ChildBitmap m2 = mask(t2.hash(), s);
    if ((a1.word & m2) == 0) return {};
    return internal::rebuildBranch<K, V>(a1, [&](ChildBitmap m) {
      if (m != m2) return Step<K, V>{};
      return internal::differenceWalk<K, V, W>(nextShift(s), internal::childAt(a1, m), t2);
    });
  }
  const Branch<K, W>& a2 = internal::branchOf(*t2.node);
  if ((a1.word & a2.word) == 0) return {};
  return internal::rebuildBranch<K, V>(a1, [&](ChildBitmap m) {
    if ((a2.word & m) == 0) return Step<K, V>{};
    return internal::differenceWalk<K, V, W>(nextShift(s), internal::childAt(a1, m),
                                             internal::childAt(a2, m));
  });
}

// A new map equal to m: its root node copied, everything below shared.
template <class K, class V>
HashMap<K, V> copyRoot(const HashMap<K, V>& m) {
  switch (internal::kindOf(m)) {
    case Kind::Leaf: {
      const L<K, V>& r = internal::leafOf(m);
      hs::Lazy<V> v = r.value;
      return internal::leafObject<K, V>(internal::wordOf(m), r.key, std::move(v));
    }
    case Kind::Collision: {
      const Entries<K, V>& a = internal::entriesOf(m);
      EntryBuilder<K, V> out(Kind::Collision, a.word, a.size());
      out.copy(a.slots(), a.size());
      return internal::collisionNode<K, V>(a.word, out.finish());
    }
    case Kind::BitmapIndexed:
    case Kind::Full:
      return internal::copyBranch(internal::branchOf(m));
    default:
      return m;
  }
}

// The difference of maps the caller holds while it runs.
template <class K, class V, class W>
HashMap<K, V> differenceOf(const HashMap<K, V>& m1, const HashMap<K, W>& m2) {
  if constexpr (quietKey<K>) {
    Step<K, V> r = internal::differenceWalk<K, V, W>(0, Ref<K, V>::of(m1), Ref<K, W>::of(m2));
    return r.changed ? std::move(r.node).toMap() : internal::copyRoot(m1);
  } else {
    HashMap<K, V> acc;
    for (const auto& r : m1)
      if (!internal::lookupU<K, W>(r.key, m2))
        acc = internal::unsafeInsert<K, V>(r.key, r.value, acc);
    return acc;
  }
}

/// \addtogroup vantrel_map_lazy
/// @{
/// \name Combination
/// @{

/// The pairs of the first map whose key the second map lacks: always a new map (the shared empty
/// map when nothing is kept), with the first map's keys and value cells. Arithmetic, enum, pointer
/// and std::string keys: a walk over both maps in step that hashes no key and shares every
/// untouched subtree of the first map. Other keys: each key of the first map is hashed and looked
/// up in the second, O(n log m) expected, and the kept pairs are put into a private accumulator in
/// trie order (each key hashed again), allocating the result whole. Forces no value. Holds both
/// maps while it runs (one count on each root) unless the keys are numbers, pointers or
/// std::string: a key's hash or == may drop the caller's last handle to one.
template <class K, class V, class W>
[[nodiscard]] HashMap<K, V> difference(const HashMap<K, V>& m1, const HashMap<K, W>& m2) {
  if constexpr (quietCalls<K>) {
    return internal::differenceOf(m1, m2);
  } else {
    const HashMap<K, V> h1 = m1;
    const HashMap<K, W> h2 = m2;
    return internal::differenceOf(h1, h2);
  }
}
/// @}
/// @}

// The fold of differenceWith. With `Evaluate` (the value-strict form) every value is evaluated
// before it is stored, the first map's own ones included.
template <bool Evaluate, class K, class V, class W, class F>
HashMap<K, V> differenceWithFold(F& f, const HashMap<K, V>& m1, const HashMap<K, W>& m2) {
  // f may drop the caller's last handle to either map: the loop holds m1, this m2.
  const HashMap<K, W> held = m2;
  HashMap<K, V> acc;
  for (const auto& r : m1) {
    const Found<K, W> found = internal::lookupU<K, W>(r.key, held);
    if (!found) {
      if constexpr (Evaluate) r.value.force();
      acc = internal::unsafeInsert<K, V>(r.key, r.value, acc);
      continue;
    }
    const LazyView<W> w = found.view();
    auto answer = hs::call(f, r.value, w.get());
    if (answer) {
      hs::Lazy<V> y = hs::toCell<V>(std::move(*answer));
      if constexpr (Evaluate) y.force();
      acc = internal::unsafeInsert<K, V>(r.key, std::move(y), acc);
    }
  }
  return acc;
}

/// \addtogroup vantrel_map_lazy
/// @{
/// \name Combination
/// @{

/// As difference; a key of both maps asks f(first value, second value): absent drops the pair,
/// present gives its new value. f is called once per common key, in the first map's trie order;
/// with hs::onCells it receives cells and answers an optional cell, else values and an optional
/// value.
/// One hash and lookup per key of the first map and the result built in a private accumulator, O(n
/// log m) expected; allocates the result whole.
template <class K, class V, class W, class F>
[[nodiscard]] HashMap<K, V> differenceWith(F f, const HashMap<K, V>& m1, const HashMap<K, W>& m2) {
  return internal::differenceWithFold<false, K, V, W>(f, m1, m2);
}
/// @}
/// @}

// ---- Submap tests --------------------------------------------------------------------------

// Every child of the first branch node has a counterpart in the second (a1's chunks a subset of
// a2's) and cmp2(child of a1, child of a2) holds for each pair, in ascending chunk order, stopping
// at the first failure.
template <class K, class V1, class V2, class C2>
bool submapBranches(C2&& cmp2, const Branch<K, V1>& a1, const Branch<K, V2>& a2) {
  if ((a1.word | a2.word) != a2.word) return false;
  for (ChildBitmap rest = a1.word; rest != 0; rest &= rest - 1) {
    const ChildBitmap m = rest & (~rest + 1);
    if (!cmp2(internal::childAt(a1, m), internal::childAt(a2, m))) return false;
  }
  return true;
}

// Every key of a1 is in a2 and cmp(a1 value, a2 value) holds; a1 longer than a2 fails before any
// key is compared. Keys and values may nest maps of their own kind: each key's search and value
// comparison is a recursive point of the stack helper for types that may.
template <class K, class V1, class V2, class C>
bool subsetArray(C& cmp, const Entries<K, V1>& a1, const Entries<K, V2>& a2) {
  if (a1.size() > a2.size()) return false;
  for (const L<K, V1>& e1 : a1) {
    const bool held = hs::internal::nestedCall<K, V1, V2>([&] {
      for (const L<K, V2>& e2 : a2)
        if (e1.key == e2.key) return static_cast<bool>(hs::call(cmp, e1.value, e2.value));
      return false;
    });
    if (!held) return false;
  }
  return true;
}

template <class K, class V1, class V2, class C>
bool submapWalk(C& cmp, LevelShift s, const Ref<K, V1>& t1, const Ref<K, V2>& t2) {
  const Kind k1 = t1.kind();
  if (k1 == Kind::Empty) return true;
  const Kind k2 = t2.kind();
  if (k2 == Kind::Empty) return false;
  auto below = [&cmp, s](const Ref<K, V1>& c1, const Ref<K, V2>& c2) {
    return internal::submapWalk<K, V1, V2>(cmp, nextShift(s), c1, c2);
  };
  switch (k1) {
    case Kind::Leaf:
      // The key's search and the value comparison: a recursive point, as in subsetArray.
      return hs::internal::nestedCall<K, V1, V2>([&]() -> bool {
        const Found<K, V2> r2 = internal::probeFrom(t1.hash(), t1.key(), s, t2);
        if (!r2) return false;
        const LazyView<V1> x1 = t1.view();
        const LazyView<V2> x2 = r2.view();
        return hs::call(cmp, x1.get(), x2.get());
      });
    case Kind::Collision: {
      // Down the collision's hash path to a node that is not a branch node.
      const KeyHash h1 = t1.hash();
      Ref<K, V2> t = t2;
      for (LevelShift level = s;; level = nextShift(level)) {
        const Kind k = t.kind();
        if (k == Kind::BitmapIndexed || k == Kind::Full) {
          const Branch<K, V2>& a = internal::branchOf(*t.node);
          const ChildBitmap m = mask(h1, level);
          if ((a.word & m) == 0) return false;
          t = internal::childAt(a, m);
        } else {
          // A collision holds at least two keys, so a single leaf never holds it.
          if (k != Kind::Collision || t.hash() != h1) return false;
          return internal::subsetArray<K, V1, V2>(cmp, internal::entriesOf(*t1.node),
                                                  internal::entriesOf(*t.node));
        }
      }
    }
    case Kind::BitmapIndexed:
      if (k2 == Kind::BitmapIndexed || k2 == Kind::Full)
        return internal::submapBranches<K, V1, V2>(below, internal::branchOf(*t1.node),
                                                   internal::branchOf(*t2.node));
      return false;
    case Kind::Full:
      if (k2 == Kind::Full)
        return internal::submapBranches<K, V1, V2>(below, internal::branchOf(*t1.node),
                                                   internal::branchOf(*t2.node));
      return false;
    default:
      return false;
  }
}

/// \addtogroup vantrel_map_lazy
/// @{
/// \name Combination
/// @{

/// Every key of the first map is in the second, with a value that cmp(first value, second value)
/// accepts. cmp is called at most once per pair of the first map, in its trie order, and never
/// after the first False; with hs::onCells it receives the cells. No key is hashed.
/// Walks both maps in step, O(n + m) at most; allocates nothing; forces only what cmp forces.
template <class K, class V1, class V2, class C>
[[nodiscard]] bool isSubmapOfBy(C cmp, const HashMap<K, V1>& m1, const HashMap<K, V2>& m2) {
  // Held: cmp may drop the caller's last handle to either map.
  const HashMap<K, V1> h1 = m1;
  const HashMap<K, V2> h2 = m2;
  return internal::submapWalk<K, V1, V2>(cmp, 0, Ref<K, V1>::of(h1), Ref<K, V2>::of(h2));
}

/// isSubmapOfBy with the value type's ==, the first map's value on the left.
/// Forces the values it compares. Holds both maps while it runs, as isSubmapOfBy does: a key's
/// ==, a value's, or a deferred value's computation may drop the caller's last handle to one.
template <class K, class V>
[[nodiscard]] bool isSubmapOf(const HashMap<K, V>& m1, const HashMap<K, V>& m2) {
  auto eq = [](const V& x1, const V& x2) -> bool { return x1 == x2; };
  const HashMap<K, V> h1 = m1;
  const HashMap<K, V> h2 = m2;
  return internal::submapWalk<K, V, V>(eq, 0, Ref<K, V>::of(h1), Ref<K, V>::of(h2));
}
/// @}
/// @}

}  // namespace vantrel::internal
