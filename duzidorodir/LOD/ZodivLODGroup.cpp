/*
 * Picks the detail levels a group shows in a view by measuring the eye against the group's world
 * box. That box is stored by updateBounds. While the group is enabled, update calls selectLevel,
 * which takes one number from computeMetric, tests it against each level's thresholds and writes
 * the outcome to the levels' view states and the instances' bounds records. Drawing reads weights
 * and the shader level back through the functions that RegisterLODClasses installs.
 */
#include "LOD/ZodivLODGroup.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PLOD {

using PRendering::PMeshInstance;
using PRendering::PMeshInstanceBounds;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// ---- Metric and blend types ----

ZODIV_DEFINE_NAMED_SEMANTIC(PLODMetricType, "PLODMetricType", "Zodiv::PLOD::PLODMetricType", PNAMED_SEMANTIC_SILENT)
ZODIV_DEFINE_NAMED_SEMANTIC(PLODBlendType, "PLODBlendType", "Zodiv::PLOD::PLODBlendType", PNAMED_SEMANTIC_SILENT)

PLODMetricType::PLODMetricType(const char* name) : PNamedSemantic(name) { RegisterObject(this); }
PLODBlendType::PLODBlendType(const char* name) : PNamedSemantic(name) { RegisterObject(this); }

// Function-local, so that a group built before this file's statics finds them.
PLODMetricType& GetDistanceToBoundBoxMetric() {
    // Built on the first call, when its constructor also registers it. There is one object per
    // metric, so computeMetric can tell metrics apart by address.
    static PLODMetricType s_type("DistanceToBoundBox");
    return s_type;
}
PLODMetricType& GetDistanceToNodeMetric() {
    static PLODMetricType s_type("DistanceToNode");
    return s_type;
}
PLODMetricType& GetScreenSizeMetric() {
    static PLODMetricType s_type("ScreenSize");
    return s_type;
}
PLODBlendType& GetDistanceBlend() {
    static PLODBlendType s_type("Distance");
    return s_type;
}
PLODBlendType& GetTimeBlend() {
    static PLODBlendType s_type("Time");
    return s_type;
}

namespace {
// Every record is registered before the entry point runs.
[[maybe_unused]] const bool s_typesRegistered = [] {
    // Calling each getter once is enough to construct and register its object, even if no group
    // ever asks for it.
    GetDistanceToBoundBoxMetric();
    GetDistanceToNodeMetric();
    GetScreenSizeMetric();
    GetDistanceBlend();
    GetTimeBlend();
    return true;
}();
}  // namespace

// ---- Reflection ----

ZODIV_CONCRETE_CLASS(PLODLevel, PBase) {
    // The view states are left out of the members: the constructor sizes them and selectLevel
    // fills them at run time.
    ZODIV_MEMBER(m_lodGroup);
    ZODIV_MEMBER(m_meshInstances);
    ZODIV_MEMBER(m_minimumThreshold);
    ZODIV_MEMBER(m_maximumThreshold);
}

ZODIV_CONCRETE_CLASS(PLODGroup, PBase) {
    ZODIV_MEMBER(m_levels);
    ZODIV_MEMBER(m_minBounds);
    ZODIV_MEMBER(m_maxBounds);
    ZODIV_MEMBER(m_blendRange);
    ZODIV_MEMBER(m_shaderLODLevelDistance);
    ZODIV_MEMBER(m_lodMetricType);
    ZODIV_MEMBER(m_lodBlendType);
    ZODIV_MEMBER(m_isEnabled);
    ZODIV_SCRIPT_METHOD(setIsEnabled);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
}

namespace {

// What drawing reads of an instance's LOD level: its group's shader level,
// and the weight of the level for a view (a view it has no record for is
// not blended).
uint32_t ShaderLODLevelOf(const PLODLevel* level) {
    // The shader level is kept per group, not per level or view, so all levels of a group answer
    // with the same value; a level without a group answers 0.
    return level->m_lodGroup != nullptr ? level->m_lodGroup->m_shaderLODLevel : 0;
}
float BlendWeightOf(const PLODLevel* level, uint32_t view) {
    return view < level->m_viewStates.getCount() ? level->m_viewStates[view].m_weight : 1.0f;
}

// The mesh instance's back pointer to its level is stored with the level's
// class, which lies above rendering: it joins the instance's members here, in
// its place between the bounds record and the segment contexts.
void RegisterMeshInstanceLODLevel() {
    // The mesh instance's own members have to be registered first, since the search for
    // m_segmentContext below depends on them.
    PRendering::RegisterMeshInstanceClasses();
    PClassDescriptor* instances = GetTypeDescriptor<PMeshInstance>();
    // A member found here means an earlier call did the work, so repeated registration changes
    // nothing.
    if (instances->findDataMember("m_lodLevel") != nullptr) return;
    static PClassDataMember s_lodLevel(instances, GetTypeDescriptor<PLODLevel>(), "m_lodLevel",
                                       uint32_t(offsetof(PMeshInstance, m_lodLevel)),
                                       PCLASSMEMBER_POINTER | PCLASSMEMBER_HIDDEN);
    PClassDataMember* next = instances->findDataMember("m_segmentContext");
    if (next == nullptr || !s_lodLevel.isLinked()) return;
    // The new member has to be taken out of the place its construction gave it before it can be
    // linked in front of m_segmentContext. The lists were changed by hand, so the descriptors are
    // told afterwards.
    instances->removeDataMember(&s_lodLevel);
    s_lodLevel.PSimpleDoubleListElement<PClassMember>::linkBefore(next);
    PClassDescriptor::MemberListsChanged();
}

}  // namespace

void RegisterLODClasses() {
    // Clusters name the metric and blend types by their records' names.
    for (PType* type : {static_cast<PType*>(GetTypeDescriptor<PLODMetricType>()),
                        static_cast<PType*>(GetTypeDescriptor<PLODBlendType>())}) {
        if (!type->isRegistered()) PType::registerType(type);
    }
    for (PClassDescriptor* descriptor : {GetTypeDescriptor<PLODLevel>(), GetTypeDescriptor<PLODGroup>()}) {
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
    RegisterMeshInstanceLODLevel();
    // Rendering gets plain function pointers, so it can ask for a level's values without knowing
    // the layout of PLODLevel.
    PRendering::PLODLevelReaders readers;
    readers.m_shaderLODLevel = &ShaderLODLevelOf;
    readers.m_blendWeight = &BlendWeightOf;
    PRendering::SetLODLevelReaders(readers);
}

// ---- Construction ----

PLODLevel::PLODLevel() { m_viewStates.resize(LOD_VIEW_COUNT); }

// The box starts inside out, minimum above maximum, so that the first real bounds replace both
// ends. Each view starts with level 0 selected.
PLODGroup::PLODGroup()
    : m_minBounds(FLT_MAX, FLT_MAX, FLT_MAX),
      m_maxBounds(-FLT_MAX, -FLT_MAX, -FLT_MAX),
      m_lodMetricType(&GetDistanceToBoundBoxMetric()),
      m_lodBlendType(&GetTimeBlend()) {
    if (m_selectedLevel.resize(LOD_VIEW_COUNT) == PE_NOERR)
        for (uint32_t& level : m_selectedLevel) level = 0;
}

// Group and levels both live in the cluster. A count of 0 gives a group without levels; if the
// levels cannot be created, the group is released again, so the caller never gets a half-built
// one.
PLODGroup* CreateLODGroup(PCluster* cluster, uint32_t levelCount) {
    if (cluster == nullptr) return nullptr;
    auto* group = static_cast<PLODGroup*>(cluster->createInstances(1, GetTypeDescriptor<PLODGroup>(), 0));
    if (group == nullptr || levelCount == 0) return group;
    auto* levels = static_cast<PLODLevel*>(cluster->createInstances(levelCount, GetTypeDescriptor<PLODLevel>(), 0));
    if (levels == nullptr) {
        cluster->releaseObject(group);
        return nullptr;
    }
    for (uint32_t i = 0; i < levelCount; ++i) levels[i].m_lodGroup = group;
    // The flag travels in the same word as the count and marks the levels as not owned by the
    // array, because the cluster allocated them. The count must leave that bit clear.
    group->m_levels.setArray(levels, levelCount | PARRAY_NOT_OWNED);
    return group;
}

// ---- The metric ----

namespace {

// The outline of the box seen from each region, by the region's code (bit 0
// x below min, bit 1 x above max, then y and z alike); corner k takes x, y, z
// from max where bit 0, 1, 2 of k is set.
struct Outline {
    uint8_t m_count;
    uint8_t m_corners[6];
};

// The largest code is 42 (2 + 8 + 32, above max on all three axes), hence 43 entries. The empty
// ones are code 0 and the codes with both bits of one axis set, which only an inside-out box can
// give.
const Outline* OutlineFor(uint32_t code) {
    static const Outline s_outlines[43] = {
        {},                    {4, {0, 4, 6, 2}},       {4, {1, 3, 7, 5}},       {},
        {4, {0, 1, 5, 4}},     {6, {0, 1, 5, 4, 6, 2}}, {6, {0, 1, 3, 7, 5, 4}}, {},
        {4, {3, 2, 6, 7}},     {6, {4, 6, 7, 3, 2, 0}}, {6, {3, 2, 6, 7, 5, 1}}, {},
        {},                    {},                      {},                      {},
        {4, {0, 2, 3, 1}},     {6, {0, 4, 6, 2, 3, 1}}, {6, {0, 2, 3, 7, 5, 1}}, {},
        {6, {0, 2, 3, 1, 5, 4}}, {6, {3, 1, 5, 4, 6, 2}}, {6, {0, 2, 3, 7, 5, 4}}, {},
        {6, {0, 2, 6, 7, 3, 1}}, {6, {0, 4, 6, 7, 3, 1}}, {6, {0, 2, 6, 7, 5, 1}}, {},
        {},                    {},                      {},                      {},
        {4, {4, 5, 7, 6}},     {6, {4, 5, 7, 6, 2, 0}}, {6, {1, 3, 7, 6, 4, 5}}, {},
        {6, {0, 1, 5, 7, 6, 4}}, {6, {0, 1, 5, 7, 6, 2}}, {6, {0, 1, 3, 7, 6, 4}}, {},
        {6, {3, 2, 6, 4, 5, 7}}, {6, {0, 4, 5, 7, 3, 2}}, {6, {1, 3, 2, 6, 4, 5}},
    };
    if (code >= 43 || s_outlines[code].m_count == 0) return nullptr;
    return &s_outlines[code];
}

// The share of the screen the box's outline covers, 1 from inside the box.
float ScreenSize(const Vector3& p, const Vector3& min, const Vector3& max, const Matrix4& viewProjection) {
    // Two bits per axis: an eye below min in x, within the box in y and above max in z gives 1 +
    // 32 = 33, whose outline joins the x-min and z-max faces in six corners.
    uint32_t code = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (p[axis] < min[axis]) code |= 1u << (2 * axis);
        if (p[axis] > max[axis]) code |= 2u << (2 * axis);
    }
    if (code == 0) return 1.0f;
    const Outline* outline = OutlineFor(code);
    // A group with no bounds lands here: its inside-out box sets both bits on every axis, so it
    // counts as filling the screen.
    if (outline == nullptr) return 1.0f;
    float x[6], y[6];
    for (uint32_t i = 0; i < outline->m_count; ++i) {
        const uint32_t k = outline->m_corners[i];
        const Vector4 corner((k & 1) ? max[0] : min[0], (k & 2) ? max[1] : min[1], (k & 4) ? max[2] : min[2], 1.0f);
        const Vector4 projected = viewProjection * corner;
        // The test catches a negative w as well as one above 100000.
        const float inverseW = 1.0f / projected.getW();
        // Behind the eye or extremely far: taken as filling the screen.
        if (inverseW < 0.00001f) return 1.0f;
        x[i] = projected.getX() * inverseW;
        y[i] = projected.getY() * inverseW;
    }
    // Shoelace sum over the outline, positive when the projected corners run counter-clockwise.
    // The square from -1 to 1 sums to 8, which the next step halves to 4 and divides by 4, giving
    // a share of 1. Parts beyond the screen's edge count too, so the share is limited to 1 at the
    // end.
    float area = 0.0f;
    for (uint32_t i = 0, previous = outline->m_count - 1; i < outline->m_count; previous = i++)
        area += (y[previous] + y[i]) * (x[previous] - x[i]);
    const float share = 0.5f * area * 0.25f;  // the screen spans 4 square units
    return share < 0.0f ? 0.0f : share >= 1.0f ? 1.0f : share;
}

// The shader level: the metric over the distance per level, truncated; a
// quotient that no 32-bit level holds (negative, not a number, too large) is
// clamped rather than converted.
uint32_t ShaderLevel(float metric, float distance) {
    // A metric of 25 with 10 per level gives 2. A distance of 0 gives infinity and so the highest
    // level, or, when the metric is 0 too, not a number and so level 0.
    const float q = metric / distance;
    if (!(q >= 1.0f)) return 0;
    if (q >= 4294967295.0f) return 0xFFFFFFFFu;
    return uint32_t(q);
}

}  // namespace

// Distances are in world units and grow as the eye moves off, while the screen size shrinks from 1
// towards 0, so a level's thresholds only make sense for the metric they were set for. Without a
// camera or its matrix the eye is taken at the origin.
float PLODGroup::computeMetric(const PCamera* camera) const {
    Vector3 p(0.0f, 0.0f, 0.0f);
    if (camera != nullptr && camera->m_localToWorldMatrix != nullptr) {
        const PMatrix4x3& m = camera->m_localToWorldMatrix->getMatrix();
        p = Vector3(m.m_elements[8], m.m_elements[9], m.m_elements[10]);
    }
    if (m_lodMetricType == &GetDistanceToBoundBoxMetric()) {
        // This is the largest gap along one axis, not the straight-line distance. For a box from 0
        // to 2 on each axis and an eye at (5, 6, 1) the gaps are 3, 4 and -1, so the result is 4
        // rather than 5. Inside the box every gap is negative or zero and the result is 0.
        float d = -FLT_MAX;
        for (int axis = 0; axis < 3; ++axis) {
            d = std::max(d, m_minBounds[axis] - p[axis]);
            d = std::max(d, p[axis] - m_maxBounds[axis]);
        }
        return d > 0.0f ? d : 0.0f;
    }
    if (m_lodMetricType == &GetScreenSizeMetric()) {
        const Matrix4 viewProjection = camera != nullptr ? camera->m_viewProjectionMatrix : Matrix4::identity();
        return ScreenSize(p, m_minBounds, m_maxBounds, viewProjection);
    }
    // Any metric type other than the two above ends here and is measured to the middle of the box,
    // not to a node's own origin.
    const Vector3 centre = (m_minBounds + m_maxBounds) * 0.5f;
    return Vectormath::Aos::length(p - centre);
}

// ---- Selection ----

void PLODGroup::update(const PCamera* camera, const void* unused, uint32_t view) {
    // A disabled group keeps its last selection and weights, and the result code of selectLevel is
    // dropped.
    if (m_isEnabled) selectLevel(camera, unused, view);
}

PResult PLODGroup::selectLevel(const PCamera* camera, const void*, uint32_t view) {
    const uint32_t count = m_levels.getCount();
    // Both checks come before the first write, so a failed call leaves the levels and the
    // selection as they were.
    if (m_lodMetricType == nullptr || count == 0) return PE_NOT_INITIALIZED;
    if (view >= m_selectedLevel.getCount()) return PE_OUT_OF_RANGE;
    const float a = computeMetric(camera);
    // The count itself stands for no level in range, so readers of m_selectedLevel must compare it
    // with the count before using it as an index.
    uint32_t selected = count;
    for (uint32_t i = 0; i < count; ++i) {
        PLODLevel& level = m_levels[i];
        // A metric that is not a number finds every level in range.
        const bool outOfRange = (level.m_minimumThreshold > 0.0f && a < level.m_minimumThreshold) ||
                                a > level.m_maximumThreshold;
        // Weights are only 0 or 1 here. Both thresholds are inclusive and a minimum of 0 or less
        // sets no lower limit: with ranges 0 to 20 and 20 to 50, a metric of 20 turns both levels
        // on, while the first is recorded as selected.
        const float weight = outOfRange ? 0.0f : 1.0f;
        if (!outOfRange && selected == count) selected = i;
        if (view < level.m_viewStates.getCount()) {
            level.m_viewStates[view].m_weight = weight;
            level.m_viewStates[view].m_state = weight > 0.5f ? 1 : 0;
        }
        // The bounds record's pointer back to its instance acts as the switch: null for a level
        // out of range. It is not kept per view, so the latest call decides.
        for (PMeshInstance* instance : level.m_meshInstances) {
            if (instance != nullptr && instance->m_bounds != nullptr)
                instance->m_bounds->m_meshInstance = weight != 0.0f ? instance : nullptr;
        }
    }
    m_shaderLODLevel = ShaderLevel(a, m_shaderLODLevelDistance);
    m_selectedLevel[view] = selected;
    return PE_NOERR;
}

// Disabling clears the back pointers, and they stay null because update then selects nothing.
// Enabling does not restore them: it marks the view states with 4, and the next selectLevel sets
// the pointers again and replaces the mark for its view.
void PLODGroup::setIsEnabled(bool enabled) {
    if (enabled == m_isEnabled) return;
    for (PLODLevel& level : m_levels) {
        if (enabled) {
            for (PLODLevelViewState& state : level.m_viewStates) state.m_state = 4;
            continue;
        }
        for (PMeshInstance* instance : level.m_meshInstances) {
            if (instance != nullptr && instance->m_bounds != nullptr) instance->m_bounds->m_meshInstance = nullptr;
        }
    }
    m_isEnabled = enabled;
}

// Joins the world bounds of the instances in all levels, whether shown or not. The metrics read
// the stored box, so it has to be computed again after instances move. With no bounds at all the
// box stays inside out.
void PLODGroup::updateBounds() {
    m_minBounds = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    m_maxBounds = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const PLODLevel& level : m_levels) {
        for (const PMeshInstance* instance : level.m_meshInstances) {
            const PMeshInstanceBounds* bounds = instance != nullptr ? instance->m_bounds : nullptr;
            if (bounds == nullptr) continue;
            const Matrix4 world = bounds->m_worldMatrix != nullptr ? bounds->m_worldMatrix->getMatrix4() : Matrix4::identity();
            float min[3], max[3];
            bounds->getWorldBounds(min, max, world);
            for (int axis = 0; axis < 3; ++axis) {
                m_minBounds.setElem(axis, std::min(m_minBounds[axis], min[axis]));
                m_maxBounds.setElem(axis, std::max(m_maxBounds[axis], max[axis]));
            }
        }
    }
}

// The first instance that is not null speaks for the whole group, even when its own matrix pointer
// is null.
PWorldMatrix* PLODGroup::getLocalToWorldMatrix() const {
    for (const PLODLevel& level : m_levels) {
        for (const PMeshInstance* instance : level.m_meshInstances) {
            if (instance != nullptr) return instance->m_localToWorldMatrix;
        }
    }
    return nullptr;
}

}  // namespace Zodiv::PLOD
