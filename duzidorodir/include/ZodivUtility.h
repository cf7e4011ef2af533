#pragma once
// Engine modules: one static object per engine area, able to initialise and
// terminate that area. Every module links itself into one process-wide list
// while static objects are constructed, before main runs; engine start-up
// and shut-down walk that list from its head.
#include <cstdint>

#include "ZodivResult.h"

namespace Zodiv {

class PMutex;

class PUtility {
public:
    // Every engine module sits at this priority, so each new module becomes the head.
    static constexpr uint32_t DEFAULT_PRIORITY = 255;

    explicit PUtility(const char* name);
    PUtility(const PUtility&) = delete;
    PUtility& operator=(const PUtility&) = delete;

    // Unlinks the module; one that is not in the list is left alone.
    virtual ~PUtility();
    // Both 0 unless the module has work of its own.
    virtual PResult initialize();
    virtual PResult terminate();

    // The list head, null while no module exists.
    static PUtility* GetFirst();
    PUtility* getNext() const { return m_next; }
    const char* getName() const { return m_name; }
    uint32_t getPriority() const { return m_priority; }

private:
    void link();
    void unlink();

    PUtility* m_next = nullptr;
    const char* m_name;
    uint32_t m_priority;
};

// Engine state that the modules below the engine share: the lock of the
// asset registry, initialised by engine start-up and closed by shut-down.
PMutex& GetAssetRegistryLock();

}  // namespace Zodiv
