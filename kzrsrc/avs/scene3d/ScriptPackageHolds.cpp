/*
 * Two lists record what scripts keep alive: counted references taken by hand, and ties between an
 * actor asset and the package it points into. Nothing here touches the cache. Each method hands
 * back a flag or package names, and the caller then releases one cache reference per name. Get
 * comes first, since the record belongs to one cache serial.
 */
#include "ScriptPackageHolds.h"

#include "ActorAsset.h"
#include "GameControl.h"
#include "TAcrAssetManager.h"

ScriptPackageHolds* ScriptPackageHolds::Get() {
    static ScriptPackageHolds* record = nullptr;
    static uint32_t serial = 0;
    if (GetSmartCatAsset() == nullptr) return nullptr;
    // What the scripts and assets held of an earlier cache went with it.
    if (record == nullptr || serial != GetSharedPackageCacheSerial()) {
        delete record;
        record = new ScriptPackageHolds;
        serial = GetSharedPackageCacheSerial();
    }
    return record;
}

void ScriptPackageHolds::Take(const char* package) {
    const NameHash hash = vor::CalcNameHash(package);
    for (Held& held : m_held) {
        if (held.m_hash == hash) {
            ++held.m_count;
            return;
        }
    }
    m_held.push_back(Held{hash, 1});
}

bool ScriptPackageHolds::Give(const char* package) {
    const NameHash hash = vor::CalcNameHash(package);
    for (size_t i = 0; i < m_held.size(); ++i) {
        if (m_held[i].m_hash != hash) continue;
        // An entry goes when its count reaches 0, so a package found here has at least one
        // reference to give.
        if (--m_held[i].m_count == 0) m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

template <class Pick>
std::vector<std::string> ScriptPackageHolds::Untie(Pick pick, size_t most) {
    std::vector<std::string> names;
    // After an erase the index stays, because the next tie has moved into its place.
    for (size_t i = 0; i < m_ties.size() && names.size() < most;) {
        if (!pick(m_ties[i])) {
            ++i;
            continue;
        }
        names.push_back(std::move(m_ties[i].m_package));
        m_ties.erase(m_ties.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return names;
}

std::vector<std::string> ScriptPackageHolds::AddUse(const CAcrAsset* asset, const char* package, Use use) {
    std::vector<std::string> ended;
    // A script may repeat the command every frame: the asset's one hold of
    // the package keeps it, the reference just taken goes back.
    if (use == USE_MODEL || use == USE_ACTION) {
        const NameHash hash = vor::CalcNameHash(package);
        for (const Tie& tie : m_ties) {
            if (tie.m_asset == asset && tie.m_use == use && vor::CalcNameHash(tie.m_package.c_str()) == hash) {
                // The caller's count went from 1 to 2 for this use; returning the name brings it
                // back to 1.
                ended.emplace_back(package);
                return ended;
            }
        }
    }
    if (use == USE_COSTUME) {
        ended = Untie([&](const Tie& tie) { return tie.m_asset == asset && tie.m_use == USE_COSTUME; }, m_ties.size());
    }
    // The name hash is noted now, since a gone asset cannot be asked for it in TakeGone.
    m_ties.push_back(Tie{asset, asset->GetNameHash(), package, use});
    return ended;
}

bool ScriptPackageHolds::EndMotion(const CAcrAsset* asset, const char* package) {
    const NameHash hash = vor::CalcNameHash(package);
    auto pick = [&](const Tie& tie) {
        return tie.m_asset == asset && tie.m_use == USE_MOTION && vor::CalcNameHash(tie.m_package.c_str()) == hash;
    };
    return !Untie(pick, 1).empty();
}

std::vector<std::string> ScriptPackageHolds::TakeGone() {
    const TAcrAssetManager* assets = GetAcrAssetManager();
    // A new asset under the old name has another address, so its predecessor's ties still end.
    return Untie([&](const Tie& tie) { return assets == nullptr || assets->Find(tie.m_assetName) != tie.m_asset; },
                 m_ties.size());
}
