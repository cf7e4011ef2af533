// Camera matrices: projections from planes and shape, view from placement.
#include "Scene/ZodivCamera.h"

#include <cmath>

#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv {

using namespace Vectormath::Aos;

ZODIV_CONCRETE_CLASS(PCamera, PBase) {
    ZODIV_MEMBER(m_viewMatrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_projectionMatrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_viewProjectionMatrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_localToWorldMatrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_nearPlane, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_farPlane, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
}

ZODIV_ABSTRACT_CLASS(PCameraProjection, PCamera) {
    ZODIV_MEMBER(m_aspect, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(setNearPlane);
    ZODIV_SCRIPT_METHOD(setFarPlane);
}

ZODIV_CONCRETE_CLASS(PCameraPerspective, PCameraProjection) {
    ZODIV_MEMBER(m_FOV, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PCameraOrthographic, PCameraProjection) {
    ZODIV_MEMBER(m_height, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(setOrthoAttributesFromAnimation);
}

PCamera::PCamera()
    : m_viewMatrix(PMatrix4x3::identity()),
      m_projectionMatrix(Matrix4::identity()),
      m_viewProjectionMatrix(Matrix4::identity()) {}

// Multiplies with the projection as it stands. The updateProjectionMatrix methods leave
// m_viewProjectionMatrix alone, so this has to run after them. A camera without a world matrix
// sits at the origin.
void PCamera::updateViewMatrices() {
    Matrix4 view = m_localToWorldMatrix ? m_localToWorldMatrix->getMatrix4() : Matrix4::identity();
    AffineInverse(&view, &view);
    MultiplyMatrixAffine(&m_viewProjectionMatrix, &m_projectionMatrix, &view);
    Matrix4ToMatrix4x3(&m_viewMatrix, &view);
}

// A field of view of 90 degrees gives c = 1, and an aspect of 2 then gives e[0] = 0.5. Near 1 and
// far 3 give e[10] = -2 and e[14] = -3, which maps the planes to -1 and 1 after the divide. The
// planes must differ and the aspect must not be zero.
void PCameraPerspective::updateProjectionMatrix() {
    const float n = m_nearPlane;
    const float f = m_farPlane;
    const float c = std::tan(1.5707964f - 0.5f * m_FOV);
    const float depth = 1.0f / (n - f);
    float* e = m_projectionMatrix.m_elements;
    for (int i = 0; i < 16; ++i) e[i] = 0.0f;
    e[0] = c / m_aspect;
    e[5] = c;
    e[10] = (n + f) * depth;
    e[11] = -1.0f;
    e[14] = n * f * depth * 2.0f;
}

// The volume runs from -h to h, so m_height acts as half the visible height: a value of 5 shows 10
// units. As the volume is symmetric, e[12] and e[13] come out as zero.
void PCameraOrthographic::updateProjectionMatrix() {
    const float n = m_nearPlane;
    const float f = m_farPlane;
    const float h = m_height;
    const float w = h * m_aspect;
    const float depth = 1.0f / (n - f);
    float* e = m_projectionMatrix.m_elements;
    for (int i = 0; i < 16; ++i) e[i] = 0.0f;
    e[0] = 2.0f * (1.0f / (w - -w));
    e[5] = 2.0f * (1.0f / (h - -h));
    e[10] = 2.0f * depth;
    e[12] = -((-w + w) / (2.0f * w));
    e[13] = -((-h + h) / (2.0f * h));
    e[14] = (n + f) * depth;
    e[15] = 1.0f;
}

void PCameraOrthographic::setOrthoAttributesFromAnimation(const Vector4* attributes) {
    if (!attributes) return;
    m_height = attributes->getX();
    m_aspect = attributes->getX() / attributes->getX();
    updateProjectionMatrix();
}

// Rewrites only the two depth terms, for a range of 0..1, and leaves the shape alone. e[15] tells
// the kinds apart: zero means perspective. Near 1 and far 3 give -1.5 for both terms in
// perspective and -0.5 for both in orthographic, so depth 1 maps to 0 and depth 3 to 1.
void SetProjectionMatrixNearFar(Matrix4* projection, float nearPlane, float farPlane) {
    float* e = projection->m_elements;
    if (e[15] == 0.0f) {
        e[10] = farPlane / (nearPlane - farPlane);
        e[14] = nearPlane * farPlane / (nearPlane - farPlane);
    } else {
        e[10] = 1.0f / (nearPlane - farPlane);
        e[14] = nearPlane / (nearPlane - farPlane);
    }
}

}  // namespace Zodiv
