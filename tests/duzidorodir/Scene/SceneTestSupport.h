#pragma once
// Start-up of the scene classes for the suites, and small matrix helpers.
#include <gtest/gtest.h>

#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneRegistration.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivMatrix.h"
#include "ZodivNamespace.h"

namespace scenetest {

using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Engine start-up as far as the scene needs it: the scene's core classes in
// the engine's order, the scene module's own, then all numbered.
inline void StartSceneClasses() {
    using namespace Zodiv;
    RegisterBasicTypes();
    PType::registerType(GetTypeDescriptor<PBase>());
    GetTypeDescriptor<PBase>()->completeRegistration();
    for (PClassDescriptor* c :
         {GetTypeDescriptor<PWorld>(), GetTypeDescriptor<PEntity>(), GetTypeDescriptor<PComponent>(),
          GetTypeDescriptor<PWorldMatrix>(), GetTypeDescriptor<PCamera>(), GetTypeDescriptor<PCameraProjection>(),
          GetTypeDescriptor<PCameraPerspective>(), GetTypeDescriptor<PCameraOrthographic>(),
          GetTypeDescriptor<PString>(), GetTypeDescriptor<PTypedObject>(), GetTypeDescriptor<PInstancesComponent>(),
          GetTypeDescriptor<PNameComponent>()})
        if (!c->membersRegistered()) c->registerMembers();
    RegisterSceneClasses();
    Zodiv::PNamespace::GetGlobalNamespace()->initialise();
    ASSERT_EQ(Zodiv::PClassDescriptor::AssignClassIds(), Zodiv::PE_NOERR);
}

inline void ExpectMatrixNear(const Matrix4& actual, const Matrix4& expected, float tolerance, const char* what = "") {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_elements[i], expected.m_elements[i], tolerance) << what << " element " << i;
}

inline void ExpectVectorNear(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR(actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR(actual.getZ(), expected.getZ(), tolerance);
}

// A rigid transform with a non-uniform scale: rotation about an axis, then translation.
inline Matrix4 Placement(float angle, const Vector3& axis, const Vector3& scale, const Vector3& translation) {
    return Matrix4(Matrix3::rotation(angle, normalize(axis)) * Matrix3::scale(scale), translation);
}

}  // namespace scenetest
