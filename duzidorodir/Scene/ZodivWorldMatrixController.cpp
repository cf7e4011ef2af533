// World-matrix controllers: camera attachment and the free-fly controller.
#include "Scene/ZodivWorldMatrixController.h"

#include <cmath>

#include "Scene/ZodivCamera.h"

namespace Zodiv {

using namespace Vectormath::Aos;

PResult PWorldMatrixController::reset() {
    m_workingMatrix = Matrix4::identity();
    return PE_NOERR;
}

Vector3 PWorldMatrixController::getDirection() const {
    return normalize(m_controlledMatrix.getMatrix4().getCol2().getXYZ());
}

Vector3 PWorldMatrixController::getPosition() const {
    return m_controlledMatrix.m_matrix.getTranslation();
}

PResult PWorldMatrixController::attachCamera(PCamera* camera) {
    if (m_camera) return m_camera == camera ? PE_NOERR : PE_SET_ONCE;
    m_camera = camera;
    m_previousCameraMatrix = camera->m_localToWorldMatrix;
    camera->m_localToWorldMatrix = &m_controlledMatrix;
    m_controlledMatrix.m_matrix = m_previousCameraMatrix ? m_previousCameraMatrix->m_matrix : PMatrix4x3::identity();
    m_workingMatrix = m_controlledMatrix.getMatrix4();
    return PE_NOERR;
}

void PWorldMatrixController::detachCamera(PCamera* camera) {
    if (!m_camera || camera != m_camera) return;
    camera->m_localToWorldMatrix = m_previousCameraMatrix;
    m_camera = nullptr;
    m_previousCameraMatrix = nullptr;
}

// ---- The free-fly controller ----

static constexpr float TWO_PI = 6.2831855f;

// Into [0, 2 pi) in one step: a loop of subtractions never ends once 2 pi is
// below the angle's precision (from 2^27 on), nor for an infinite angle.
static float Wrap(float angle) {
    angle = std::fmod(angle, TWO_PI);
    return angle < 0.0f ? angle + TWO_PI : angle;
}

void PWorldMatrixFlyController::setMatrix(const Matrix4& matrix) {
    m_controlledMatrix.setMatrix(matrix);
}

static bool IsFinite(const Vector3& v) {
    return std::isfinite(v.getX()) && std::isfinite(v.getY()) && std::isfinite(v.getZ());
}

void PWorldMatrixFlyController::moveForward(float distance) {
    expand();
    const Vector3 translation = m_workingMatrix.getTranslation() - m_workingMatrix.getCol2().getXYZ() * distance;
    // A NaN or overflowing move would leave the position NaN until it is set again.
    if (!IsFinite(translation)) return;
    m_workingMatrix.setTranslation(translation);
    pack();
}

void PWorldMatrixFlyController::moveSideways(float x, float y) {
    expand();
    const Vector3 translation = m_workingMatrix.getTranslation() + m_workingMatrix.getCol0().getXYZ() * x +
                                m_workingMatrix.getCol1().getXYZ() * y;
    if (!IsFinite(translation)) return;
    m_workingMatrix.setTranslation(translation);
    pack();
}

void PWorldMatrixFlyController::setAxesFromAngles(float heading, float pitch) {
    const float sy = std::sin(heading), cy = std::cos(heading);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const Vector3 xAxis(cy, 0.0f, -sy);
    const Vector3 zAxis(sy * cp, sp, cy * cp);
    m_workingMatrix.setUpper3x3(Matrix3(xAxis, normalize(cross(zAxis, xAxis)), zAxis));
}

void PWorldMatrixFlyController::rotate(float headingChange, float pitchChange) {
    // An infinite or NaN turn has no direction to end in: the placement stays
    // (a NaN angle would leave every axis NaN for good).
    if (!std::isfinite(headingChange) || !std::isfinite(pitchChange)) return;
    expand();
    const Vector3 z = m_workingMatrix.getCol2().getXYZ();
    const float length = Vectormath::Aos::length(z);
    const float pitch = Wrap(std::asin(z.getY() / length) - pitchChange);
    const float heading = Wrap(std::atan2(z.getX() / length, z.getZ() / length) + headingChange);
    setAxesFromAngles(heading, pitch);
    pack();
}

void PWorldMatrixFlyController::setOrbit(const Point3& point, float pitch, float heading, float distance) {
    expand();
    setAxesFromAngles(heading, pitch);
    m_workingMatrix.setTranslation(Vector3(point) + m_workingMatrix.getCol2().getXYZ() * distance);
    pack();
}

void PWorldMatrixFlyController::lookAt(const Point3& target) {
    expand();
    const Vector3 eye = m_workingMatrix.getTranslation();
    // No direction to look in (the target at the eye, NaN, or too far for its
    // square to be a float): keep the placement.
    const float distanceSqr = lengthSqr(eye - Vector3(target));
    if (!(distanceSqr > 0.0f) || !std::isfinite(distanceSqr)) return;
    const Vector3 forward = normalize(eye - Vector3(target));
    const Vector3 up = std::fabs(forward.getY()) > 0.999f ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f);
    const Vector3 xAxis = normalize(cross(up, forward));
    m_workingMatrix.setUpper3x3(Matrix3(xAxis, cross(forward, xAxis), forward));
    pack();
}

void PWorldMatrixFlyController::setPosition(const Point3& position) {
    if (!IsFinite(Vector3(position))) return;
    expand();
    m_workingMatrix.setTranslation(Vector3(position));
    pack();
}

}  // namespace Zodiv
