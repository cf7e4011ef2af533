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

class CActorSelect;
class CCatAssetManager;
namespace Zodiv {
class PCluster;
}
class CAcrAsset;
class CFieldDataManager;
class TActor;
class TAcrEntity;
struct CActorEntryParam;
class TAcrTreeManager;
class TAcrAssetManager;
class TChangeSpeed;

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
    // The actor's package in slot index of the loaded packages.
    CAcrAsset* EntryAssetFromPackage(const CHash& name, CCatAssetManager* package, int32_t index, int32_t copyFlags);
    // Over a cluster the caller holds.
    CAcrAsset* EntryAfterAsset(const CHash& name, Zodiv::PCluster* cluster, int32_t copyFlags);
    // Frees the slot and deletes the asset now, its ready actors killed first.
    void ReleaseAsset(NameHash hash);
    // Frees the slot now; the asset's actors hide now and it goes next frame.
    void ReleaseAssetLater(NameHash hash);

    // Each makes count actors of the name from the registered asset and
    // returns the first; the kind comes from the type code, unless the
    // asset's action data names one.
    TActor* EntryActor(const CHash& name, const CHash& asset, int32_t count, int32_t parameter);
    TActor* EntryField(const CHash& name, const CHash& asset, int32_t count, int32_t parameter);
    TActor* EntryModel(const CHash& name, const CHash& asset, int32_t count, int32_t parameter);
    TActor* EntryParts(const CHash& name, const CHash& asset, int32_t count, int32_t parameter);
    TActor* EntryPhysics(const CHash& name, const CHash& asset, int32_t count, int32_t parameter);
    TActor* EntryActorParam(CActorEntryParam& param);

    // Live actors only (a destroyed one leaves at once), in child order.
    TActor* FindActor(const CHash& name, int32_t n) const;
    int32_t CountActors(const CHash& name) const;
    bool HasActor(const CHash& name) const { return CountActors(name) != 0; }
    TActor* FindActorBySpawnRecord(const void* record) const;
    bool ForEachActor(bool (*f)(TAcrEntity* entity, void* user), void* user) const;
    // The actor is still one of this manager's; a pointer kept across frames
    // is compared, never read.
    bool HoldsActor(const TActor* actor) const;
    bool SelectActor(CActorSelect& selector) const;
    void RefreshActorModels() const;
    bool HasAsset(const CHash& name) const { return FindAsset(name) != nullptr; }
    CAcrAsset* FindAsset(const CHash& name) const;

    CGameCamera* GetCamera() { return &m_camera; }
    // On: the gameplay camera drives the world camera (Start); off: it lets
    // go of it (Stop).
    void SetCameraActive(bool on);
    CFieldDataManager* GetFieldDataManager() const { return m_fieldData; }
    // The first child with id 1.
    TAcrTreeManager* GetTreeManager() const;
    TAcrAssetManager* GetAssetManager() const;

    // A change of the game time scale for duration seconds, as a child task.
    // A change that runs is ended first; the chain as a whole returns to the
    // scale in force before its first change. With optional set nothing
    // happens while the impact-effects-off option is on (null then).
    TChangeSpeed* ChangeSpeed(float scale, float duration, bool optional);
    bool IsSpeedChanging() const { return m_changeSpeed != nullptr; }
    // Appends a twin combination as a child unless one runs.
    void StartTwinCombination();

private:
    TAcrManager();
    TActor* EntryNamed(const CHash& name, const CHash& asset, int32_t count, int32_t parameter, int32_t type);

    CGameCamera m_camera;
    CFieldDataManager* m_fieldData;
    TChangeSpeed* m_changeSpeed = nullptr;  // the running speed change
    float m_restoreScale = 1.0f;            // the scale before the chain of changes
};

// The manager, or the marker 0xCDCDCDCD once it has been destroyed (null
// before the first one). Test with IsActorManagerAlive first.
TAcrManager* GetActorManager();
// Neither the marker nor null.
bool IsActorManagerAlive();
// The manager while it lives, else null.
TAcrManager* GetLiveActorManager();
// (rand() >> 8) mod n.
int32_t GetRandom(int32_t n);
