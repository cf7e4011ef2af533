#pragma once
// Capture records: how a parameter that names a GPU resource lies in a
// parameter block. Blocks are copied byte for byte and read by position, so
// the layout is fixed: kind, buffer slot, sampler state, then up to three
// resources. The renderer fills the slot when it captures a row for a draw.
#include <cstdint>

#include "ZodivReflect.h"

namespace Zodiv::PGeometry {
class PDataBlock;
class PIndexDataBlock;
class PVertexStream;
}  // namespace Zodiv::PGeometry

namespace Zodiv::PRendering {

class PSamplerState;
class PTexture2D;
class PTexture3D;
class PTextureCubeMap;
class PTextureCommonBase;
class PStructuredBuffer;
class PConstantBuffer;
class PIndirectArgsBuffer;

// The header every record begins with; made through its record it names no resource kind (255).
class PShaderParameterCaptureBufferTextureBase : public PBase {
    ZODIV_CLASS(PShaderParameterCaptureBufferTextureBase);

public:
    explicit PShaderParameterCaptureBufferTextureBase(uint32_t parameterType) : m_parameterType(parameterType) {}

    uint32_t m_parameterType;
    uint32_t m_textureBufferIndex = 0;
    PSamplerState* m_samplerState = nullptr;
};

#define ZODIV_CAPTURE_CLASS(T, code)                                        \
    class T : public PShaderParameterCaptureBufferTextureBase {             \
        ZODIV_CLASS(T);                                                     \
                                                                            \
    public:                                                                 \
        enum : uint32_t { TYPE = code };                                    \
        T() : PShaderParameterCaptureBufferTextureBase(code) {}

ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferTexture2D, 66)
    PTexture2D* m_texture = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferTexture3D, 67)
    PTexture3D* m_texture = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferTextureCubeMap, 68)
    PTextureCubeMap* m_texture = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferSampler, 71)
    PTextureCommonBase* m_unusedPointer = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferStructuredBuffer, 72)
    PStructuredBuffer* m_structuredBuffer = nullptr;
    PGeometry::PDataBlock* m_dataBlock = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferRWStructuredBuffer, 73)
    PStructuredBuffer* m_rwStructuredBuffer = nullptr;
    PGeometry::PDataBlock* m_rwDataBlock = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureConstantBuffer, 74)
    PConstantBuffer* m_constantBuffer = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferByteAddressBuffer, 75)
    PStructuredBuffer* m_structuredBuffer = nullptr;
    PGeometry::PDataBlock* m_dataBlock = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferRWByteAddressBuffer, 76)
    PStructuredBuffer* m_rwStructuredBuffer = nullptr;
    PGeometry::PDataBlock* m_rwDataBlock = nullptr;
    PIndirectArgsBuffer* m_rwIndirectArgsBuffer = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferRWTexture2D, 77)
    PTexture2D* m_texture = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferRWTexture3D, 78)
    PTexture3D* m_texture = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferDataBlock, 222)
    PGeometry::PDataBlock* m_dataBlock = nullptr;
};
ZODIV_CAPTURE_CLASS(PShaderParameterCaptureBufferIndexDataBlock, 226)
    PGeometry::PIndexDataBlock* m_indexDataBlock = nullptr;
};

#undef ZODIV_CAPTURE_CLASS

static_assert(sizeof(PShaderParameterCaptureBufferTextureBase) == 16);

// The stream record of the per-pass block: the data block, the stream in it
// and the buffer slot to bind. Written by the renderer; no reflected members.
class PShaderParameterCaptureBufferStream : public PBase {
    ZODIV_CLASS(PShaderParameterCaptureBufferStream);

public:
    PGeometry::PDataBlock* m_dataBlock;
    PGeometry::PVertexStream* m_vertexStream;
    uint32_t m_bufferIndex;
    uint32_t m_padding;
};
static_assert(sizeof(PShaderParameterCaptureBufferStream) == 24);

// Registers the record classes; the packing of parameter blocks finds them by name.
void RegisterCaptureBufferClasses();

}  // namespace Zodiv::PRendering
