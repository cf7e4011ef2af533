#pragma once
// What a script reaches outside the engine: text, pictures, sound, the 3D
// scene, variables and (for tools and tests) reports of script faults. The
// script runner fills them with its host tasks. Texts are pointers into the
// script buffer, valid while the script stays loaded. A host that reports
// busy holds the whole script: the engine asks every host before each walk.
#include <cstdint>

// The parameter block of one script picture part, filled by Cg and Cgt.
struct CgParams {
    float m_x;  // layout pixels about the screen centre
    float m_y;
    float m_scaleX;
    float m_scaleY;
    float m_red;
    float m_green;
    float m_blue;
    float m_alpha;
    int16_t m_sourceX;  // texels
    int16_t m_sourceY;
    int16_t m_sourceWidth;  // 0: the whole texture
    int16_t m_sourceHeight;
    float m_rotation;  // degrees
    int32_t m_order;   // draw order
};
static_assert(sizeof(CgParams) == 48);

// Which fields of a Cgt's block are given.
inline constexpr uint32_t CG_MASK_X = 0x1;
inline constexpr uint32_t CG_MASK_Y = 0x2;
inline constexpr uint32_t CG_MASK_SCALE_X = 0x4;
inline constexpr uint32_t CG_MASK_SCALE_Y = 0x8;
inline constexpr uint32_t CG_MASK_RED = 0x10;
inline constexpr uint32_t CG_MASK_GREEN = 0x20;
inline constexpr uint32_t CG_MASK_BLUE = 0x40;
inline constexpr uint32_t CG_MASK_ALPHA = 0x80;
inline constexpr uint32_t CG_MASK_SOURCE_X = 0x100;
inline constexpr uint32_t CG_MASK_SOURCE_Y = 0x200;
inline constexpr uint32_t CG_MASK_SOURCE_WIDTH = 0x400;
inline constexpr uint32_t CG_MASK_SOURCE_HEIGHT = 0x800;
inline constexpr uint32_t CG_MASK_ROTATION = 0x1000;
inline constexpr uint32_t CG_MASK_ORDER = 0x2000;

// Which values of an Actor placement are given.
inline constexpr uint32_t ACTOR_MASK_X = 0x1;
inline constexpr uint32_t ACTOR_MASK_Y = 0x2;
inline constexpr uint32_t ACTOR_MASK_Z = 0x4;
inline constexpr uint32_t ACTOR_MASK_YAW = 0x8;
inline constexpr uint32_t ACTOR_MASK_SCALE = 0x10;

// The time scale of a "Slow" that gives none: one frame in sixty.
inline constexpr float SLOW_DEFAULT_SCALE = 0.016666668f;

namespace avs {

class avsTextListener {
public:
    virtual ~avsTextListener() = default;
    virtual void ShowText(const char* text, float timeMs, int32_t speakerKey) = 0;
    virtual void LineBreak() = 0;
    virtual void AddOption(const char* caption, int32_t optionOffset) = 0;
    virtual void BeginParagraph() = 0;
    virtual void WaitClick() = 0;
    virtual void SetWindow(float x, float y) = 0;
    virtual bool IsBusy() = 0;
};

class avsImageListener {
public:
    virtual ~avsImageListener() = default;
    virtual void LoadAsset(const char* name) = 0;
    virtual void ReleaseAsset(const char* name) = 0;
    virtual void ShowPicture(int32_t key, const char* name, const CgParams& params, int32_t parentKey) = 0;
    // Only the fields whose bits are in mask are given.
    virtual void Transition(int32_t key, float timeMs, const CgParams& target, uint32_t mask, int32_t curve,
                            float loopOffsetMs, const char* actor) = 0;
    virtual void FadeScreen(float timeMs, float alpha, float red, float green, float blue) = 0;
    // Not called by the engine; the picture host's owner uses it.
    virtual void SetHold(bool hold) = 0;
    virtual bool IsBusy() = 0;
};

class avsSoundListener {
public:
    virtual ~avsSoundListener() = default;
    virtual void StartVoice(const char* name, int32_t speakerKey) = 0;
    virtual void StartSe(int32_t key, const char* name, float volume, float value) = 0;
    virtual void StartMusic(const char* name, const char* mode, float volume, float timeMs) = 0;
    virtual void StartStream(const char* name, float volume, int32_t kind) = 0;
    virtual void StartMovie(const char* name) = 0;
    virtual bool IsBusy() = 0;
};

class avs3DListener {
public:
    virtual ~avs3DListener() = default;
    virtual void ActorAsset(const char* actor, const char* operation, const char* asset, const char* folder) = 0;
    // mask: ACTOR_MASK_* of the values given.
    virtual void ActorSet(const char* actor, const char* action, float x, float y, float z, float yawDegrees,
                          float scale, uint32_t mask, int32_t actionFlag, const char* mode) = 0;
    virtual void ActorConnect(const char* actor, const char* target, const char* bone) = 0;
    virtual void StageLoad(int32_t key, const char* stage, const char* light, bool on) = 0;
    virtual void Event(int32_t key, const char* name, const char* mode, int32_t value, float x, float y, float z) = 0;
    virtual void StageShowAll(bool on) = 0;
    virtual void StageSwitch(int32_t key, bool on) = 0;
    virtual void StageClearAll() = 0;
    virtual void StageRemove(int32_t key) = 0;
    virtual void HoldDrawing(bool hold) = 0;
    virtual void PlayCamera(const char* name, const char* clip, float a, float b, float c, bool loop,
                            int32_t startFrame, const char* originMode, float x, float y, float z, float yaw) = 0;
    virtual void PlayLight(int32_t key, const char* name, const char* parameter) = 0;
    virtual void SetSlow(float timeMs, float timeScale) = 0;
    virtual void PlayEffect(const char* name, const char* actor, const char* bone, float x, float y, float z) = 0;
    virtual void WaitCameraFrame(int32_t frame, int32_t value) = 0;
    virtual bool IsBusy() = 0;
};

// The named "$" variables and the predicate constants of conditions.
class VariableListener {
public:
    virtual ~VariableListener() = default;
    virtual void Set(const char* name, int32_t value) = 0;
    virtual int32_t Get(const char* name) = 0;
    // Nonzero when the predicate constant with that name hash holds.
    virtual int32_t Test(uint32_t hash) = 0;
};

// Script faults. The walk carries on after each report.
class TraceListener {
public:
    virtual ~TraceListener() = default;
    // A child kind that its parent does not allow; it is passed over with its children.
    virtual void BadChild(int32_t parentKind, int32_t childKind, int32_t offset) = 0;
    virtual void UnrecognisedAttribute(int32_t kind, int32_t id) = 0;
    virtual void MissingAttribute(int32_t kind, int32_t id) = 0;
    // A marker text where the current state shows no text.
    virtual void StrayText(const char* stateName) = 0;
};

}  // namespace avs
