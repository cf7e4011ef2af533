/*
 * Builds the Direct3D 11 input layout that matches a list of vertex stream descriptions to a
 * compiled shader. createResources has fillInputElements turn m_streams into an element array,
 * then hands it with the shader bytes to the device while holding the render context lock. The
 * resulting object stays in m_deviceInputLayout until releaseDeviceLayout or the destructor gives
 * it up.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"

#include <new>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;

namespace {

// Builds the object in storage the caller provides and allocates nothing; DestroyLayout likewise
// runs just the destructor and leaves the memory alone.
bool ConstructLayout(void* blockStart) {
    ::new (blockStart) PStreamInputLayoutD3D11();
    return true;
}

bool DestroyLayout(void* objectStart) {
    static_cast<PStreamInputLayoutD3D11*>(objectStart)->~PStreamInputLayoutD3D11();
    return true;
}

}  // namespace

ZODIV_CONCRETE_CLASS(PStreamInputDescD3D11, PBase) {
    ZODIV_MEMBER(m_semantic, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_renderType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_semanticIndex, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_d3dFormat, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_inputSlot, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PStreamInputLayoutD3D11, PBase, ConstructLayout, DestroyLayout) {
    ZODIV_MEMBER(m_streams, PCLASSMEMBER_READ_ONLY);
}

PStreamInputLayoutD3D11::~PStreamInputLayoutD3D11() { releaseDeviceLayout(); }

PResult PStreamInputLayoutD3D11::createResources(const PArray<uint8_t>& compiledCode) {
    PRenderContextLock lock;
    // An existing layout is kept and compiledCode ignored, so a different shader needs
    // releaseDeviceLayout first.
    if (m_deviceInputLayout != nullptr) return PE_NOERR;
    ID3D11Device* device = GetDevice();
    if (device == nullptr) return PE_NOERR;
    D3D11_INPUT_ELEMENT_DESC elements[D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT] = {};
    uint32_t count = fillInputElements(elements, D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT);
    // The count includes named streams that did not fit: 34 of them fill 32 elements and return
    // 34, which is cut to 32 here.
    if (count > D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT) count = D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT;
    if (device->CreateInputLayout(elements, count, compiledCode.getData(), compiledCode.getCount(),
                                  &m_deviceInputLayout) != S_OK ||
        m_deviceInputLayout == nullptr) {
        ReleaseAndClear(m_deviceInputLayout);
        return PE_UNKNOWN_ERROR;
    }
    return PE_NOERR;
}

void PStreamInputLayoutD3D11::releaseDeviceLayout() { ReleaseAndClear(m_deviceInputLayout); }

uint32_t PStreamInputLayoutD3D11::fillInputElements(D3D11_INPUT_ELEMENT_DESC* elements, uint32_t capacity) const {
    uint32_t count = 0;
    for (const PStreamInputDescD3D11& stream : m_streams) {
        const char* semantic = stream.m_semantic.text();
        // A stream without a semantic name takes no element, so element and stream indices can
        // differ.
        if (semantic == nullptr || semantic[0] == '\0') continue;
        if (count < capacity) {
            const bool perInstance = stream.m_renderType != nullptr && stream.m_renderType->isPerInstance();
            D3D11_INPUT_ELEMENT_DESC& element = elements[count];
            // This borrows the stream's own text, so m_streams must stay unchanged until
            // CreateInputLayout has returned.
            element.SemanticName = semantic;
            element.SemanticIndex = stream.m_semanticIndex;
            element.Format = DXGI_FORMAT(stream.m_d3dFormat);
            element.InputSlot = stream.m_inputSlot;
            element.AlignedByteOffset = 0;
            element.InputSlotClass = perInstance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA;
            // Direct3D requires a step rate of 0 for per-vertex data; 1 moves on with each
            // instance.
            element.InstanceDataStepRate = perInstance ? 1 : 0;
        }
        ++count;
    }
    return count;
}

}  // namespace Zodiv::PRendering
