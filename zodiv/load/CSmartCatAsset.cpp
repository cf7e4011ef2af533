/*
 * Counts package users by name hash, where pair i stands for manager slot i. Add and Remove change
 * counts and load or free nothing: the caller loads the package when Add gives 1, and Release
 * empties the slot through ResetBuff once Remove gives 0. Two helpers report packages that were
 * left out.
 */
#include "CSmartCatAsset.h"

#include "ZodivPrint.h"
#include "win32/Win32Debug.h"

CSmartCatAsset::CSmartCatAsset(int32_t slots) {
    // A negative count becomes 0, since -1 cast to unsigned would ask for 4294967295 pairs. The
    // manager is sized from the pairs obtained, so an index fits both.
    if (m_pairs.resize(slots > 0 ? static_cast<uint32_t>(slots) : 0) == Zodiv::PE_NOERR) {
        m_manager.Resize(static_cast<int32_t>(m_pairs.getCount()));
    }
}

int32_t CSmartCatAsset::Add(const char* name, int32_t* countOut) {
    const NameHash hash = vor::CalcNameHash(name);
    int32_t index = FindHash(hash);
    if (index < 0) {
        for (uint32_t i = 0; i < m_pairs.getCount() && index < 0; ++i) {
            // A count of 0 frees the pair whatever hash it still holds, so Remove clears nothing.
            if (m_pairs[i].m_count == 0) {
                // Starts at 0 because the increment below is shared: a new name ends at 1.
                m_pairs[i] = Pair{hash, 0};
                index = static_cast<int32_t>(i);
            }
        }
    }
    if (index < 0) {
        if (countOut != nullptr) *countOut = 0;
        return -1;
    }
    const int32_t count = ++m_pairs[uint32_t(index)].m_count;
    if (countOut != nullptr) *countOut = count;
    return index;
}

int32_t CSmartCatAsset::Find(const char* name) const {
    return FindHash(vor::CalcNameHash(name));
}

int32_t CSmartCatAsset::FindHash(NameHash hash) const {
    for (uint32_t i = 0; i < m_pairs.getCount(); ++i) {
        if (m_pairs[i].m_count > 0 && m_pairs[i].m_hash == hash) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CSmartCatAsset::Remove(const char* name, int32_t* countOut) {
    const int32_t index = Find(name);
    const int32_t count = index < 0 ? -1 : --m_pairs[uint32_t(index)].m_count;
    if (countOut != nullptr) *countOut = count;
    return index;
}

void CSmartCatAsset::ResetBuff(int32_t n) {
    CCatAssetManager::ReleaseAsset(m_manager.GetAsset(n));
}

bool CSmartCatAsset::Release(const char* name) {
    return Release(name, [] {});
}

void ReportPackageRefusal(const char* format, const char* name) {
    Zodiv::PrintTTY(Zodiv::PTTY_ERROR, format, name != nullptr ? name : "");
    if (platform::win32::IsDebuggerPresent()) platform::win32::DebugBreak();
}

void ReportCacheFull(const char* name) {
    ReportPackageRefusal("\nField Load : CSmartCatAssetのバッファが足りない\n%s left out\n", name);
}
