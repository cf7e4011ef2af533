#pragma once
// The enemy actor control: turns enemy requests into living enemy actors
// and keeps book of every enemy on the stage. At most 53 live at once; the
// rest wait in a table of their own and come in one per frame in slot
// order. It applies each enemy's parameter record (health, difficulty and
// damage rates, size), counts the defeated and offers the player the
// quick-time kills of bosses, waiting while a kill's script plays.
//
// Both tables are fixed arrays inside the task: a request is copied into a
// slot and nothing is allocated per enemy.
#include <cstdint>

#include "EnemySpawn.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TActor;
class TEnemyAssetCtrl;

// Where a quick-time scene is set: a placement event record's position and
// rotation.
struct QtkStagePoint {
    uint8_t m_set = 0;
    float m_x = 0.0f, m_y = 0.0f, m_z = 0.0f;
    float m_rotation = 0.0f;
};

enum : int32_t {
    ENEMY_ACTIVE_SLOTS = 200,
    ENEMY_WAITING_SLOTS = 200,
    // The test is alive count < 53.
    ENEMY_ALIVE_LIMIT = 53,
    ENEMY_GROUP_LIST = 32,
    QTK_STAGE_POINTS = 3,
    // The kill running: 1 at a quick-time point, 2 the HD kill.
    QTK_KIND_POINT = 1,
    QTK_KIND_HD = 2,
};

class TEnemyActorCtrl : public vor::zodiv::ZodivTask {
public:
    // Both tables cleared; not started.
    explicit TEnemyActorCtrl(TEnemyAssetCtrl* assetCtrl);
    // Every active enemy disappears at once; the tables are cleared.
    ~TEnemyActorCtrl() override;
    TEnemyActorCtrl(const TEnemyActorCtrl&) = delete;
    TEnemyActorCtrl& operator=(const TEnemyActorCtrl&) = delete;

    // Stays in its init step until started.
    int32_t Init() override;
    // Recount, admit one waiting enemy, the quick-time scan, clear removed.
    int32_t Update() override;
    // The quick-time script's end (code 0); other codes keep the state.
    int32_t OnEvent(vor::TaskEventCode code) override;

    void Start() { m_started = 1; }
    bool IsStarted() const { return m_started != 0; }

    // One enemy now into the slot (-1: the first free one), or into the
    // waiting table when 53 are alive.
    void AppearEnemy(const EnemySpawnRecord& request, int32_t slot);
    void AddWaiting(const EnemySpawnRecord& request);
    // count enemies of one id under one name, past the limit and unplaced
    // (the caller places and starts them).
    void AppearGroup(int32_t enemyId, const char* name, int32_t count);

    // 1 to go on, 2 after starting a kill.
    int32_t CheckQtk();

    // Each named action to every active record's actors and their option
    // actors: at once, or queued for the next actor pass.
    void SendActionToActive(const char* const* names, int32_t n);
    void PostActionToActive(const char* const* names, int32_t n);
    void ShowActive();
    void HideActive();
    void DisappearActive();
    // The defeated go, but for the kinds whose bodies stay.
    void DisappearDefeated();
    // Every alive enemy of the group leaves the hit groups and disappears.
    void DisappearGroup(int32_t groupId);
    // Forgets the active table; the actors stay.
    void ClearActive();

    // The group of every alive record (active, then waiting) into a list of
    // 32 in which -1 marks a free cell; a full list takes it in cell 0.
    void CollectAliveGroups(int32_t groups[ENEMY_GROUP_LIST]) const;
    bool IsAllDefeated() const;
    bool IsAllGone() const;
    bool IsGroupGone(int32_t groupId, int32_t enemyId) const;

    // Slot 0-199; null outside.
    EnemySpawnRecord* GetActive(int32_t slot);
    EnemySpawnRecord* GetWaiting(int32_t slot);
    int32_t GetAliveCount() const { return m_aliveCount; }
    bool HasSpawnedAny() const { return m_spawnedAny != 0; }

    int32_t GetQtkPointId() const { return m_qtkPointId; }
    int32_t GetQtkKind() const { return m_qtkKind; }
    void SetQtkStagePoint(const QtkStagePoint& point, int32_t index);
    const QtkStagePoint& GetQtkStagePoint(int32_t index) const;
    // The set stage point nearest the actor (a later one wins a tie); all
    // zero when none is set or within 100000.
    QtkStagePoint GetNearestQtkStagePoint(const TActor* actor) const;
    // The cells after the id's move one place forward (the last keeps its
    // value); a match in the last cell stays.
    static void RemoveQtkPoint(int32_t points[EnemySpawnRecord::QTK_POINTS], int32_t id);

    TEnemyAssetCtrl* GetAssetCtrl() const { return m_assetCtrl; }

private:
    struct QtkCandidate;

    // Creates count actors of the id under the name with their option parts
    // and weapons.
    void CreateEnemyActors(int32_t enemyId, const char* name, int32_t count);
    void BindParam(EnemySpawnRecord& record) const;
    void ApplyEnemyParam(TActor* actor, EnemySpawnRecord& record) const;
    void RegisterBoss(EnemySpawnRecord& record) const;
    int32_t FirstFreeActive() const;
    void ForEachActiveActor(const EnemySpawnRecord& record, void (*f)(TActor*, const void*), const void* user) const;
    bool FindQtkCandidate(const float player[3], QtkCandidate* out);
    void StartQtk(const QtkCandidate& candidate);
    void EndQtk();

    uint8_t m_spawnedAny = 0;
    uint8_t m_started = 0;
    int32_t m_aliveCount = 0;
    int32_t m_qtkPointId = 0;
    int32_t m_qtkKind = 0;
    QtkStagePoint m_qtkStagePoints[QTK_STAGE_POINTS];
    EnemySpawnRecord m_active[ENEMY_ACTIVE_SLOTS];
    EnemySpawnRecord m_waiting[ENEMY_WAITING_SLOTS];
    VariableHandle m_qtkResult;
    TEnemyAssetCtrl* m_assetCtrl;
};

// The run's difficulty rates come from the first enemy scaled in it; a new
// run forgets them.
void ForgetEnemyDifficultyRates();
