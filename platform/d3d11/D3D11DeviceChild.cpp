/*
 * Lets callers attach byte blobs to a Direct3D object under a GUID and read them back. The blobs
 * sit in a vector allocated when first needed and freed with the object. Both calls scan it
 * linearly, and setting a known GUID overwrites its entry, so a GUID appears at most once.
 */
#include <cstring>

#include "d3d11/D3D11Device.h"

namespace platform::d3d11 {

struct ID3D11DeviceChild::PrivateData {
    GUID guid;
    std::vector<uint8_t> bytes;
};

ID3D11DeviceChild::~ID3D11DeviceChild() {
    delete m_privateData;
}

HRESULT ID3D11DeviceChild::SetPrivateData(const GUID& guid, UINT size, const void* data) {
    // Null data is legal only with size 0, where it means removal; non-null data with size 0
    // stores an empty entry.
    if (size != 0 && data == nullptr) return E_INVALIDARG;
    if (m_privateData == nullptr) m_privateData = new std::vector<PrivateData>;
    for (auto it = m_privateData->begin(); it != m_privateData->end(); ++it) {
        if (std::memcmp(&it->guid, &guid, sizeof(GUID)) != 0) continue;
        if (data == nullptr) {
            m_privateData->erase(it);  // null data removes the entry
            return S_OK;
        }
        it->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return S_OK;
    }
    if (data == nullptr) return S_OK;
    m_privateData->push_back({guid, std::vector<uint8_t>(static_cast<const uint8_t*>(data),
                                                         static_cast<const uint8_t*>(data) + size)});
    return S_OK;
}

HRESULT ID3D11DeviceChild::GetPrivateData(const GUID& guid, UINT* size, void* data) {
    if (size == nullptr) return E_INVALIDARG;
    if (m_privateData != nullptr) {
        for (const PrivateData& entry : *m_privateData) {
            if (std::memcmp(&entry.guid, &guid, sizeof(GUID)) != 0) continue;
            const UINT stored = static_cast<UINT>(entry.bytes.size());
            if (data == nullptr) {
                *size = stored;
                return S_OK;
            }
            // Too small a buffer stays untouched: with 16 bytes stored and *size 8, the caller
            // gets DXGI_ERROR_MORE_DATA and *size 16.
            if (*size < stored) {
                *size = stored;
                return DXGI_ERROR_MORE_DATA;
            }
            if (stored != 0) std::memcpy(data, entry.bytes.data(), stored);
            *size = stored;
            return S_OK;
        }
    }
    *size = 0;
    return DXGI_ERROR_NOT_FOUND;
}

}  // namespace platform::d3d11
