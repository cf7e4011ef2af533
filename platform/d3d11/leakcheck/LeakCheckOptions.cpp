#if defined(__SANITIZE_ADDRESS__)
// The sanitizer guesses where the dynamic TLS block of a library loaded at
// run time (here libLLVM's, loaded by Mesa) begins from a header older glibc
// put in front of it. glibc now takes those blocks from malloc, so when one
// lands 16 bytes past a page boundary the guess reads the allocator's chunk
// header, and the leak check crashes scanning that garbage range, before any
// suppression is looked at. The switch is the runtime's only handle on the
// guess; it hides no leak: the blocks are allocations of the dynamic linker,
// which the leak check scans as roots. No library's leaks are suppressed: the
// driver's allocations are reachable at exit, and a leak through it is ours.
// A test shows our leaks are reported with the driver loaded.
//
// The runtime looks the switch up by name, and finds its own default before
// any shared library's: so this file is linked into every program that uses
// the stand-in, not into the stand-in's library (weak: a program may get it
// through more than one of its libraries).
extern "C" __attribute__((weak)) const char* __lsan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
