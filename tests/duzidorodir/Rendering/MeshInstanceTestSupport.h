#pragma once
// Start-up for the mesh-instance suites: the back end's classes, the
// rendering module, the mesh classes and the scene and script types, once
// per process.
#include <vector>

#include "D3D11/D3D11TestStartUp.h"
#include "EffectsTestSupport.h"
#include "Geometry/ZodivMesh.h"
#include "Scene/ZodivSceneRegistration.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivNamespace.h"
#include "ZodivVectormathReflect.h"

namespace meshinstancetest {

inline void StartUp() {
    using namespace Zodiv;
    static const bool s_done = [] {
        backendtest::StartUp();
        effectstest::StartRenderingModule();
        // The geometry module's classes; the back end registered the render data types.
        PGeometry::RegisterMeshClasses();
        for (PClassDescriptor* c : {GetTypeDescriptor<PWorldMatrix>(), GetTypeDescriptor<PString>()})
            if (!c->membersRegistered()) c->registerMembers();
        RegisterSceneClasses();
        RegisterVectormathTypes();
        PNamespace::GetGlobalNamespace()->initialise();
        EXPECT_EQ(PClassDescriptor::AssignClassIds(), PE_NOERR);
        return true;
    }();
    (void)s_done;
}

// A mesh built in code: `segments` segments, one pose entry per parent (each
// a translation by its index along x).
inline void BuildMesh(Zodiv::PGeometry::PMesh& mesh, uint32_t segments, const std::vector<int32_t>& parents) {
    using namespace Zodiv;
    ASSERT_EQ(mesh.m_meshSegments.resize(segments), PE_NOERR);
    const uint32_t n = uint32_t(parents.size());
    ASSERT_EQ(mesh.m_defaultPose.resize(n), PE_NOERR);
    ASSERT_EQ(mesh.m_matrixParents.resize(n), PE_NOERR);
    for (uint32_t i = 0; i < n; ++i) {
        mesh.m_matrixParents[i] = parents[i];
        mesh.m_defaultPose[i] = Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(float(i), 0.0f, 0.0f));
    }
}

}  // namespace meshinstancetest
