#pragma once
// The vertex input of a vertex program: one description per element (shader
// semantic, render data type, format, input-assembler slot), from which the
// device input layout is made against the program's compiled code.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivResult.h"
#include "ZodivString.h"

namespace platform::d3d11 {
class ID3D11InputLayout;
struct D3D11_INPUT_ELEMENT_DESC;
}  // namespace platform::d3d11

namespace Zodiv::PGeometry {
class PRenderDataType;
}

namespace Zodiv::PRendering {

class PStreamInputDescD3D11 : public PBase {
    ZODIV_CLASS(PStreamInputDescD3D11);

public:
    PString m_semantic;  // empty: left out of the device layout
    PGeometry::PRenderDataType* m_renderType = nullptr;  // per-instance types step once per instance
    uint32_t m_semanticIndex = 0;
    uint32_t m_d3dFormat = 0;  // DXGI format
    uint32_t m_inputSlot = 0;  // each element reads its own vertex buffer from byte 0
};

class PStreamInputLayoutD3D11 : public PBase {
    ZODIV_CLASS(PStreamInputLayoutD3D11);

public:
    PStreamInputLayoutD3D11() = default;
    PStreamInputLayoutD3D11(const PStreamInputLayoutD3D11&) = delete;
    PStreamInputLayoutD3D11& operator=(const PStreamInputLayoutD3D11&) = delete;
    ~PStreamInputLayoutD3D11();

    // The device elements of the named streams, in input order, at most
    // `capacity`; the number the streams describe (more than capacity when
    // the array is too small). Semantic names point into the streams.
    uint32_t fillInputElements(platform::d3d11::D3D11_INPUT_ELEMENT_DESC* elements, uint32_t capacity) const;
    // The device layout of the named streams (the first 32) against the
    // vertex program's compiled code, when missing. 0 (also without a
    // device), or 9 when the device refuses.
    PResult createResources(const PArray<uint8_t>& compiledCode);
    void releaseDeviceLayout();

    PArray<PStreamInputDescD3D11, 8> m_streams;
    platform::d3d11::ID3D11InputLayout* m_deviceInputLayout = nullptr;  // made against the vertex program's code
};

}  // namespace Zodiv::PRendering
