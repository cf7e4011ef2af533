#pragma once
// What one renderMeshInstance call knows of the segment it draws; built on
// the stack, one segment at a time.
#include <cstdint>

#include "ZodivMatrix.h"

namespace Zodiv {
class PCamera;
}

namespace Zodiv::PGeometry {
class PMeshSegment;
}

namespace Zodiv::PRendering {

class PEffectVariant;
class PMeshInstance;
class PSceneRenderPass;

struct PMeshDrawContext {
    const PCamera* m_camera = nullptr;
    // The renderer's camera world matrix and view matrix.
    const Vectormath::Aos::Matrix4* m_cameraWorldMatrix = nullptr;
    const Vectormath::Aos::Matrix4* m_viewMatrix = nullptr;
    uint32_t m_reserved = 0;
    const PMeshInstance* m_meshInstance = nullptr;
    // The instance's root matrix, then the world matrix of pose entry h at h + 1.
    const Vectormath::Aos::Matrix4* m_nodeMatrices = nullptr;
    // Supplies per-instance vertex data; by default the instance's own.
    const PGeometry::PMeshSegment* m_instanceSegment = nullptr;
    const PGeometry::PMeshSegment* m_meshSegment = nullptr;
    uint32_t m_segmentIndex = 0;
    const Vectormath::Aos::Matrix4* m_segmentWorldMatrix = nullptr;  // an entry of m_nodeMatrices
    Vectormath::Aos::Matrix4 m_segmentWorldInverse;                   // its affine inverse
    const PEffectVariant* m_effectVariant = nullptr;
    const PSceneRenderPass* m_passSet = nullptr;
};

}  // namespace Zodiv::PRendering
