// A library loaded at run time with thread-local storage of its own, as
// large as LLVM's: glibc allocates a thread's block of it on the thread's
// first use, which the leak-check test steers.
#include <cstddef>
#include <cstdlib>

extern "C" {

thread_local void* g_heldInThreadStorage[3];

// Keeps `size` fresh bytes reachable only from the calling thread's block,
// in place of what it held; 0 lets go.
void HoldInThreadStorage(size_t size) {
    std::free(g_heldInThreadStorage[0]);
    g_heldInThreadStorage[0] = size != 0 ? std::malloc(size) : nullptr;
}
}
