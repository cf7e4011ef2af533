#pragma once
// The one object through which the game deals with enemies: it owns the
// enemy catalogue (first child) and the enemy actor control (second), passes
// calls on to them and tells its parent when the enemies' packages are
// loaded. One enemy control can be the current one, which script commands
// and the free operations below address.
#include <cstdint>

#include "TEnemyActorCtrl.h"
#include "TEnemyAssetCtrl.h"
#include "ZodivTask.h"

enum : int32_t {
    // The catalogue reports its loading done with this bit in its code.
    ENEMY_LOADED_BIT = 0x8000,
};

class TEnemyCtrl : public vor::zodiv::ZodivTask {
public:
    TEnemyCtrl(vor::TaskEventCode doneCode, bool makeCurrent);
    // The current one leaves the current pointer empty.
    ~TEnemyCtrl() override;
    TEnemyCtrl(const TEnemyCtrl&) = delete;
    TEnemyCtrl& operator=(const TEnemyCtrl&) = delete;

    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override { return vor::TASK_RUNNING; }
    // Loading done (code with ENEMY_LOADED_BIT): the done code to the parent.
    int32_t OnEvent(vor::TaskEventCode code) override;

    static TEnemyCtrl* GetCurrent();
    static void SetCurrent(TEnemyCtrl* ctrl);

    // Loading.
    void AddEnemyId(int32_t id);
    void BuildCatalogue();
    bool IsBusy() const;
    const TEnemyAssetCtrl::OtherNameRecord* FindByOtherName(const char* otherName) const;

    // Enemies.
    void Start();
    // The request is used, then cleared.
    void Appear(EnemySpawnRecord& request, int32_t slot);
    // Queued; the enemy id's event flag is set even when the table is full.
    void Queue(EnemySpawnRecord& request);
    void AppearGroup(int32_t enemyId, const char* name, int32_t count);
    EnemySpawnRecord* GetActive(int32_t slot);
    EnemySpawnRecord* GetWaiting(int32_t slot);
    void CollectAliveGroups(int32_t groups[ENEMY_GROUP_LIST]) const;
    void DisappearGroup(int32_t groupId);
    bool IsAllDefeated() const;
    bool IsAllGone() const;
    bool IsGroupGone(int32_t groupId, int32_t enemyId) const;
    void ClearActive();
    void DisappearActive();
    void SetQtkStagePoint(const QtkStagePoint& point, int32_t index);

    TEnemyAssetCtrl* GetAssetCtrl() const { return m_assetCtrl; }
    TEnemyActorCtrl* GetActorCtrl() const { return m_actorCtrl; }

    // On the current enemy control; nothing without one.
    static void ActiveAllMotRemove();
    static void ActiveEnemyHide();
    static void RestartAssetLoad();

private:
    vor::TaskEventCode m_doneCode;
    TEnemyAssetCtrl* m_assetCtrl;
    TEnemyActorCtrl* m_actorCtrl;
};

// On the current enemy control; nothing without one.
void ShowCurrentActive();
void DisappearCurrentActive();
void DisappearCurrentDefeated();

// Reloads the enemies' motions on a script's request and reports its code
// once they are back (at once without an enemy control).
class TEnemyReLoadMot : public vor::zodiv::ZodivTask {
public:
    explicit TEnemyReLoadMot(vor::TaskEventCode doneCode) : m_doneCode(doneCode) {}
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode) override { return GetState(); }

private:
    vor::TaskEventCode m_doneCode;
};
