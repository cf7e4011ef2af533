/*
 * Lets the drawing layer's effects read the player, characters and model bones without knowing the
 * actor classes. InstallActorEffectReaders hands the functions over; characters arrive as untyped
 * pointers and are cast back here. Readers that return a bool for missing data write their outputs
 * only on success.
 */
#include "EffectReaders.h"

#include <cstring>

#include "DrawingUtility.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "SfxReload.h"
#include "TAcrState.h"
#include "TActor.h"
#include "AtMesh.h"
#include "TraceCtrl.h"

namespace {

// Writes column after column: row r of column c lands in out[c * 4 + r], so column 3 fills out[12]
// to out[15].
void CopyMatrix(const Vectormath::Aos::Matrix4& matrix, float out[16]) {
    for (int32_t c = 0; c < 4; ++c) {
        const Vectormath::Aos::Vector4 column = matrix.getCol(c);
        out[c * 4 + 0] = column.getX();
        out[c * 4 + 1] = column.getY();
        out[c * 4 + 2] = column.getZ();
        out[c * 4 + 3] = column.getW();
    }
}

bool ReadPlayerPosition(float out[3]) {
    const TActor* player = CGameControl::GetPlayerActor();
    if (player == nullptr) return false;
    std::memcpy(out, player->GetPosition(), 3 * sizeof(float));
    return true;
}

void ReadCharaMotion(const void* character, float* frame, float* length) {
    // The cast is unchecked: the pointer must have been a TAcrCoreChara pointer when it became
    // void, not one to a base class.
    const auto* chara = static_cast<const TAcrCoreChara*>(character);
    *frame = chara->GetMotionFrame();
    *length = chara->GetMotionLength();
}

bool ReadCharaBone(const void* character, const char* name, float position[3], float matrix[16]) {
    const auto* chara = static_cast<const TAcrCoreChara*>(character);
    Vectormath::Aos::Matrix4 bone;
    float point[4];
    // Both lookups must succeed before anything is written, so position and matrix are from the
    // same bone or both untouched.
    if (!chara->GetBoneMatrix(name, &bone) || !chara->GetBonePoint(name, point)) return false;
    std::memcpy(position, point, 3 * sizeof(float));
    CopyMatrix(bone, matrix);
    return true;
}

bool ReadCharaBerserk(const void* character) {
    const TAcrState* state = static_cast<const TAcrCoreChara*>(character)->GetState();
    // A character without a state counts as not berserk.
    return state != nullptr && CPlayerStatusRef(state->GetPlayerStatus()).IsBerserk();
}

bool ReadModelBone(const CAtMesh* model, const char* bone, float matrix[16]) {
    if (model == nullptr) return false;
    const CJointHandle joint = model->MakeJointHandle(bone);
    if (!joint.IsValid()) return false;
    CopyMatrix(joint.GetWorldMatrix(), matrix);
    return true;
}

}  // namespace

void InstallActorEffectReaders() {
    vor::zodiv::SetPlayerPositionReader(&ReadPlayerPosition);
    // The three readers go by position and must keep the order of the struct's fields.
    vor::zodiv::SetTraceWeaponReaders({&ReadCharaMotion, &ReadCharaBone, &ReadCharaBerserk});
    vor::zodiv::SetModelBoneReader(&ReadModelBone);
}
