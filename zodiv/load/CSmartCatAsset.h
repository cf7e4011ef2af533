#pragma once
// A package cache: reference counts by package name over a package manager
// of as many slots. Pair i counts the users of slot i.
#include <cstdint>

#include "CCatAssetManager.h"
#include "NameHash.h"
#include "ZodivArray.h"
#include "ZodivMemory.h"

class CSmartCatAsset : public Zodiv::PMemoryBase {
public:
    explicit CSmartCatAsset(int32_t slots);

    // The pair of the name gains a user (new count through countOut), else the
    // first unused pair takes the name with count 1: the caller loads the
    // package into that slot. -1 and count 0 when no pair is free.
    int32_t Add(const char* name, int32_t* countOut);
    // The pair in use with that name (or hash); -1 when none.
    int32_t Find(const char* name) const;
    int32_t FindHash(NameHash hash) const;
    // The pair of the name loses a user: its index and new count; -1 and -1
    // when none. The package stays loaded until ResetBuff.
    int32_t Remove(const char* name, int32_t* countOut);
    // Releases the package of slot n; the count stays.
    void ResetBuff(int32_t n);
    // Remove, and ResetBuff when the last user went: true then.
    bool Release(const char* name);
    // The same, with what the users made from the package (actor assets)
    // let go by beforeReset while the package is still there.
    template <class BeforeReset>
    bool Release(const char* name, BeforeReset beforeReset) {
        int32_t count = 0;
        const int32_t slot = Remove(name, &count);
        if (slot < 0 || count != 0) return false;
        beforeReset();
        ResetBuff(slot);
        return true;
    }

    CCatAssetManager& GetManager() { return m_manager; }
    int32_t GetPairCount() const { return static_cast<int32_t>(m_pairs.getCount()); }

private:
    struct Pair {
        NameHash m_hash;
        int32_t m_count;
    };
    Zodiv::PArray<Pair> m_pairs;
    CCatAssetManager m_manager;
};

// A package the cache could not take or that did not load, said on the
// error output (format with one %s, the package name), with a break into an
// attached debugger; the caller goes on without it.
void ReportPackageRefusal(const char* format, const char* name);
// The refusal of a full cache.
void ReportCacheFull(const char* name);
