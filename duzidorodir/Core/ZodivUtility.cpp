// The module list. It changes only during static construction and at exit,
// both on one thread, so it takes no lock.
#include "ZodivUtility.h"

#include "ZodivThread.h"

namespace Zodiv {

// Constant-initialised: modules of any object file may link before this file's
// dynamic initialisers run.
static PUtility* s_firstUtility = nullptr;

PUtility::PUtility(const char* name) : m_name(name), m_priority(DEFAULT_PRIORITY) { link(); }

PUtility::~PUtility() { unlink(); }

PResult PUtility::initialize() { return PE_NOERR; }
PResult PUtility::terminate() { return PE_NOERR; }

PUtility* PUtility::GetFirst() { return s_firstUtility; }

// In front of the first module whose priority is not lower than ours.
void PUtility::link() {
    PUtility** link = &s_firstUtility;
    while (*link != nullptr && (*link)->m_priority < m_priority) link = &(*link)->m_next;
    m_next = *link;
    *link = this;
}

void PUtility::unlink() {
    for (PUtility** link = &s_firstUtility; *link != nullptr; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            m_next = nullptr;
            return;
        }
    }
}

PMutex& GetAssetRegistryLock() {
    static PMutex s_lock;
    return s_lock;
}

}  // namespace Zodiv
