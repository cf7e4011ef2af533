#pragma once
// Which source object was cloned to which clone while a hierarchy is cloned,
// so that an object reached twice is cloned once. Every cloning operation
// takes a history; without one it uses the shared null history, which
// remembers nothing.
#include "Cloning/ZodivPointerMap.h"
#include "ZodivMemory.h"
#include "ZodivReflect.h"

namespace Zodiv {

class PCluster;
class PClassDescriptor;
class PWorldMatrix;

namespace PCloning {

class PCloneHistoryBase : public PBase, public PMemoryBase {
    ZODIV_CLASS(PCloneHistoryBase);

public:
    PCloneHistoryBase() = default;
    virtual ~PCloneHistoryBase() = default;
    PCloneHistoryBase(const PCloneHistoryBase&) = delete;
    PCloneHistoryBase& operator=(const PCloneHistoryBase&) = delete;

    // The source was cloned to the clone, as the class.
    virtual void record(PBase* source, PBase* clone, PClassDescriptor* classDescriptor) = 0;
    // Forgets every pair.
    virtual void clear() = 0;
    // The clone remembered for the source, or null.
    virtual PBase* findClone(const PBase* source) = 0;
    // The number of pairs remembered.
    virtual void* getRecordCount() = 0;

    // The clone of a source world matrix: the one remembered, else a new
    // identity world matrix in a list of its own in the cluster, remembered
    // when there is a source. Null when none can be made.
    PWorldMatrix* cloneWorldMatrix(PWorldMatrix* source, PCluster* cluster);
};

// Records nothing and finds nothing.
class PCloneHistoryNull final : public PCloneHistoryBase {
public:
    void record(PBase*, PBase*, PClassDescriptor*) override {}
    void clear() override {}
    PBase* findClone(const PBase*) override { return nullptr; }
    void* getRecordCount() override { return nullptr; }
};

// Completes the registration of the history classes (no members, no script
// methods): the engine's start-up, after the modules.
void RegisterCloningClasses();

// The one null history, built on first use.
PCloneHistoryBase& GetNullCloneHistory();
// The given history, or the null history for null.
inline PCloneHistoryBase& HistoryOrNull(PCloneHistoryBase* history) {
    return history ? *history : GetNullCloneHistory();
}

// A history that remembers pairs by source identity; recording a source again
// keeps the first clone.
class PCloneHistory final : public PCloneHistoryBase {
    ZODIV_CLASS(PCloneHistory);

public:
    PCloneHistory() = default;

    void record(PBase* source, PBase* clone, PClassDescriptor* classDescriptor) override;
    void clear() override { m_pairs.clear(); }
    PBase* findClone(const PBase* source) override { return static_cast<PBase*>(m_pairs.find(source)); }
    // The count, carried in the pointer's value.
    void* getRecordCount() override { return reinterpret_cast<void*>(uintptr_t(m_pairs.getCount())); }

private:
    PPointerMap m_pairs;
};

}  // namespace PCloning
}  // namespace Zodiv
