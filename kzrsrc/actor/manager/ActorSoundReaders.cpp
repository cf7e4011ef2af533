/*
 * Supplies the sound requests with actor data through five small functions, handed over together
 * by InstallActorSoundReaders. The readers that return bool give false when their subject is
 * missing and then leave the output unwritten.
 */
#include "ActorSoundReaders.h"

#include <cstring>

#include "EntityKinds.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "SoundRequest.h"
#include "TAcrManager.h"
#include "TActor.h"

namespace {

int32_t ReadKindId(const TAcrCoreChara* actor) {
    return actor->GetKindId();
}

bool ReadBonePosition(const TAcrCoreChara* actor, const char* bone, float out[3]) {
    float point[4];
    // The bone point has four floats, so it is read into a local array and only the first three
    // reach the caller's out.
    if (!actor->GetBonePoint(bone, point)) return false;
    std::memcpy(out, point, 3 * sizeof(float));
    return true;
}

// The physics placement; a character without physics stands where its node
// does.
void ReadPosition(const TAcrCoreChara* actor, float out[3]) {
    if (actor->GetWorldPosition(out)) return;
    const TActor* node = actor->GetActor();
    if (node != nullptr) std::memcpy(out, node->GetWorldPosition(), 3 * sizeof(float));
}

bool ReadCameraPosition(float out[3]) {
    if (!IsActorManagerAlive()) return false;
    float info[12];
    GetGameCameraInfo(GetActorManager()->GetCamera(), info);
    // Floats 8 to 10 of the twelve hold the camera position.
    std::memcpy(out, info + 8, 3 * sizeof(float));
    return true;
}

bool ReadPlayerHeight(float* y) {
    const TActor* player = CGameControl::GetPlayerActor();
    if (player == nullptr) return false;
    *y = player->GetPosition()[1];
    return true;
}

}  // namespace

void InstallActorSoundReaders() {
    // The initialisers go by position, so their order must match the fields of the readers'
    // struct.
    SetActorSoundReaders({&ReadKindId, &ReadBonePosition, &ReadPosition, &ReadCameraPosition, &ReadPlayerHeight});
}
