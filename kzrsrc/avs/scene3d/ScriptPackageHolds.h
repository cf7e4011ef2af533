#pragma once
// What the event scripts hold of the game-play package cache, one record
// for every script 3D host. "Actor asset=P" takes a reference for the
// scripts and "Actor asset=-P" gives one back: the scripts give back only
// what they took, never the references of the fields, lights, placements or
// accessories that share the cache. An actor asset that a script command
// built from a package (its model, costume, action data or motions) points
// into the package's clusters and data: while such an asset is registered,
// a reference the scripts give back is kept, and it goes once the asset has.
#include <cstdint>
#include <string>
#include <vector>

#include "NameHash.h"

class CAcrAsset;

class ScriptPackageHolds {
public:
    enum Use : int32_t {
        USE_MODEL,    // made from the package's model and bones
        USE_COSTUME,  // rebuilt from its model: the next costume replaces it
        USE_ACTION,   // its action data and skeleton blob
        USE_MOTION,   // one motion child; removing the child ends it
    };
    enum Drop : int32_t {
        DROP_NOT_HELD,  // the scripts hold no reference: nothing changes
        DROP_KEPT,      // an asset still uses the package: the reference stays for now
        DROP_RELEASE,   // the caller lets the cache reference go
    };

    // The record of the live cache (a cache made later starts a new one);
    // null while there is none.
    static ScriptPackageHolds* Get();

    void Take(const char* package);
    // A reference taken for a load that never came goes with the load.
    void Untake(const char* package);
    Drop Give(const char* package);
    // References the scripts may still give back.
    int32_t GetHeld(const char* package) const;

    void AddUse(const CAcrAsset* asset, const char* package, Use use);
    // One motion child of the package left the asset.
    void EndMotion(const CAcrAsset* asset, const char* package);
    // The name of a registered asset that uses the package; null when none.
    const char* FindUser(const char* package);

    // The kept references whose assets have all gone, taken out of the
    // record: one name for each reference the caller now lets go.
    std::vector<std::string> TakeReleasable();

private:
    struct Held {
        std::string m_name;
        NameHash m_hash;
        int32_t m_count;  // references in the cache
        int32_t m_kept;   // of those, given back but kept for the assets
    };
    struct Tie {
        const CAcrAsset* m_asset;  // compared, never followed: it may have gone
        NameHash m_assetName;
        NameHash m_package;
        Use m_use;
    };

    Held* Find(NameHash hash);
    const Held* Find(NameHash hash) const;
    // Ties whose asset is no longer registered go.
    void ForgetGoneAssets();
    bool IsUsed(NameHash package);

    std::vector<Held> m_held;
    std::vector<Tie> m_ties;
};
