// Freeing without native recursion through values that hold each other. A value may hold others
// of any depth (a cell whose value holds cells, a map node whose keys hold maps): each object
// whose last count goes is handed to deferredFree with the function that frees it. When no free
// runs on the thread it is freed at once, and so is every object queued meanwhile, in a loop; when
// one runs, it is queued for that loop. So a chain of cells and nodes, in any mix, is freed in
// constant native stack, one object after another.
#pragma once

namespace hs::internal {

// Frees one object (its destructor and its storage); may run callers' destructors, never throws.
using FreeFunction = void (*)(void*) noexcept;

// fn(p) now, and before returning every free queued while it runs, when no free runs on this
// thread; otherwise fn(p) is queued for the running one. Should the queue not grow (out of
// memory), fn(p) runs at once, one level deeper. Costs one thread-local test when nothing else
// is freed; allocates only for a queue of more than a few dozen objects at once. Works at thread
// and process exit too: the thread's queue is never destroyed.
void deferredFree(void* p, FreeFunction fn) noexcept;

}  // namespace hs::internal
