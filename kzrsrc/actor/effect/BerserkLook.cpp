/*
 * Copies a character's colour textures over to the berserk set or back, then posts the matching
 * action on its actor. SetBerserkLook looks for the actor's asset among the rows by name hash and,
 * on a match, swaps body, costume and head in turn, each from its own package in the cat asset
 * cache. An actor without a row gets the action alone.
 */
#include "ActorAsset.h"
#include "CSmartCatAsset.h"
#include "GameControl.h"
#include "NameHash.h"
#include "TAcrAssetManager.h"
#include "TActor.h"

namespace {

// The actors with a berserk look of their own, by asset name: their costume
// and head assets, and the packages each one's colour textures come from.
struct BerserkLookRow {
    const char* m_asset;
    const char* m_costume;
    const char* m_costumePackage;
    const char* m_head;
    const char* m_headPackage;
};
const BerserkLookRow kBerserkLookRows[] = {
    {"171-175", "pl02_00_pl02", "opt_0171-175", "EnaHead", "opt_1171-175"},
    {"166-170", "pl03_00_pl03", "opt_0166-170", "MiyuHead", "opt_1166-170"},
};

void SwapAssetColours(CAcrAsset* asset, const char* package, bool on) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    const int32_t slot = cache != nullptr ? cache->Find(package) : -1;
    // An asset or package that cannot be found skips this one part; the other parts of the look
    // still swap.
    if (asset == nullptr || slot < 0) return;
    if (on)
        asset->CopyDstColToSrcCol(&cache->GetManager(), slot);
    else
        asset->CopySrcColToDstCol(&cache->GetManager(), slot);
}

}  // namespace

void TActor::SetBerserkLook(TActor* actor, bool on) {
    if (actor == nullptr) return;
    CAcrAsset* own = actor->GetAsset();
    TAcrAssetManager* assets = GetAcrAssetManager();
    for (const BerserkLookRow& row : kBerserkLookRows) {
        if (own == nullptr || own->GetNameHash() != vor::CalcNameHash(row.m_asset)) continue;
        SwapAssetColours(own, row.m_asset, on);
        if (assets != nullptr) {
            SwapAssetColours(assets->Find(vor::CalcNameHash(row.m_costume)), row.m_costumePackage, on);
            SwapAssetColours(assets->Find(vor::CalcNameHash(row.m_head)), row.m_headPackage, on);
        }
        break;
    }
    const CHash key(on ? "ATN_EMO_BERSERK" : "ATN_EMO_NORMAL");
    actor->PostAction(&key, false, false, 1.0f);
}
