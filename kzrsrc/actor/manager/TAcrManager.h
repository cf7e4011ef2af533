#pragma once
// The one task under which every actor of a running scene lives. It owns the
// gameplay camera and the field data, makes the actor services as its child
// tasks (the actor tree with id 1, then the asset table, the camera's task
// and the effect-request queue), answers asset lookups by name, and makes
// the party's group. All other code reaches it through one global pointer,
// which keeps a marker rather than null once the manager has gone.
#include <cstdint>

#include "GameCamera.h"
#include "NameHash.h"
#include "ZodivTask.h"

class CAcrAsset;
class CFieldDataManager;
class TAcrTreeManager;
class TAcrAssetManager;

class TAcrManager : public vor::zodiv::ZodivTask {
public:
    // Null when out of memory; the caller appends it to its own task.
    static TAcrManager* Create();
    ~TAcrManager() override;

    int32_t Init() override;
    // The party group's per-frame step, before any actor runs.
    int32_t Update() override;
    // 1: the running speed change has ended.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Registers an asset without a package or cluster (an empty model); the
    // one already registered under the name comes back unchanged.
    CAcrAsset* EntryAsset(const CHash& name, int32_t copyFlags);
    bool HasAsset(const CHash& name) const { return FindAsset(name) != nullptr; }
    CAcrAsset* FindAsset(const CHash& name) const;

    CGameCamera* GetCamera() { return &m_camera; }
    CFieldDataManager* GetFieldDataManager() const { return m_fieldData; }
    // The first child with id 1.
    TAcrTreeManager* GetTreeManager() const;
    TAcrAssetManager* GetAssetManager() const;

private:
    TAcrManager();

    CGameCamera m_camera;
    CFieldDataManager* m_fieldData;
    vor::Task* m_changeSpeed = nullptr;  // the running speed change
};

// The manager, or the marker 0xCDCDCDCD once it has been destroyed (null
// before the first one). Test with IsActorManagerAlive first.
TAcrManager* GetActorManager();
// Neither the marker nor null.
bool IsActorManagerAlive();
