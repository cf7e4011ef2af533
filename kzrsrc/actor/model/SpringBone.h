#pragma once
// A spring bone: a bone whose origin lags behind its animated position like
// a mass on a damped spring, held within a box around that position, and
// whose matrix is then scaled (a bust, a pouch, a tassel).
#include <cstdint>

#include "ZodivMatrix.h"
#include "ZodivMemory.h"

// Section 0 of the swing block, read in place.
struct CSpringParams {
    float m_stiffness;
    float m_stiffnessVariation;  // above 0: varies every step
    float m_damping;             // velocity kept per step
    float m_dampingVariation;
    float m_unused16[2];
    float m_box[6];  // bone space: x min, x max, y min, y max, z min, z max
    float m_scale[3];
};
static_assert(sizeof(CSpringParams) == 60);

CSpringParams DefaultSpringParams();

class CSpringBone : public Zodiv::PMemoryBase {
public:
    enum State : uint8_t { STATE_NONE = 0, STATE_CREATED = 1, STATE_READY = 2, STATE_RUNNING = 3 };
    struct Point {
        Vectormath::Aos::Vector4 m_position;  // world space
        Vectormath::Aos::Vector4 m_velocity;
        uint16_t m_bone;
    };

    CSpringBone();
    ~CSpringBone();
    CSpringBone(const CSpringBone&) = delete;
    CSpringBone& operator=(const CSpringBone&) = delete;

    void SetParams(const CSpringParams* params) { m_params = params != nullptr ? params : &m_defaultParams; }
    const CSpringParams* GetParams() const { return m_params; }
    // One point per bone (joint index); only in the created state.
    void Setup(const int16_t* bones, int32_t count);
    void Release();
    void Pause() {
        if (m_state == STATE_RUNNING) m_state = STATE_READY;
    }
    void Resume() {
        if (m_state == STATE_READY) m_state = STATE_RUNNING;
    }
    void RequestReset() { m_resetRequest = 1; }
    // Local and bind local matrices may be null; palette holds the
    // model-space joint matrices.
    void Step(Zodiv::PMatrix4* local, Vectormath::Aos::Matrix4* palette, const Zodiv::PMatrix4* bind,
              const int32_t* parents, uint32_t jointCount, const float position[3], const float rotation[3]);

    uint8_t GetState() const { return m_state; }
    bool IsResetRequested() const { return m_resetRequest != 0; }
    int32_t GetPointCount() const { return m_pointCount; }
    const Point& GetPoint(int32_t index) const { return m_points[index]; }

private:
    const CSpringParams* m_params;
    Point* m_points = nullptr;
    uint16_t m_pointCount = 0;
    uint8_t m_state = STATE_CREATED;
    uint8_t m_resetRequest = 0;
    CSpringParams m_defaultParams;
};
