// The effect lines' answers to the effect handles: name, world matrix by the
// owner's bone, colour, and the flags an effect line reads from its row.
#include <cmath>
#include <cstring>

#include "AcnLine.h"
#include "EntityKinds.h"
#include "FieldParam.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "TActor.h"
#include "ZodivMatrix.h"

namespace {

// Copies at most 31 characters into a buffer cleared first, so the result is terminated even when
// the name is cut. A null name gives an empty one.
void CopyEffectLineName(char out[32], const char* name) {
    std::memset(out, 0, 32);
    if (name != nullptr) std::strncpy(out, name, 31);
}

// a x b for four-column matrices (b applied first).
void MultiplyEffectColumns(const float a[16], const float b[16], float out[16]) {
    // Element (row r, column c) lies at c * 4 + r, so the translation is in 12 to 14. The result
    // is written while both inputs are still being read, so out must not be a or b.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// Pi / 180, from degrees to radians.
constexpr float kEffectDegrees = 0.017453292f;
// The name of cell 13 that says the next four cells hold the line's colour.
constexpr NameHash kEffectColourMark = 0x65775C64u;

// translation x rotation Z x rotation Y x rotation X x scale, from the
// translation, the rotations about X, Y and Z in degrees and the scale.
void ComposeEffectLocal(const float part[9], float out[16]) {
    const float cx = std::cos(part[3] * kEffectDegrees), sx = std::sin(part[3] * kEffectDegrees);
    const float cy = std::cos(part[4] * kEffectDegrees), sy = std::sin(part[4] * kEffectDegrees);
    const float cz = std::cos(part[5] * kEffectDegrees), sz = std::sin(part[5] * kEffectDegrees);
    // Columns of Rz Ry Rx.
    const float rotation[3][3] = {
        {cz * cy, sz * cy, -sy},
        {cz * sy * sx - sz * cx, sz * sy * sx + cz * cx, cy * sx},
        {cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx},
    };
    for (int c = 0; c < 3; ++c) {
        // The scale multiplies whole columns, so it acts along the axes before they are turned.
        // With 90 degrees about Z and a scale of (2, 1, 1), the first column becomes (0, 2, 0).
        for (int r = 0; r < 3; ++r) out[c * 4 + r] = rotation[c][r] * part[6 + c];
        out[c * 4 + 3] = 0.0f;
    }
    out[12] = part[0];
    out[13] = part[1];
    out[14] = part[2];
    out[15] = 1.0f;
}

// The rotation that takes the up axis onto the unit normal, applied to the
// matrix's three axes.
void TurnUpAxisTo(float m[16], const Vectormath::Aos::Vector3& normal) {
    using Vectormath::Aos::Matrix3;
    using Vectormath::Aos::Vector3;
    const Vector3 up(0.0f, 1.0f, 0.0f);
    const Vector3 axis = cross(up, normal);
    // Both vectors have unit length, so s is the sine and c the cosine of the angle between them.
    // For the normal (1, 0, 0) the axis is (0, 0, -1), s is 1 and c is 0: a quarter turn that
    // takes up onto the normal.
    const float s = length(axis);
    const float c = dot(up, normal);
    // When the vectors are parallel the cross product gives no axis to divide by. The identity
    // then serves a normal that points up, and a half turn about X one that points down.
    Matrix3 turn = Matrix3::identity();
    if (s > 1e-6f)
        turn = Matrix3::rotation(std::atan2(s, c), axis / s);
    else if (c < 0.0f)
        turn = Matrix3::rotationX(3.14159265f);
    for (int col = 0; col < 3; ++col) {
        const Vector3 v = turn * Vector3(m[col * 4], m[col * 4 + 1], m[col * 4 + 2]);
        m[col * 4] = v.getX();
        m[col * 4 + 1] = v.getY();
        m[col * 4 + 2] = v.getZ();
    }
}

}  // namespace

CAcnLineEffectBase::CAcnLineEffectBase(const CAcnLineData& data) : CAcnLine(data.GetRow()) {
    data.GetText(12, m_effect);
    // A cell of 0 names no bone, and the line then follows the owner's own matrix, as
    // GetWorldMatrix tests.
    if (data.GetValue(2) != 0) data.GetText(2, m_bone);
    m_start = static_cast<float>(data.GetNumber(0));
    m_end = static_cast<float>(data.GetNumber(1));
    float part[9];
    // Cells 3 to 5 hold the translation, 6 to 8 the rotation in degrees and 9 to 11 the scale, in
    // the order ComposeEffectLocal expects.
    for (int i = 0; i < 9; ++i) part[i] = static_cast<float>(data.GetNumber(3 + i));
    ComposeEffectLocal(part, m_local);
    // Without the mark, cells 14 to 17 are not a colour and the member keeps its initial value;
    // CAcnLineBlood reads 15 and 16 for its own use.
    if (data.GetName(13) == kEffectColourMark)
        for (int i = 0; i < 4; ++i) m_colour[i] = static_cast<float>(data.GetNumber(14 + i));
}

// A line built in code has no row, so whatever reads cells through GetRow must test for null
// first.
CAcnLineEffectBase::CAcnLineEffectBase(const char* bone, const char* effect) : CAcnLine(nullptr) {
    CopyEffectLineName(m_bone, bone);
    CopyEffectLineName(m_effect, effect);
}

bool CAcnLineEffectBase::GetWorldMatrix(float out[16], const TAcrCoreChara* owner) const {
    if (owner == nullptr) return false;
    float parent[16];
    Vectormath::Aos::Matrix4 bone;
    // A named bone is looked up by name; an empty name asks for the owner's root matrix instead.
    const bool found = m_bone[0] != 0 ? owner->GetBoneMatrix(m_bone, &bone) : owner->GetWorldMatrix(&bone);
    if (found) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) parent[c * 4 + r] = bone.getElem(c, r);
    } else {
        // A missing bone fails; a root without physics is the actor's.
        const TActor* actor = owner->GetActor();
        if (m_bone[0] != 0 || actor == nullptr) return false;
        std::memcpy(parent, actor->GetWorldMatrix(), sizeof(parent));
    }
    // The local matrix is applied first, so the row's offset is measured in the bone's axes and
    // turns with the bone.
    MultiplyEffectColumns(parent, m_local, out);
    return true;
}

bool CAcnLineEffectBase::GetColour(float out[4]) const {
    std::memcpy(out, m_colour, sizeof(m_colour));
    return true;
}

void CAcnLineEffectBase::SetLocalMatrix(const float matrix[16]) { std::memcpy(m_local, matrix, sizeof(m_local)); }

void CAcnLineEffectBase::SetLocalScale(float scale) {
    m_local[0] = m_local[5] = m_local[10] = scale;
}

void CAcnLineEffectBase::SetColour(const float colour[4]) { std::memcpy(m_colour, colour, sizeof(m_colour)); }

CAcnLineEffect::CAcnLineEffect(const CAcnLineData& data)
    : CAcnLineEffectBase(data), m_probeLength(data.GetValue(19)), m_extra(static_cast<float>(data.GetNumber(20))) {
    if (data.GetFlag(18)) m_flags |= EFFECT_LINE_ENDS_EFFECT;
    if (data.GetFlag(21)) m_flags |= EFFECT_LINE_KILLS;
    // The end is taken as written, so a row from 0 to -1 sets this bit as well as one whose start
    // and end are equal.
    if (m_end - m_start < 1e-4f) m_flags |= 1u << 2;
    static const char* const kMarked[] = {"enemy_dead_fire_lp", "bg_sandstorm", "kekkai", "2d_syouki00", "bg_syouki00"};
    // The position in the list decides the bit: the first name sets bit 3, the fifth bit 7. The
    // flags are cast to eight bits, so a sixth name would set nothing, and a new order would break
    // the bit 3 test in GetEffectName.
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(m_effect, kMarked[i]) == 0) m_flags |= static_cast<uint8_t>(1u << (3 + i));
}

const char* CAcnLineEffect::GetEffectName() const {
    if ((m_flags & (1u << 3)) != 0) {
        const float* wind = StageWindVector();
        // Compares the squared length, so the other name is given from a wind of length 0.1 up.
        // m_effect stays as it is, and the choice is made again at each call.
        if (wind[0] * wind[0] + wind[1] * wind[1] + wind[2] * wind[2] >= 0.01f) return "enemy_dead_fire2_lp";
    }
    return m_effect;
}

bool CAcnLineEffect::GetWorldMatrix(float out[16], const TAcrCoreChara* owner) const {
    if (!CAcnLineEffectBase::GetWorldMatrix(out, owner)) return false;
    if (m_probeLength <= 0) return true;
    using Vectormath::Aos::Vector3;
    // The ray starts 10 above the point but its length counts from there, so it reaches
    // m_probeLength - 10 below. With a length of 50 at height 100 it runs from 110 down to 60.
    const Vector3 from(out[12], out[13] + 10.0f, out[14]);
    const Vector3 to = from - Vector3(0.0f, static_cast<float>(m_probeLength), 0.0f);
    Zodiv::PPhysics::PRaycastResult hit;
    // With no ground in reach the call fails, although out already holds the unprobed matrix; a
    // caller must not use it after false.
    if (!GameRayTest(from, to, &hit, 0)) return false;
    const Vector3 point = hit.m_contactPoint.getXYZ();
    Vector3 normal = hit.m_contactNormal.getXYZ();
    const float n = length(normal);
    // A contact normal of length 0 cannot be normalised, so straight up takes its place.
    normal = n > 0.0f ? normal / n : Vector3(0.0f, 1.0f, 0.0f);
    if (normal.getY() < 1.0f) TurnUpAxisTo(out, normal);
    // Places the effect 5 units off the surface along its normal, replacing the position but
    // keeping the turned axes.
    const Vector3 at = point + normal * 5.0f;
    out[12] = at.getX();
    out[13] = at.getY();
    out[14] = at.getZ();
    return true;
}

uint8_t GetEffectLineFlags(const CAcnLineEffectBase* line) {
    // The cast gives null for the other effect lines and for a null line, and both answer 0.
    const auto* effect = dynamic_cast<const CAcnLineEffect*>(line);
    return effect != nullptr ? effect->GetFlags() : 0;
}

// Passes the row alone to the base because a model row has its own layout: window in cells 2 and
// 3, bone in 4, transform in 5 to 13. Its colour in 14 to 17 is read without any mark.
CAcnLineModel::CAcnLineModel(const CAcnLineData& data) : CAcnLineEffectBase(data.GetRow()) {
    data.GetText(0, m_effect);
    data.GetText(1, m_action);
    if (data.GetValue(4) != 0) data.GetText(4, m_bone);
    m_start = data.GetFloat(2);
    m_end = data.GetFloat(3);
    float part[9];
    for (int i = 0; i < 9; ++i) part[i] = data.GetFloat(5 + i);
    ComposeEffectLocal(part, m_local);
    for (int i = 0; i < 4; ++i) m_colour[i] = data.GetFloat(14 + i);
}

CAcnLineModel::CAcnLineModel(const char* bone, const char* prop, const char* action)
    : CAcnLineEffectBase(bone, prop) {
    CopyEffectLineName(m_action, action);
}

namespace {

// Values outside 0 to limit - 1 become 0 and are not clamped to the nearest: with a limit of 9, 8
// stays 8, while 9 and -1 both give 0.
int32_t TraceCellBelow(int32_t value, int32_t limit) { return value >= 0 && value < limit ? value : 0; }

}  // namespace

CAcnLineTrace::CAcnLineTrace(const CAcnLineData& data) : CAcnLine(data.GetRow()) {
    vor::zodiv::TraceDescription& d = m_description;
    d.m_firstFrame = static_cast<float>(data.GetNumber(0));
    d.m_lastFrame = static_cast<float>(data.GetNumber(1));
    data.GetText(2, m_boneA);
    data.GetText(6, m_boneB);
    for (int i = 0; i < 3; ++i) {
        d.m_offsetA[i] = static_cast<float>(data.GetNumber(3 + i));
        d.m_offsetB[i] = static_cast<float>(data.GetNumber(7 + i));
    }
    d.m_offsetA[3] = d.m_offsetB[3] = 0.0f;
    vor::zodiv::TraceParam& p = d.m_param;
    p.m_alongU = data.GetFlag(10) ? 1 : 0;
    p.m_capacity = data.GetInteger(11);
    p.m_subdivisions = data.GetInteger(12);
    p.m_shaderMode = TraceCellBelow(data.GetValue(13), 3);
    p.m_alphaTexture = TraceCellBelow(data.GetValue(14), 9);
    p.m_flickerTexture = TraceCellBelow(data.GetValue(15), 9);
    p.m_normalTexture = TraceCellBelow(data.GetValue(16), 9);
    p.m_lag = static_cast<float>(data.GetNumber(17));
    for (int i = 0; i < 8; ++i) p.m_colors[i] = static_cast<float>(data.GetNumber(18 + i));
    for (int i = 0; i < 4; ++i) p.m_uv[i] = static_cast<float>(data.GetNumber(26 + i));
    m_trailFlags[0] = data.GetFlag(30);
    m_trailFlags[1] = data.GetFlag(31);
    // The description holds pointers, aimed here at the line's own name buffers. A memberwise copy
    // of the line would still point into the line it was copied from.
    d.m_boneA = m_boneA;
    d.m_boneB = m_boneB;
}

CAcnLineTrace::CAcnLineTrace(const vor::zodiv::TraceDescription& description)
    : CAcnLine(nullptr), m_description(description) {
    // The names are copied out before the pointers move to the line's own buffers, so the caller's
    // strings need not outlive this call.
    CopyEffectLineName(m_boneA, description.m_boneA);
    CopyEffectLineName(m_boneB, description.m_boneB);
    m_description.m_boneA = m_boneA;
    m_description.m_boneB = m_boneB;
}
