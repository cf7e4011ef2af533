#pragma once
// Controllers that drive a camera's placement from code. A controller owns
// its placement (the controlled matrix); an attached camera reads it as its
// world matrix. Whoever destroys a controller detaches its camera first.
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivMemory.h"
#include "ZodivResult.h"

namespace Zodiv {

class PCamera;

class PWorldMatrixController : public PMemoryBase {
public:
    PWorldMatrixController() : m_workingMatrix(Vectormath::Aos::Matrix4::identity()) {}
    PWorldMatrixController(const PWorldMatrixController&) = delete;
    PWorldMatrixController& operator=(const PWorldMatrixController&) = delete;

    virtual void hook0() {}
    // Does not detach the camera.
    virtual ~PWorldMatrixController() = default;
    // The working matrix becomes identity; the controlled matrix stays.
    virtual PResult reset();
    virtual void hook3() {}
    // The normalised z axis of the controlled matrix.
    virtual Vectormath::Aos::Vector3 getDirection() const;
    // The translation of the controlled matrix.
    virtual Vectormath::Aos::Vector3 getPosition() const;
    virtual void setMatrix(const Vectormath::Aos::Matrix4& matrix) = 0;
    virtual void moveForward(float distance) = 0;
    virtual void moveSideways(float x, float y) = 0;
    virtual void rotate(float headingChange, float pitchChange) = 0;

    // The camera reads this controller's placement from then on, starting
    // from its own; 22 when another camera is attached.
    PResult attachCamera(PCamera* camera);
    // Gives the attached camera back its own world-matrix object.
    void detachCamera(PCamera* camera);

    const PWorldMatrix& getControlledMatrix() const { return m_controlledMatrix; }
    const Vectormath::Aos::Matrix4& getWorkingMatrix() const { return m_workingMatrix; }
    PCamera* getCamera() const { return m_camera; }

protected:
    PWorldMatrix m_controlledMatrix;
    Vectormath::Aos::Matrix4 m_workingMatrix;
    PWorldMatrix* m_previousCameraMatrix = nullptr;
    PCamera* m_camera = nullptr;
};

// Orbits, aims, moves and turns a placement; reads no input itself.
// Headings turn about the world y axis, pitches raise the view out of the
// x-z plane; both in radians. The placement looks down its -z axis.
class PWorldMatrixFlyController final : public PWorldMatrixController {
public:
    PWorldMatrixFlyController() = default;

    void setMatrix(const Vectormath::Aos::Matrix4& matrix) override;
    // Along -z (the view direction) by distance; z as stored, not normalised.
    // A move that would leave the position not finite (a NaN or infinite
    // distance, or one past the float range) leaves the placement.
    void moveForward(float distance) override;
    void moveSideways(float x, float y) override;
    // Heading plus headingChange, pitch minus pitchChange, both kept in 0 to 2 pi;
    // a turn that is not finite leaves the placement as it is.
    void rotate(float headingChange, float pitchChange) override;

    // At distance along the z axis from point, looking at it.
    void setOrbit(const Vectormath::Aos::Point3& point, float pitch, float heading, float distance);
    // Turns to look at the target from where it stands; a target at the eye,
    // not finite or too far to measure leaves the placement as it is.
    void lookAt(const Vectormath::Aos::Point3& target);
    // A position that is not finite leaves the placement.
    void setPosition(const Vectormath::Aos::Point3& position);

private:
    // The working matrix from the controlled one, and back.
    void expand() { m_workingMatrix = m_controlledMatrix.getMatrix4(); }
    void pack() { m_controlledMatrix.setMatrix(m_workingMatrix); }
    void setAxesFromAngles(float heading, float pitch);
};

}  // namespace Zodiv
