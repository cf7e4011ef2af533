#include "TCgTrans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "GameControl.h"
#include "GameWorld.h"
#include "TAcrManager.h"
#include "TAcrEntity.h"
#include "TActor.h"
#include "TCg.h"

namespace {

constexpr float kQtkFrameTime = 0.016666668f;
constexpr float kPi = 3.14159265358979f;

// The bits of the fields a transition moves, with where each lives.
constexpr uint32_t kFloatMasks[] = {CG_MASK_X,     CG_MASK_Y,     CG_MASK_SCALE_X, CG_MASK_SCALE_Y,
                                    CG_MASK_RED,   CG_MASK_GREEN, CG_MASK_BLUE,    CG_MASK_ALPHA};
constexpr uint32_t kRectMasks[] = {CG_MASK_SOURCE_X, CG_MASK_SOURCE_Y, CG_MASK_SOURCE_WIDTH, CG_MASK_SOURCE_HEIGHT};

float* FloatField(CgParams& p, int32_t i) {
    float* fields[] = {&p.m_x, &p.m_y, &p.m_scaleX, &p.m_scaleY, &p.m_red, &p.m_green, &p.m_blue, &p.m_alpha};
    return fields[i];
}

int16_t* RectField(CgParams& p, int32_t i) {
    int16_t* fields[] = {&p.m_sourceX, &p.m_sourceY, &p.m_sourceWidth, &p.m_sourceHeight};
    return fields[i];
}

// A rectangle field from a curve's value, truncated; a value outside the
// field (or no number) must not reach the conversion.
int16_t RectValue(float value) {
    if (std::isnan(value)) return 0;
    return int16_t(std::clamp(value, float(INT16_MIN), float(INT16_MAX)));
}

// The most runs a loop's negative offset adds before its first run.
constexpr int32_t kMaxLoopLeadRuns = 1000;

uint32_t LayoutMask(uint32_t mask) {
    uint32_t layout = 0;
    if (mask & CG_LAYOUT_RECT) layout |= CG_LAYOUT_RECT;
    if (mask & CG_LAYOUT_UV) layout |= CG_LAYOUT_UV;
    if (mask & CG_LAYOUT_COLOUR) layout |= CG_LAYOUT_COLOUR;
    return layout;
}

// The name copied into the buffer, cut to its size.
const char* CopyName(char (&buffer)[64], const char* name) {
    std::snprintf(buffer, sizeof(buffer), "%s", name != nullptr ? name : "");
    return buffer;
}

}  // namespace

float CgFrameTime() {
    return CGameControl::IsQtkActive() ? kQtkFrameTime : vor::GetFrameTime();
}

TCgTrans::TCgTrans(const CgParams& target, uint32_t mask, float timeMs)
    : m_target(target), m_mask(mask), m_remaining(timeMs / 1000.0f), m_rate(timeMs > 0.0f ? 1000.0f / timeMs : 0.0f) {
    // A time that is no finite number, or one so short that its rate is
    // none, is time 0: the target lands at once instead of every step
    // computing with an infinite or undefined rate.
    if (!std::isfinite(m_remaining) || !std::isfinite(m_rate) || (m_rate > 0.0f && !(m_remaining > 0.0f))) {
        m_remaining = 0.0f;
        m_rate = 0.0f;
    }
}

TCg& TCgTrans::Part() const {
    return *static_cast<TCg*>(GetParent());
}

int32_t TCgTrans::Init() {
    if (m_rate == 0.0f) {
        ApplyTarget();
        LayoutPart();
        return vor::TASK_FINISHED;
    }
    m_start = Part().m_params;
    return vor::TASK_RUNNING;
}

int32_t TCgTrans::Update() {
    m_remaining -= CgFrameTime();
    return Step();
}

int32_t TCgTrans::Step() {
    if (m_rate * m_remaining <= 0.0f || m_skip.Get() != 0) {
        ApplyTarget();
        LayoutPart();
        return vor::TASK_FINISHED;
    }
    Interpolate(1.0f - m_rate * m_remaining);
    LayoutPart();
    return vor::TASK_RUNNING;
}

float TCgTrans::Curve(float t, float a, float b) const {
    return (1.0f - t) * a + t * b;
}

void TCgTrans::Interpolate(float t) {
    CgParams& p = Part().m_params;
    for (int32_t i = 0; i < 8; ++i) {
        if (m_mask & kFloatMasks[i]) *FloatField(p, i) = Curve(t, *FloatField(m_start, i), *FloatField(m_target, i));
    }
    for (int32_t i = 0; i < 4; ++i) {
        if (m_mask & kRectMasks[i]) {
            *RectField(p, i) = RectValue(Curve(t, float(*RectField(m_start, i)), float(*RectField(m_target, i))));
        }
    }
    if (m_mask & CG_MASK_ROTATION) p.m_rotation = Curve(t, m_start.m_rotation, m_target.m_rotation);
    if (m_mask & CG_MASK_ORDER) p.m_order = t >= 0.5f ? m_target.m_order : m_start.m_order;
}

void TCgTrans::ApplyTarget() {
    CgParams& p = Part().m_params;
    for (int32_t i = 0; i < 8; ++i) {
        if (m_mask & kFloatMasks[i]) *FloatField(p, i) = *FloatField(m_target, i);
    }
    for (int32_t i = 0; i < 4; ++i) {
        if (m_mask & kRectMasks[i]) *RectField(p, i) = *RectField(m_target, i);
    }
    if (m_mask & CG_MASK_ROTATION) {
        float rotation = std::fmod(m_target.m_rotation, 360.0f);
        if (rotation < 0.0f) rotation += 360.0f;
        p.m_rotation = rotation < 360.0f ? rotation : 0.0f;
    }
    if (m_mask & CG_MASK_ORDER) p.m_order = m_target.m_order;
}

void TCgTrans::LayoutPart() const {
    Part().Layout(LayoutMask(m_mask));
}

float TCgTransCos::Curve(float t, float a, float b) const {
    const float w = (1.0f - std::cos(t * kPi)) / 2.0f;
    return (1.0f - w) * a + w * b;
}

int32_t TCgTransCos::Step() {
    // t runs from 0 to 2 and starts again: there and back.
    if (m_rate * m_remaining < -1.0f) {
        const float period = 1.0f / m_rate;
        m_remaining = std::fmod(m_remaining + period, 2.0f * period) - period;
        if (m_rate * m_remaining < -1.0f) m_remaining += 2.0f * period;
    }
    Interpolate(1.0f - m_rate * m_remaining);
    LayoutPart();
    return vor::TASK_RUNNING;
}

float TCgTransEaseIn::Curve(float t, float a, float b) const {
    return t * t * (b - a) + a;
}

float TCgTransEaseOut::Curve(float t, float a, float b) const {
    const float u = 1.0f - t;
    return (1.0f - u * u * u) * (b - a) + a;
}

TCgTransLoop::TCgTransLoop(const CgParams& target, uint32_t mask, float timeMs, float offsetMs)
    : TCgTrans(target, mask, timeMs) {
    if (m_rate == 0.0f) return;
    // An offset that is no finite number starts the loop at its start. A
    // positive one past the run wraps at the first step. A negative one
    // lengthens the first run, whose values lead in from beyond the start;
    // past kMaxLoopLeadRuns runs it keeps its point in the loop but not the
    // extra runs, so that the values stay numbers and the frames move them.
    if (std::isfinite(offsetMs)) m_remaining -= offsetMs / 1000.0f;
    const float period = 1.0f / m_rate;
    const float longest = float(kMaxLoopLeadRuns + 1) * period;
    if (m_remaining > longest) m_remaining = longest - period + std::fmod(m_remaining - longest, period);
}

int32_t TCgTransLoop::Step() {
    if (m_rate * m_remaining <= 0.0f) {
        const float period = 1.0f / m_rate;
        m_remaining = std::fmod(m_remaining, period);
        if (m_remaining <= 0.0f) m_remaining += period;
    }
    Interpolate(1.0f - m_rate * m_remaining);
    LayoutPart();
    return vor::TASK_RUNNING;
}

TCgTransActor::TCgTransActor(const CgParams& offsets, float timeMs, const char* actor)
    : TCgTrans(offsets, CG_MASK_X | CG_MASK_Y, timeMs),
      m_actor(CopyName(m_actorName, actor)),
      m_offsetX(offsets.m_x),
      m_offsetY(offsets.m_y) {}

int32_t TCgTransActor::Init() {
    m_start = Part().m_params;
    return vor::TASK_RUNNING;
}

int32_t TCgTransActor::Step() {
    TAcrManager* manager = GetLiveActorManager();
    TActor* actor = manager != nullptr ? manager->FindActor(m_actor, 0) : nullptr;
    CGameWorld* world = GetGameWorld();
    float head[3];
    if (actor == nullptr || world == nullptr || actor->GetEntity() == nullptr ||
        !actor->GetEntity()->GetBonePosition("head", head)) return vor::TASK_RUNNING;
    const Vectormath::Aos::Vector4 point(head[0] + m_offsetX, head[1] + m_offsetY, head[2], 1.0f);
    const Vectormath::Aos::Vector4 clip = world->m_camera.m_viewProjectionMatrix * point;
    const float w = clip.getW();
    m_target.m_x = clip.getX() / w * 0.5f * 1280.0f;
    m_target.m_y = (clip.getY() / w * -0.5f - float(Part().m_params.m_sourceHeight) / 720.0f) * 720.0f;
    if (m_rate * m_remaining > 0.0f)
        Interpolate(1.0f - m_rate * m_remaining);
    else
        ApplyTarget();
    LayoutPart();
    return vor::TASK_RUNNING;
}
