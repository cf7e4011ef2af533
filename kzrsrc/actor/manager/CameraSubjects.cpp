// What the gameplay camera reads of the stage's actors each frame: the
// controlled heroine, her lock-on target and the two arena bosses.
#include "CameraSubjects.h"

#include "AcnData.h"
#include "AttackHit.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"
#include "TActor.h"
#include "TActorCtrlAI.h"

using Vectormath::Aos::Vector3;

namespace {

// Body row (Param row 87) cells the camera reads: the centre height, and the
// body class of a target (8: a big one, looked at from its base). The
// height is an integer cell, as the model's body and the pad controller read it.
constexpr int32_t kBodyHeightCell = 1;
constexpr int32_t kBodyClassCell = 10;
constexpr int32_t kBigBodyClass = 8;
// The hit groups of the two arena bosses.
constexpr int32_t kArenaBossGroup = 8;
constexpr int32_t kBridgeBossGroup = 9;

TAcrCoreChara* CharaOf(TActor* actor) {
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    return entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
}

float HalfHeight(const TAcrCoreChara* chara) {
    const uint8_t* row = chara != nullptr ? chara->FindParamRecord(87, 0) : nullptr;
    return row != nullptr ? static_cast<float>(AcnCellInt(row, kBodyHeightCell)) * 0.5f : 0.0f;
}

// A bone of the entity's model; its actor's place when the model lacks it.
Vector3 BoneOf(const TAcrEntity* entity, const char* bone) {
    const TActor* actor = entity->GetActor();
    if (actor == nullptr) return Vector3(0.0f);
    float at[3];
    if (entity->GetBonePosition(bone, at)) return Vector3(at[0], at[1], at[2]);
    const float* position = actor->GetWorldPosition();
    return Vector3(position[0], position[1], position[2]);
}

bool IsAiResting(const TAcrEntity* entity) {
    TAcrCtrl* ctrl = entity->GetCtrl();
    TActorCtrlAI* ai = nullptr;
    return ctrl != nullptr && ctrl->GetAICtrl(&ai) && ai != nullptr && ai->IsInterruptKind();
}

}  // namespace

void ReadActorCameraSubjects(CameraSubjects* out) {
    TActor* player = CGameControl::GetPlayerActor();
    if (player != nullptr) {
        TAcrCoreChara* heroine = CharaOf(player);
        const float* position = player->GetPosition();
        out->m_player = true;
        out->m_playerFocus = Vector3(position[0], position[1] + HalfHeight(heroine), position[2]);
        out->m_playerYaw = player->GetRotation()[1];
        TAcrCtrl* ctrl = heroine != nullptr ? heroine->GetCtrl() : nullptr;
        TAcrCoreChara* target = ctrl != nullptr && ctrl->IsLockOn() ? ctrl->GetTarget() : nullptr;
        if (target != nullptr) {
            float aim[3];
            target->GetAimPoint(aim);
            out->m_lockOn = true;
            out->m_lockOnPoint = Vector3(aim[0], aim[1] + HalfHeight(target), aim[2]);
            const uint8_t* row = target->FindParamRecord(87, 0);
            out->m_lockOnBig = row != nullptr && AcnCellInt(row, kBodyClassCell) == kBigBodyClass;
        }
    }
    if (const TAcrEntity* boss = GetFirstEntityInGroup(kArenaBossGroup)) {
        out->m_boss8 = true;
        out->m_boss8Offset = BoneOf(boss, "offset");
        const TActor* actor = boss->GetActor();
        out->m_boss8BaseY = actor != nullptr ? actor->GetPosition()[1] : 0.0f;
    }
    if (const TAcrEntity* boss = GetFirstEntityInGroup(kBridgeBossGroup)) {
        out->m_boss9 = true;
        out->m_boss9Head = BoneOf(boss, "head");
        out->m_boss9Resting = IsAiResting(boss);
    }
}
