#pragma once
// The actor asset: what every actor of one kind shares, registered by name
// with the actor manager. An asset registered without a package or cluster
// has an empty model.
#include <cstdint>

#include "NameHash.h"
#include "ZodivMemory.h"

// One registration request.
struct CAssetEntryParam {
    const CHash* m_name = nullptr;
    // Bit 0: per-asset copies of the mesh instances; bit 1: of their materials.
    int32_t m_copyFlags = 3;
};

class CAcrAsset : public Zodiv::PMemoryBase {
public:
    explicit CAcrAsset(const CAssetEntryParam& param);
    virtual ~CAcrAsset() = default;
    CAcrAsset(const CAcrAsset&) = delete;
    CAcrAsset& operator=(const CAcrAsset&) = delete;

    virtual const char* GetClassName() const { return "CAcrAsset"; }

    // The registration's text is not copied: it must outlive the asset.
    const char* GetName() const { return m_name.m_name; }
    NameHash GetNameHash() const { return static_cast<NameHash>(m_name.m_hash); }
    int32_t GetCopyFlags() const { return m_copyFlags; }

private:
    HashStr m_name;
    int32_t m_copyFlags;
};
