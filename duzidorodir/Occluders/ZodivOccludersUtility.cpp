/*
 * Builds one shared occluder at start-up, a unit cube, and publishes it under the name "Occluder
 * Cube" through an asset reference. initialize makes a cluster, builds the occluder into it from
 * an indexed shape and registers the reference; terminate deletes the cluster. A failure past the
 * cluster's allocation returns with the cluster still held, so terminate or the next initialize
 * has to clear it.
 */
#include "Occluders/ZodivOccludersUtility.h"

#include <new>

#include "Geometry/ZodivShape.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"

namespace Zodiv::POccluderGeometry {

PUtilityOccluderGeometry::PUtilityOccluderGeometry() : PUtility("OccluderGeometry") {}

PResult PUtilityOccluderGeometry::initialize() {
    RegisterOccluderClasses();
    // A start-up that failed further on was never shut down: its cube goes first.
    terminate();
    m_cluster = new (std::nothrow) PCluster();
    if (!m_cluster) return PE_OUT_OF_MEMORY;
    // A unit cube centred on the origin, wound so that its normals point out.
    static const uint32_t indices[36] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 7, 6, 1, 7, 1, 0,
                                         6, 5, 2, 6, 2, 1, 3, 2, 5, 3, 5, 4, 4, 7, 0, 4, 0, 3};
    // Eight shared corners and 36 indices make 12 triangles, two for each of the six faces.
    static const float corners[8][3] = {{-0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, -0.5f},
                                        {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f},
                                        {0.5f, -0.5f, 0.5f},   {-0.5f, -0.5f, 0.5f}};
    PGeometry::PShape cube;
    PResult result = cube.setIndices(indices, 36);
    if (result != PE_NOERR) return result;
    result = cube.setVertices(corners, 8, PGeometry::PSHAPE_FORMAT_FLOAT3);
    if (result != PE_NOERR) return result;
    POccluderGeometryObject* occluder = BuildOccluder(&cube, m_cluster, 0.00001f);
    if (!occluder) return PE_UNKNOWN_ERROR;
    m_cubeReference = PAssetReference::Create("Occluder Cube", occluder,
                                              GetTypeDescriptor<POccluderGeometryObject>(), m_cluster);
    if (m_cubeReference && m_cubeReference->isRegistered()) return PE_NOERR;
    // Another object already holds the name.
    if (m_cubeReference) m_cluster->releaseObject(m_cubeReference);
    m_cubeReference = nullptr;
    return PE_UNKNOWN_ERROR;
}

// A repeated call does nothing more, since deleting a null cluster has no effect. The reference
// was created in the cluster, so its pointer is only cleared.
PResult PUtilityOccluderGeometry::terminate() {
    delete m_cluster;
    m_cluster = nullptr;
    m_cubeReference = nullptr;
    return PE_NOERR;
}

}  // namespace Zodiv::POccluderGeometry
