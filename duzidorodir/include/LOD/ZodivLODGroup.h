#pragma once
// Levels of detail of one object. A group holds an ordered list of levels,
// each a set of mesh instances with a range of a metric (the camera's
// distance to the group's box, its distance to the box's centre, or the
// share of the screen the box covers). Once a frame the owner updates the
// group's world box and lets it select for the camera: the instances of the
// levels in range are shown, the others hidden, through their bounds
// records. The same metric gives the shader level of detail that the
// "SHADER_LOD_LEVEL" switch passes into the choice of shader variant.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivNamedSemantic.h"
#include "ZodivReflect.h"
#include "ZodivResult.h"
#include "ZodivVectormath.h"

namespace Zodiv {
class PCamera;
class PCluster;
class PWorldMatrix;
}  // namespace Zodiv

namespace Zodiv::PRendering {
class PMeshInstance;
}

namespace Zodiv::PLOD {

class PLODGroup;

// How the metric is computed: "DistanceToBoundBox", "DistanceToNode", "ScreenSize".
class PLODMetricType : public PNamedSemantic<PLODMetricType> {
public:
    explicit PLODMetricType(const char* name);
};
ZODIV_DECLARE_NAMED_SEMANTIC(PLODMetricType);

// How levels would fade into each other: "Distance", "Time". Stored and
// copied; selection does not read it.
class PLODBlendType : public PNamedSemantic<PLODBlendType> {
public:
    explicit PLODBlendType(const char* name);
};
ZODIV_DECLARE_NAMED_SEMANTIC(PLODBlendType);

PLODMetricType& GetDistanceToBoundBoxMetric();
PLODMetricType& GetDistanceToNodeMetric();
PLODMetricType& GetScreenSizeMetric();
PLODBlendType& GetDistanceBlend();
PLODBlendType& GetTimeBlend();

// The number of LOD views: every group keeps one selected level and every
// level one view record per view.
constexpr uint32_t LOD_VIEW_COUNT = 1;

// What the last selection left for one view of a level.
struct PLODLevelViewState {
    float m_weight = 1.0f;  // 1.0 in range, 0.0 not
    uint32_t m_state = 4;   // 1 in range, 0 not; 4 at construction and on enabling
};

class PLODLevel : public PBase {
    ZODIV_CLASS(PLODLevel);

public:
    PLODLevel();

    PLODGroup* m_lodGroup = nullptr;
    PSharray<PRendering::PMeshInstance*> m_meshInstances;  // not owned
    float m_minimumThreshold = 0.0f;  // 0 or below: no lower end
    float m_maximumThreshold = 10000.0f;
    PSharray<PLODLevelViewState> m_viewStates;  // one per view; not reflected
};

class PLODGroup : public PBase {
    ZODIV_CLASS(PLODGroup);

public:
    PLODGroup();

    // Selects for the camera while enabled; nothing while disabled.
    void update(const PCamera* camera, const void* unused, uint32_t view);
    // Shows the levels whose range holds the metric and hides the others; sets
    // the selected level and the shader level of detail. 21 without a metric
    // type or without levels, nothing changed.
    PResult selectLevel(const PCamera* camera, const void* unused, uint32_t view);
    // The box around every level's instances in world space; the inverted
    // box when none has a bounds record.
    void updateBounds();

    // Script methods.
    // Disabling hides every instance of the group; enabling shows nothing
    // until the next selection.
    void setIsEnabled(bool enabled);
    // The world matrix of the first instance of the first level that has one.
    PWorldMatrix* getLocalToWorldMatrix() const;

    // The metric of the camera for this group.
    float computeMetric(const PCamera* camera) const;
    uint32_t getSelectedLevel(uint32_t view) const { return m_selectedLevel[view]; }
    uint32_t getShaderLODLevel() const { return m_shaderLODLevel; }

    PArray<PLODLevel, 8> m_levels;  // in selection order
    Vectormath::Aos::Vector3 m_minBounds;
    Vectormath::Aos::Vector3 m_maxBounds;
    float m_blendRange = 1.0f;
    float m_shaderLODLevelDistance = 1000.0f;  // metric units per shader level
    PLODMetricType* m_lodMetricType;
    PLODBlendType* m_lodBlendType;
    bool m_isEnabled = true;

    // Not reflected.
    PSharray<uint32_t> m_selectedLevel;  // one per view; the level count when none was in range
    uint32_t m_shaderLODLevel = 0;
};

// A group and its count levels made in the cluster; the levels belong to the
// cluster, not to the group. Null, with nothing left behind, when the
// cluster cannot make them.
PLODGroup* CreateLODGroup(PCluster* cluster, uint32_t levelCount);

// Registers the group and level classes and tells drawing how to read an
// instance's LOD level (the module's start-up).
void RegisterLODClasses();

}  // namespace Zodiv::PLOD
