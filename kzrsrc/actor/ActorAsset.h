#pragma once
// The actor asset: what every actor of one kind shares, registered by name
// with the actor manager. It keeps the list of its actors, so that releasing
// it can retire them first. An asset registered without a package or cluster
// has an empty model.
#include <cstdint>
#include <vector>

#include "NameHash.h"
#include "ZodivMemory.h"

class CAcnManager;
class TActor;

// One registration request.
struct CAssetEntryParam {
    const CHash* m_name = nullptr;
    // Bit 0: per-asset copies of the mesh instances; bit 1: of their materials.
    int32_t m_copyFlags = 3;
};

class CAcrAsset : public Zodiv::PMemoryBase {
public:
    explicit CAcrAsset(const CAssetEntryParam& param);
    // Destroys every actor still using the asset first.
    virtual ~CAcrAsset();
    CAcrAsset(const CAcrAsset&) = delete;
    CAcrAsset& operator=(const CAcrAsset&) = delete;

    virtual const char* GetClassName() const { return "CAcrAsset"; }

    // The registration's text is not copied: it must outlive the asset.
    const char* GetName() const { return m_name.m_name; }
    NameHash GetNameHash() const { return static_cast<NameHash>(m_name.m_hash); }
    int32_t GetCopyFlags() const { return m_copyFlags; }

    // Builds the action data from the bytes; false (no action data) when
    // they are refused.
    bool SetActionData(const void* bytes, int32_t length);
    // The action data into out; false (out untouched) without.
    bool GetActionData(CAcnManager** out) const;
    bool HasActionData() const { return m_actionData != nullptr; }

    // Into the first cleared entry of the actor list, or appended.
    void AddActor(TActor* actor);
    // Clears the actor's entry; the next actor added reuses it.
    void RemoveActor(TActor* actor);
    void KillActors();
    // "ATN_HIDE" at once to every ready actor.
    void HideActors();
    const std::vector<TActor*>& GetActors() const { return m_actors; }

private:
    HashStr m_name;
    CAcnManager* m_actionData = nullptr;
    std::vector<TActor*> m_actors;
    int32_t m_copyFlags;
};
