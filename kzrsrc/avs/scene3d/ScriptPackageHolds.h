#pragma once
// What the event scripts hold of the game-play package cache, one record
// for every script 3D host. "Actor asset=P" takes a reference for the
// scripts and "Actor asset=-P" gives one back: the scripts give back only
// what they took, never the references of the fields, lights, placements or
// accessories that share the cache. An actor asset that a script command
// built from a package (its model, costume, action data or motions) points
// into the package's clusters and data: the host takes a cache reference
// for each such use, noted here, and lets it go once the use has ended.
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

    // The record of the live cache (a cache made later starts a new one);
    // null while there is none.
    static ScriptPackageHolds* Get();

    void Take(const char* package);
    // One of the scripts' references less: false when they hold none.
    bool Give(const char* package);

    // The asset took a reference of the package for the use. A costume ends
    // the one before it, and a model or action use the asset already has of
    // the package is not noted twice: the names whose references the caller
    // lets go then.
    std::vector<std::string> AddUse(const CAcrAsset* asset, const char* package, Use use);
    // One motion child of the package left the asset: true when that was a
    // noted use, whose reference the caller lets go.
    bool EndMotion(const CAcrAsset* asset, const char* package);
    // The uses of assets no longer registered, taken out of the record: one
    // name for each reference the caller now lets go.
    std::vector<std::string> TakeGone();

private:
    struct Held {
        NameHash m_hash;
        int32_t m_count;
    };
    struct Tie {
        const CAcrAsset* m_asset;  // compared, never followed: it may have gone
        NameHash m_assetName;
        std::string m_package;
        Use m_use;
    };

    // Takes out the ties the test picks, one name for each.
    template <class Pick>
    std::vector<std::string> Untie(Pick pick, size_t most);

    std::vector<Held> m_held;
    std::vector<Tie> m_ties;
};
