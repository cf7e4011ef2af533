// The spawn record's defeat: the record lives with the placement, below the
// actors, but the drop falls where the enemy's actor stands, so the actors
// give the record this operation.
#include "ActorEntryHook.h"
#include "EnemySpawn.h"
#include "GameControl.h"
#include "ItemCtrl.h"
#include "NameHash.h"
#include "ScoreManager.h"
#include "TActor.h"

void EnemySpawnRecord::OnDefeated() {
    if (m_state == SPAWN_FREE) return;
    m_state = SPAWN_DIED;
    if (!CGameControl::IsPracticeMode()) {
        if (TActor* actor = FindActorThroughManager(CHash(m_name), m_actorIndex)) {
            int32_t kind = RollItemDrop();
            int32_t amount = 0;
            if (kind == 0) RollOrbDrop(&kind, &amount);
            DropFieldItem(kind, actor->GetPosition(), amount);
        }
    }
    if (m_bossMark != 0)
        TScoreManager::AddBossKill();
    else
        TScoreManager::AddEnemyKill();
}
