#pragma once
// Cameras: view, projection and view-projection matrices, clip planes and
// the world-matrix object that places them. Cameras look down their -z axis;
// projections give clip depth -1 at the near plane and +1 at the far plane.
#include "ZodivMatrix.h"
#include "ZodivReflect.h"

namespace Zodiv {

class PWorldMatrix;

class PCamera : public PBase {
    ZODIV_CLASS(PCamera);

public:
    PCamera();

    PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }
    // View = inverse of the placement (identity without one); view-projection =
    // projection x view. The projection is not rebuilt here.
    void updateViewMatrices();

    PMatrix4x3 m_viewMatrix;
    Vectormath::Aos::Matrix4 m_projectionMatrix;
    Vectormath::Aos::Matrix4 m_viewProjectionMatrix;
    PWorldMatrix* m_localToWorldMatrix = nullptr;  // shared, never owned
    float m_nearPlane = 0.1f;
    float m_farPlane = 10000.0f;
};

class alignas(16) PCameraProjection : public PCamera {
    ZODIV_CLASS(PCameraProjection);

public:
    virtual ~PCameraProjection() = default;
    // Rewrites all 16 elements of the projection from the planes and the shape.
    virtual void updateProjectionMatrix() = 0;

    void setNearPlane(float nearPlane) {
        m_nearPlane = nearPlane;
        updateProjectionMatrix();
    }
    void setFarPlane(float farPlane) {
        m_farPlane = farPlane;
        updateProjectionMatrix();
    }

    float m_aspect = 1.0f;  // width / height
};

class PCameraPerspective : public PCameraProjection {
    ZODIV_CLASS(PCameraPerspective);

public:
    PCameraPerspective() { updateProjectionMatrix(); }
    void updateProjectionMatrix() override;

    float m_FOV = 0.7853982f;  // full vertical field of view, radians
};

class PCameraOrthographic : public PCameraProjection {
    ZODIV_CLASS(PCameraOrthographic);

public:
    PCameraOrthographic() { updateProjectionMatrix(); }
    void updateProjectionMatrix() override;
    // Height from v.x; the aspect becomes v.x / v.x. Nothing for null.
    void setOrthoAttributesFromAnimation(const Vectormath::Aos::Vector4* attributes);

    float m_height = 1.0f;  // half the height of the view volume
};

// Rewrites the depth terms (elements 10 and 14) for depth 0 at the near plane
// and 1 at the far plane.
void SetProjectionMatrixNearFar(Vectormath::Aos::Matrix4* projection, float nearPlane, float farPlane);

}  // namespace Zodiv
