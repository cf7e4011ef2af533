#include "ActorAsset.h"

CAcrAsset::CAcrAsset(const CAssetEntryParam& param)
    : m_name(param.m_name != nullptr ? static_cast<const HashStr&>(*param.m_name) : HashStr{nullptr, 0}),
      m_copyFlags(param.m_copyFlags) {}
