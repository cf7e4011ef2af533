// Emitter instances: initialisation with a material or an instanced mesh,
// their states, each draw's job and the radius of an instanced mesh.
#include "Particle/ZodivEmitterInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "Geometry/ZodivMesh.h"
#include "Particle/ZodivParticleBudget.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassRegistration.h"
#include "ZodivMatrix.h"
#include "ZodivPrint.h"

namespace Zodiv::PParticle {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

// The constructor needs an emitter and a mesh, so the default instances of both classes stand in.
// If either is missing nothing is constructed and the result is false.
bool ConstructEmitterInstance(void* blockStart) {
    auto* emitter = static_cast<PEmitter*>(GetTypeDescriptor<PEmitter>()->getDefaultInstance());
    auto* mesh = static_cast<PGeometry::PMesh*>(GetTypeDescriptor<PGeometry::PMesh>()->getDefaultInstance());
    if (emitter == nullptr || mesh == nullptr) return false;
    new (blockStart) PEmitterInstance(emitter, mesh);
    return true;
}

// Ends the object's life only; the memory belongs to whoever supplied the block.
bool DestroyEmitterInstance(void* baseAddress) {
    static_cast<PEmitterInstance*>(baseAddress)->~PEmitterInstance();
    return true;
}

// Times 1 / length; a zero vector stays as it is rather than turning into NaN.
Vector3 Normalised(const Vector3& v) {
    const float length = Vectormath::Aos::length(v);
    return length > 0.0f ? v * (1.0f / length) : v;
}

}  // namespace

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PEmitterInstance, PRendering::PDynamicMeshInstance, ConstructEmitterInstance,
                                        DestroyEmitterInstance) {
    ZODIV_MEMBER(m_emissionRate);
    ZODIV_MEMBER(m_emissionState, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_updateState, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_inheritParentVelocity);
    ZODIV_MEMBER(m_instancedMeshRadius);
    ZODIV_MEMBER(m_meshInstance);
    ZODIV_MEMBER(m_materialSet);
    ZODIV_MEMBER(m_meshInstanceBounds, PCLASSMEMBER_POINTER);
    // Only the budget block's own operations set it: scripts read it.
    ZODIV_MEMBER(m_budgetBlock, PCLASSMEMBER_POINTER | PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
}

void RegisterEmitterInstanceClasses() { RegisterClasses({GetTypeDescriptor<PEmitterInstance>()}); }

PEmitterInstance::PEmitterInstance(PEmitter* emitter, PGeometry::PMesh* mesh)
    : PDynamicMeshInstance(emitter), m_meshInstance(mesh) {}

// Reads the emitter's mesh, so the emitter must not be null.
PEmitterInstance::PEmitterInstance(PEmitter* emitter) : PEmitterInstance(emitter, emitter->m_mesh) {}

// Pending draws are waited for before anything goes, because their jobs were filled from this
// instance. Leaving the budget block comes next, so that no portion names a destroyed instance.
PEmitterInstance::~PEmitterInstance() {
    waitForPendingDraws();
    if (m_budgetBlock) m_budgetBlock->removeEmitterInstance(this);
    if (m_ownsEmissionState) PStateObjects::Free(m_emissionState);
    if (m_ownsUpdateState) PStateObjects::Free(m_updateState);
    // The material set is a member of this object, so the mesh instance must not keep its address
    // while the members are destroyed.
    if (m_meshInstance.m_materialSet == &m_materialSet) m_meshInstance.m_materialSet = nullptr;
}

// Shared first step of both initialise methods. The bounds need cluster memory, so a null cluster
// ends in PE_OUT_OF_MEMORY, by which time the mesh instance already has its mesh and world matrix.
PResult PEmitterInstance::initialiseMeshInstance(PCluster* cluster, PGeometry::PMesh* mesh, PWorldMatrix* world) {
    if (mesh == nullptr) return PE_NULL_POINTER;
    if (PResult result = m_meshInstance.initialize(mesh); result != PE_NOERR) return result;
    m_meshInstance.m_localToWorldMatrix = world;
    PInstanceList* list =
        cluster ? cluster->allocateInstanceList(1, GetTypeDescriptor<PRendering::PMeshInstanceBounds>(), 0) : nullptr;
    if (list == nullptr) return PE_OUT_OF_MEMORY;
    auto* bounds = new (list->m_firstObject) PRendering::PMeshInstanceBounds(&m_meshInstance);
    // Starting bounds run from -1 to 1 on each axis, since the size is added to the minimum: -1 +
    // 2 = 1.
    const float min[3] = {-1, -1, -1}, size[3] = {2, 2, 2};
    bounds->setMinAndSize(min, size);
    m_meshInstance.m_dynamicMeshInstance = this;
    return PE_NOERR;
}

// Its job and states are an emitter's: on another kind of dynamic mesh a draw
// would hand that mesh an emitter's job as its own.
PResult PEmitterInstance::AfterLoad(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        auto* instance = static_cast<PEmitterInstance*>(static_cast<PBase*>(list->objectAtIndex(i)));
        if (!instance) continue;
        // The cast also gives null for an instance with no dynamic mesh at all, so that one is
        // refused too.
        if (dynamic_cast<PEmitter*>(instance->m_dynamicMesh) == nullptr) {
            PrintTTY(PTTY_ERROR, "Emitter instance %u refused: its dynamic mesh is not an emitter\n", unsigned(i));
            return PE_CORRUPT;
        }
        // Sets the same link back to the owner that initialiseMeshInstance sets for an instance
        // built at run time.
        instance->m_meshInstance.m_dynamicMeshInstance = instance;
    }
    return PE_NOERR;
}

// Draws the emitter's own mesh with a single material held in this instance's own set. An emitter
// without a mesh fails with PE_NULL_POINTER.
PResult PEmitterInstance::initialiseWithMaterial(PCluster* cluster, PRendering::PMaterial* material,
                                                 PWorldMatrix* world, const PEmitterInstance* source) {
    if (PResult result = initialiseMeshInstance(cluster, getEmitter()->m_mesh, world); result != PE_NOERR)
        return result;
    m_meshInstance.m_materialSet = &m_materialSet;
    if (m_materialSet.m_materials.getCount() != 1) {
        if (PResult result = m_materialSet.m_materials.resize(1); result != PE_NOERR) return result;
    }
    m_materialSet.m_materials.getData()[0] = material;
    // No instance segment: the emitter's mesh is drawn directly here, unlike in
    // initialiseWithMesh.
    m_meshInstance.m_instanceSegment = nullptr;
    return copyStates(cluster, source);
}

// Draws the given mesh, with the first segment of the emitter's own mesh as the instance segment,
// or null if there is none.
PResult PEmitterInstance::initialiseWithMesh(PCluster* cluster, PGeometry::PMesh* mesh, PWorldMatrix* world,
                                             const PEmitterInstance* source) {
    if (PResult result = initialiseMeshInstance(cluster, mesh, world); result != PE_NOERR) return result;
    m_instancedMeshRadius = ComputeMeshRadius(mesh);
    PGeometry::PMesh* own = getEmitter()->m_mesh;
    m_meshInstance.m_instanceSegment = own && own->m_meshSegments.getCount() ? &own->m_meshSegments[0] : nullptr;
    return copyStates(cluster, source);
}

// States and emission rate come from the source instance when there is one, otherwise from the
// emitter. The bounds and the rate are set only once both states are in place.
PResult PEmitterInstance::copyStates(PCluster* cluster, const PEmitterInstance* source) {
    const PEmitter* emitter = getEmitter();
    const PResult result = source ? setStates(cluster, source->m_emissionState, source->m_updateState)
                                  : setStates(cluster, emitter->m_emissionState, emitter->m_updateState);
    if (result != PE_NOERR) return result;
    m_meshInstanceBounds = m_meshInstance.m_bounds;
    m_emissionRate = source ? source->m_emissionRate : emitter->m_emissionRate;
    return PE_NOERR;
}

// Replaces both states with clones; a null input empties its slot. If the second clone fails, the
// first slot has already changed while the second keeps its old state.
PResult PEmitterInstance::setStates(PCluster* cluster, const PStateObjects* emission, const PStateObjects* update) {
    struct Slot {
        const PStateObjects* from;
        PStateObjects** to;
        uint8_t* owns;
    } slots[2] = {{emission, &m_emissionState, &m_ownsEmissionState}, {update, &m_updateState, &m_ownsUpdateState}};
    for (Slot& slot : slots) {
        PStateObjects* made = nullptr;
        if (slot.from) {
            // Cloned before the old state is freed, so a failure leaves this slot intact and a
            // slot may even be cloned from itself. A clone is owned, and later freed here, only
            // when it was made without a cluster.
            made = slot.from->clone(cluster);
            if (made == nullptr) return PE_OUT_OF_MEMORY;
        }
        if (*slot.owns) PStateObjects::Free(*slot.to);
        *slot.to = made;
        *slot.owns = made && cluster == nullptr ? 1 : 0;
    }
    return PE_NOERR;
}

// Takes the view direction f from the camera's negated third column. (-f.z, 0, f.x) is level and
// at right angles to f, and the cross product gives the second axis. With identity matrices f is
// (0, 0, -1), m_cameraLeft (1, 0, 0) and m_cameraUp (0, 1, 0). A view straight along the Y axis
// gives zero vectors.
PResult PEmitterInstance::prepareJob(PEmitterJobData* job, const Matrix4& camera, const Matrix4& segmentWorld) const {
    const Vector3 f = Normalised(-camera.getCol2().getXYZ());
    Vector3 left = Normalised(Vector3(-f.getZ(), 0.0f, f.getX()));
    Vector3 up = Vectormath::Aos::cross(left, f);
    Vector3 turned;
    AffineRotateVector(&segmentWorld, &turned, &left);
    // Normalised again so that a scale in the segment's matrix does not change the length of the
    // axis.
    left = Normalised(turned);
    AffineRotateVector(&segmentWorld, &turned, &up);
    up = Normalised(turned);
    job->m_generatorData = m_generatorData;
    // The job holds a pointer to the configs, not a copy, so they must last until the draw has
    // been generated.
    job->m_elementConfigs = m_elementConfigs;
    job->m_particleCount = m_particleCount;
    job->m_generatorValue = m_generatorValue;
    for (int i = 0; i < 3; ++i) {
        job->m_cameraLeft[i] = left[i];
        job->m_cameraUp[i] = up[i];
    }
    return PE_NOERR;
}

// The same size for every draw. It must cover a whole PEmitterJobData, which writePreprocessData
// fills in place.
uint32_t PEmitterInstance::getPreprocessSize(const PRendering::PMeshDrawContext&) { return JOB_DATA_SIZE; }

void PEmitterInstance::writePreprocessData(void* block, const PRendering::PMeshDrawContext& context) {
    const Matrix4 identity = Matrix4::identity();
    // A matrix the context does not carry is replaced by the identity.
    prepareJob(static_cast<PEmitterJobData*>(block), context.m_cameraWorldMatrix ? *context.m_cameraWorldMatrix : identity,
               context.m_segmentWorldMatrix ? *context.m_segmentWorldMatrix : identity);
}

// Distance from the mesh's origin to its farthest vertex. Squares are compared and the root is
// taken once at the end: a farthest vertex at (3, 4, 0) leaves 25 and returns 5. A null mesh, or
// one with no readable positions, gives 0.
float ComputeMeshRadius(PGeometry::PMesh* mesh) {
    float largest = 0.0f;
    if (mesh == nullptr) return 0.0f;
    for (PGeometry::PMeshSegment& segment : mesh->m_meshSegments) {
        for (PGeometry::PDataBlockD3D11& block : segment.m_vertexData) {
            bool positions = false;
            for (const PGeometry::PVertexStream& stream : block.m_streams)
                positions = positions || (stream.m_renderDataType == &PGeometry::g_renderDataTypeVertex && stream.m_type <= 3);
            if (!positions) continue;
            // Blocks that cannot be bound or read are left out of the radius rather than failing
            // the call.
            if (!block.isBound() && block.bind() != PE_NOERR) continue;
            PGeometry::PDataBlockMapping mapping;
            if (block.beginRead(&mapping) != PE_NOERR) continue;
            const auto* bytes = static_cast<const uint8_t*>(mapping.m_pointer);
            for (const PGeometry::PVertexStream& stream : block.m_streams) {
                if (stream.m_renderDataType != &PGeometry::g_renderDataTypeVertex || stream.m_type > 3) continue;
                for (uint32_t e = 0; e < block.m_elementCount; ++e) {
                    // Computed in 64 bits so that a large element index times the stride cannot
                    // wrap round.
                    const uint64_t at = uint64_t(e) * block.m_stride + stream.m_offset;
                    // Three floats take 12 bytes: with stride 32 and offset 0, element 2 starts at
                    // 64 and needs 76 mapped bytes. The break leaves only the element loop, so
                    // endRead below still runs.
                    if (at + 12 > mapping.m_size) break;
                    float p[3];
                    // Copied out because the stride and offset need not leave the floats aligned.
                    std::memcpy(p, bytes + at, sizeof(p));
                    largest = std::max(largest, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                }
            }
            block.endRead(&mapping);
        }
    }
    return std::sqrt(largest);
}

}  // namespace Zodiv::PParticle
