#include "ScriptPackageHolds.h"

#include <algorithm>

#include "ActorAsset.h"
#include "GameControl.h"
#include "TAcrAssetManager.h"

ScriptPackageHolds* ScriptPackageHolds::Get() {
    static ScriptPackageHolds* record = nullptr;
    static uint32_t serial = 0;
    if (GetSmartCatAsset() == nullptr) return nullptr;
    // What the scripts held of an earlier cache went with it.
    if (record == nullptr || serial != GetSharedPackageCacheSerial()) {
        delete record;
        record = new ScriptPackageHolds;
        serial = GetSharedPackageCacheSerial();
    }
    return record;
}

ScriptPackageHolds::Held* ScriptPackageHolds::Find(NameHash hash) {
    for (Held& held : m_held)
        if (held.m_hash == hash) return &held;
    return nullptr;
}

const ScriptPackageHolds::Held* ScriptPackageHolds::Find(NameHash hash) const {
    for (const Held& held : m_held)
        if (held.m_hash == hash) return &held;
    return nullptr;
}

void ScriptPackageHolds::Take(const char* package) {
    const NameHash hash = vor::CalcNameHash(package);
    if (Held* held = Find(hash)) {
        ++held->m_count;
    } else {
        m_held.push_back(Held{package, hash, 1, 0});
    }
}

void ScriptPackageHolds::Untake(const char* package) {
    Held* held = Find(vor::CalcNameHash(package));
    if (held == nullptr || held->m_count <= held->m_kept) return;
    if (--held->m_count == 0) m_held.erase(m_held.begin() + (held - m_held.data()));
}

int32_t ScriptPackageHolds::GetHeld(const char* package) const {
    const Held* held = Find(vor::CalcNameHash(package));
    return held != nullptr ? held->m_count - held->m_kept : 0;
}

ScriptPackageHolds::Drop ScriptPackageHolds::Give(const char* package) {
    const NameHash hash = vor::CalcNameHash(package);
    Held* held = Find(hash);
    if (held == nullptr || held->m_count <= held->m_kept) return DROP_NOT_HELD;
    if (IsUsed(hash)) {
        ++held->m_kept;
        return DROP_KEPT;
    }
    if (--held->m_count == 0) m_held.erase(m_held.begin() + (held - m_held.data()));
    return DROP_RELEASE;
}

void ScriptPackageHolds::AddUse(const CAcrAsset* asset, const char* package, Use use) {
    if (asset == nullptr) return;
    const NameHash hash = vor::CalcNameHash(package);
    // A costume replaces the one before: the asset let go of its clusters.
    if (use == USE_COSTUME) {
        m_ties.erase(std::remove_if(m_ties.begin(), m_ties.end(),
                                    [&](const Tie& tie) { return tie.m_asset == asset && tie.m_use == USE_COSTUME; }),
                     m_ties.end());
    }
    m_ties.push_back(Tie{asset, asset->GetNameHash(), hash, use});
}

void ScriptPackageHolds::EndMotion(const CAcrAsset* asset, const char* package) {
    const NameHash hash = vor::CalcNameHash(package);
    for (size_t i = 0; i < m_ties.size(); ++i) {
        const Tie& tie = m_ties[i];
        if (tie.m_asset == asset && tie.m_package == hash && tie.m_use == USE_MOTION) {
            m_ties.erase(m_ties.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void ScriptPackageHolds::ForgetGoneAssets() {
    const TAcrAssetManager* assets = GetAcrAssetManager();
    m_ties.erase(std::remove_if(m_ties.begin(), m_ties.end(),
                                [&](const Tie& tie) {
                                    return assets == nullptr || assets->Find(tie.m_assetName) != tie.m_asset;
                                }),
                 m_ties.end());
}

bool ScriptPackageHolds::IsUsed(NameHash package) {
    ForgetGoneAssets();
    return std::any_of(m_ties.begin(), m_ties.end(), [&](const Tie& tie) { return tie.m_package == package; });
}

const char* ScriptPackageHolds::FindUser(const char* package) {
    const NameHash hash = vor::CalcNameHash(package);
    ForgetGoneAssets();
    for (const Tie& tie : m_ties)
        if (tie.m_package == hash) return tie.m_asset->GetName();
    return nullptr;
}

std::vector<std::string> ScriptPackageHolds::TakeReleasable() {
    std::vector<std::string> names;
    for (size_t i = 0; i < m_held.size();) {
        Held& held = m_held[i];
        if (held.m_kept == 0 || IsUsed(held.m_hash)) {
            ++i;
            continue;
        }
        names.insert(names.end(), size_t(held.m_kept), held.m_name);
        held.m_count -= held.m_kept;
        held.m_kept = 0;
        if (held.m_count == 0) {
            m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return names;
}
