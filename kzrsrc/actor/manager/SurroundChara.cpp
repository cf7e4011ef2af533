/*
 * Sorts the enemies around a subject into sectors by direction and judges from the marked ones
 * whether it is ringed in. Run clears the marks and has the actor manager pass its actors to
 * Visit, which marks one sector and its quarter for each near enemy and returns the verdict so
 * far.
 */
#include "SurroundChara.h"

#include <cmath>

#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrPhysics.h"
#include "TActor.h"

namespace {

bool GroundPosition(const TActor* actor, float out[3]) {
    const TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    const TAcrPhysics* physics = entity != nullptr ? entity->GetPhysics() : nullptr;
    if (physics == nullptr) return false;
    physics->GetWorldPosition(out);
    return true;
}

}  // namespace

CSurroundChara::CSurroundChara(TActor* subject) : m_subject(subject) {
    Run();
}

bool CSurroundChara::Run() {
    for (bool& quarter : m_quarters) quarter = false;
    for (bool& sector : m_sectors) sector = false;
    TAcrManager* manager = GetLiveActorManager();
    return manager != nullptr && manager->SelectActor(*this);
}

bool CSurroundChara::Visit(TActor* actor) {
    const TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    if (entity == nullptr || !entity->IsEnemy()) return false;
    float subject[3], enemy[3];
    if (!GroundPosition(m_subject, subject) || !GroundPosition(actor, enemy)) return false;
    const float x = subject[0] - enemy[0];
    const float z = subject[2] - enemy[2];
    const float length = std::sqrt(x * x + z * z);
    const float nx = x / length, nz = z / length;
    // An enemy on the very spot of the subject gives 0 / 0, which is not a number; it has no
    // direction and must not reach the integer cast below.
    if (std::isnan(nx) || std::isnan(nz) || length > 500.0f) return false;
    // The added half turn moves the angle to about 0 to 12: an angle of 0 gives sector 6 and
    // quarter 2. An angle of pi gives just over 12, which the modulo brings back to 0.
    const int32_t sector = static_cast<int32_t>((std::atan2(nx, nz) + 3.14f) / 6.28f * 12.0f) % 12;
    m_quarters[sector / 3] = true;
    m_sectors[sector] = true;
    return IsSurrounded();
}

bool CSurroundChara::IsSurrounded() const {
    if (m_quarters[0] && m_quarters[1] && m_quarters[2] && m_quarters[3]) return true;
    for (int32_t i = 0; i + 2 < 12; ++i)
        if (m_sectors[i] && m_sectors[i + 1] && m_sectors[i + 2]) return true;
    return false;
}
