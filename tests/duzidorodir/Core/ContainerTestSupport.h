#pragma once
// Shared by the container suites: refused allocations and element lifetimes.
#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace containertest {

// Caps the address space a little above what the process already maps, so a
// large allocation is refused while small ones still succeed.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(size_t headroom) {
        getrlimit(RLIMIT_AS, &m_old);
        rlimit capped = m_old;
        capped.rlim_cur = MappedBytes() + headroom;
        setrlimit(RLIMIT_AS, &capped);
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &m_old); }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    static size_t MappedBytes() {
        size_t kilobytes = 0;
        if (FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status)) {
                if (std::strncmp(line, "VmSize:", 7) == 0) kilobytes = std::strtoull(line + 7, nullptr, 10);
            }
            std::fclose(status);
        }
        return kilobytes * 1024;
    }

    rlimit m_old;
};

// An 8-byte element that counts its live copies.
struct Tracked {
    static inline int s_live = 0;
    long m_value;
    Tracked() : m_value(0) { ++s_live; }
    Tracked(long value) : m_value(value) { ++s_live; }
    Tracked(const Tracked& other) : m_value(other.m_value) { ++s_live; }
    Tracked& operator=(const Tracked& other) = default;
    ~Tracked() { --s_live; }
};

}  // namespace containertest
