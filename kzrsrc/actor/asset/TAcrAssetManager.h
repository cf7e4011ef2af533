#pragma once
// The table of registered actor assets, a task under the actor manager. An
// asset is registered once per name; the manager deletes what is still
// registered when it ends.
#include <cstdint>

#include "NameHash.h"
#include "ZodivTask.h"

class CAcrAsset;
class TAcrTreeManager;
class TActor;
struct CActorEntryParam;
struct CAssetEntryParam;

enum : int32_t {
    ACTOR_ASSET_SLOTS = 1024,
};

class TAcrAssetManager : public vor::zodiv::ZodivTask {
public:
    TAcrAssetManager();
    ~TAcrAssetManager() override;

    int32_t Init() override;
    int32_t Update() override;

    // The asset already registered under the name's hash, unchanged; else a
    // new one in the first free slot. With every slot taken the new asset is
    // still returned but not kept: the caller then owns it.
    CAcrAsset* Register(const CAssetEntryParam& param);
    // The asset of the first slot whose hash equals the key's, or null.
    CAcrAsset* Find(NameHash hash) const;
    CAcrAsset* Find(const CHash& name) const { return Find(static_cast<NameHash>(name.m_hash)); }
    // The first asset of the hash: its ready actors killed, deleted, its slot
    // freed. Nothing when none matches.
    void ReleaseNow(NameHash hash);
    // Every asset of the hash: its slot freed now, its actors hidden now, the
    // asset deleted by a child task on the next frame.
    void ReleaseLater(NameHash hash);
    // Serves an actor request: a request without an asset takes the one
    // registered under its asset name, then the tree makes its actors; the
    // first one made. Defined with the tree manager, whose library sits
    // above this one.
    TActor* EntryActors(TAcrTreeManager* tree, CActorEntryParam& param) const;

private:
    CAcrAsset* m_assets[ACTOR_ASSET_SLOTS] = {};
};

// Null while no actor manager runs.
TAcrAssetManager* GetAcrAssetManager();

// Holds an asset and deletes it with itself; its update finishes at once,
// so the asset goes at the end of the run that first updates the task.
class TActorAssetRelease : public vor::zodiv::ZodivTask {
public:
    explicit TActorAssetRelease(CAcrAsset* asset) : m_asset(asset) {}
    ~TActorAssetRelease() override;
    int32_t Update() override { return vor::TASK_FINISHED; }

private:
    CAcrAsset* m_asset;
};

// Deletes its asset on its first update, then posts 0 to its parent; an
// asset still held when the task goes is deleted with it.
class TDestoryAsset : public vor::zodiv::ZodivTask {
public:
    explicit TDestoryAsset(CAcrAsset* asset);
    ~TDestoryAsset() override;
    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override;

private:
    CAcrAsset* m_asset;
};
