/*
 * Turns one global time into the times that animation players read. A clock asks its parent for a
 * time, or takes the global time when it has none, then scales and shifts it or wraps it into a
 * range; a read walks up the chain and stores nothing. Advancing the global time therefore moves
 * the clocks that hang from it, and visitors follow the same parent links through accept.
 */
#include "Animation/ZodivAnimationTimeController.h"

#include <cmath>

#include "Scripting/ZodivScriptingCaller.h"

namespace Zodiv::PAnimation {
namespace {

// Written on the main thread only; preprocess steps copy it into their records.
float g_globalTime = 0.0f;

float ParentTime(const PTimeController* parent) {
    return parent ? parent->getTime() : g_globalTime;
}

// Visit, then the parent clock, then leave.
bool AcceptChain(PTimeController* clock, PTimeController* parentClock, PAnimationHierarchyVisitContext* visitor,
                 PAnimationHierarchyNode* parent) {
    // A refusal here or further up the chain returns false at once, so leave is called only for a
    // clock whose parents were accepted too.
    if (!visitor->visitTimeController(clock, parent)) return false;
    if (parentClock && !parentClock->accept(visitor, clock)) return false;
    visitor->leaveTimeController(clock, parent);
    return true;
}

template <class T>
void Register() {
    PClassDescriptor* descriptor = GetTypeDescriptor<T>();
    if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

}  // namespace

// ---- Reflection: every member read-only to scripts ----

ZODIV_ABSTRACT_CLASS(PAnimationHierarchyNode, PBase) {}

ZODIV_CONCRETE_CLASS(PTimeController, PAnimationHierarchyNode) {
    ZODIV_SCRIPT_FUNCTION(GetGlobalTime);
}

ZODIV_CONCRETE_CLASS(PTimeScaleOffsetController, PTimeController) {
    ZODIV_MEMBER(m_parent, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_scale, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_offset, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PTimeIntervalController, PTimeController) {
    ZODIV_MEMBER(m_parent, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_parentBase, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_localBase, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_localRange, PCLASSMEMBER_READ_ONLY);
}

void RegisterTimeControllerClasses() {
    Register<PAnimationHierarchyNode>();
    Register<PTimeController>();
    Register<PTimeScaleOffsetController>();
    Register<PTimeIntervalController>();
}

// ---- The global time ----

PResult PTimeController::AdvanceGlobalTime(float step) {
    // A step that is no finite number, or one that would take the time past
    // every float, leaves a time no clock can read.
    if (!(step >= 0.0f) || !std::isfinite(g_globalTime + step)) return PE_OUT_OF_RANGE;
    g_globalTime += step;
    return PE_NOERR;
}

float PTimeController::GetGlobalTime() {
    return g_globalTime;
}

void PTimeController::SetGlobalTime(float time) {
    g_globalTime = time;
}

// ---- Clocks ----

bool PTimeController::accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) {
    return AcceptChain(this, nullptr, visitor, parent);
}

bool PTimeScaleOffsetController::accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) {
    return AcceptChain(this, m_parent, visitor, parent);
}

float PTimeScaleOffsetController::getTime() const {
    return m_offset + ParentTime(m_parent) * m_scale;
}

// Moves the offset by as much as the new scale shifts the reading, so a change of rate causes no
// jump. With the parent at 10, offset 0 and the scale going from 1 to 2, the reading would become
// 20; the offset becomes -10 and it stays 10.
void PTimeScaleOffsetController::setScaleKeepingTime(float scale) {
    const float before = getTime();
    m_scale = scale;
    m_offset += before - getTime();
}

bool PTimeIntervalController::accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) {
    return AcceptChain(this, m_parent, visitor, parent);
}

float PTimeIntervalController::getTime() const {
    // A negative range runs the result down from m_localBase instead of up.
    const float sign = m_localRange < 0.0f ? -1.0f : 1.0f;
    const float length = sign * m_localRange;
    float g = std::fmod(ParentTime(m_parent) - m_parentBase, length);
    // fmod keeps the sign of its first operand, so times before m_parentBase are lifted into the
    // range: with length 2, -0.5 becomes 1.5.
    if (g < 0.0f) g += length;
    return g * sign + m_localBase;
}

}  // namespace Zodiv::PAnimation
