/*
 * Drives the live actors through one frame in fixed phases and answers lookups over them. Update
 * gathers the collision participants into plain arrays and starts the worker on them, then runs
 * logic and two batches of pose evaluation on the main thread before it waits for the worker and
 * finishes the models. The arrays have no lock of their own: the main thread fills them before
 * Start, and the worker reads them until Wait returns. OnEvent then updates world transforms and
 * has the actors pull them back.
 */
#include "TAcrTreeManager.h"

#include "ActorThread.h"
#include "CharaPairs.h"
#include "ActorTypes.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "TAcrAssetManager.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"

namespace {

// The live actors (id 1) among the tree's children, in child order.
template <class F>
void ForEachLiveActor(const vor::Task* tree, F f) {
    // The next sibling is read after f returns, so f must not unlink or delete the child it is
    // given.
    for (vor::Task* child = tree->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        if (child->GetId() == ACTOR_LIVE_ID) f(static_cast<TActor*>(child));
}

// The pairs add to each participant's push, a line the main thread wrote
// when it spent the last frame's push: asked for here, while the walk goes
// on, rather than one participant at a time in the pairs.
inline void TakePushLineSoon(const TAcrModel* model) {
#if defined(__x86_64__) || defined(__i386__)
    // prefetchw: decoded as a no-op where the processor lacks it.
    __asm__ volatile("prefetchw %0" : : "m"(*model->GetCollisionPush()));
#else
    __builtin_prefetch(model->GetCollisionPush(), 1);
#endif
}

}  // namespace

// The base version offers no actor; a selector that walks the tree overrides it.
bool CActorSelect::Run() {
    return false;
}

// The worker only stores this pointer here; no thread exists to use it until Update first calls
// Start.
TAcrTreeManager::TAcrTreeManager() : m_collision(new CCharaCollisionThread(this)) {}

// Stop waits for the thread to end while the worker's Job override and the arrays it reads still
// exist.
TAcrTreeManager::~TAcrTreeManager() {
    if (m_collision != nullptr) m_collision->Stop();
    delete m_collision;
}

void TAcrTreeManager::Trace(int32_t phase, TActor* actor) const {
    if (m_trace != nullptr) m_trace->OnPhase(phase, actor);
}

int32_t TAcrTreeManager::Update() {
    ForEachLiveActor(this, [this](TActor* actor) {
        Trace(PHASE_PUSH, actor);
        actor->PushTransform();
    });
    // A second walk, so each live actor has pushed its transform before the first one is pruned.
    // IsReady is asked first because the entity is then used without a null check.
    ForEachLiveActor(this, [this](TActor* actor) {
        if (!actor->IsReady()) return;
        Trace(PHASE_PRUNE, actor);
        TAcrEntity* entity = actor->GetEntity();
        entity->ApplyEmotionLook();
        actor->Prune();
    });
    Trace(PHASE_START_COLLISION, nullptr);
    // Must come before Start, which hands the arrays to the worker; they must not change again
    // until Wait returns. If no thread can be made, the whole pass runs inside Start.
    GatherCharaCollision();
    if (m_collision != nullptr) m_collision->Start();
    // Runs beside the collision pass. Hidden enemies and players still get their logic; other
    // hidden entities do not.
    ForEachLiveActor(this, [this](TActor* actor) {
        TAcrEntity* entity = actor->GetEntity();
        if (entity == nullptr || !(entity->IsShown() || entity->IsEnemy() || entity->IsPlayer())) return;
        Trace(PHASE_LOGIC, actor);
        entity->RunLogicSequence();
    });
    Zodiv::PAnimation::PAnimationNetworkInstance* slots[ACTOR_EVALUATION_SLOTS];
    // Main poses are queued and drained before the first sub pose is queued; both queues use the
    // same slots in turn.
    for (int32_t batch = 0; batch < 2; ++batch) {
        Zodiv::PAnimation::PAnimationEvaluationQueue queue(slots, ACTOR_EVALUATION_SLOTS);
        ForEachLiveActor(this, [&](TActor* actor) {
            TAcrEntity* entity = actor->GetEntity();
            TAcrModel* model = entity != nullptr ? entity->GetModel() : nullptr;
            if (model == nullptr || !entity->IsShown()) return;
            Trace(batch == 0 ? PHASE_FIRST_EVALUATION : PHASE_SECOND_EVALUATION, actor);
            if (batch == 0)
                model->TryQueueMainPose(queue);
            else
                model->TryQueueSubPose(queue);
        });
        queue.drain();
    }
    Trace(PHASE_WAIT_COLLISION, nullptr);
    // After this the worker is done with the gathered models, so the last pass does not run beside
    // its additions to their push offsets.
    if (m_collision != nullptr) m_collision->Wait();
    ForEachLiveActor(this, [this](TActor* actor) {
        TAcrEntity* entity = actor->GetEntity();
        if (entity == nullptr) return;
        Trace(PHASE_LAST_PASS, actor);
        // The state is stored only when it changes: the worker's walk reads
        // the same line next frame.
        const int32_t state = actor->GetState();
        // Shown entities and enemies are woken and finished, other hidden ones are suspended, and
        // a hidden player that is no enemy keeps the state it has.
        if (entity->IsShown() || entity->IsEnemy()) {
            if ((state & vor::TASK_SUSPENDED) != 0) actor->SetState(state & ~vor::TASK_SUSPENDED);
            if (TAcrModel* model = entity->GetModel()) {
                model->FinalStep();
                model->UpdateMotionAndBounds();
            }
        } else if (!entity->IsPlayer()) {
            if ((state & vor::TASK_SUSPENDED) == 0) actor->SetState(state | vor::TASK_SUSPENDED);
        }
    });
    PostEvent(0);
    return vor::TASK_RUNNING;
}

int32_t TAcrTreeManager::OnEvent(vor::TaskEventCode) {
    // The models have run: world matrices and joints, holders before what
    // hangs on their bones.
    ForEachLiveActor(this, [](TActor* actor) {
        if (actor->IsReady() && !actor->IsChildActor()) actor->UpdateTransform();
    });
    // Starts only after the whole update walk, and also takes the child actors and unready ones
    // which that walk passed over.
    ForEachLiveActor(this, [this](TActor* actor) {
        Trace(PHASE_PULL, actor);
        actor->PullTransform();
    });
    return vor::TASK_RUNNING;
}

// The count is taken before any actor is added: with two of the name alive and m_count 3, the
// record holds 2 for all three new ones. Each is built before AddChild, so a walk does not meet it
// half made. If an allocation gives null, those already added stay; the result is null when none
// was made.
TActor* TAcrTreeManager::EntryActors(const CHash& name, CActorEntryParam& param) {
    param.m_sameNameCount = CountActors(static_cast<NameHash>(name.m_hash));
    TActor* first = nullptr;
    for (int32_t i = 0; i < param.m_count; ++i) {
        TActor* actor = new TActor;
        if (actor == nullptr) break;
        actor->Build(name, param);
        AddChild(actor, ACTOR_LIVE_ID);
        if (first == nullptr) first = actor;
    }
    return first;
}

TActor* TAcrAssetManager::EntryActors(TAcrTreeManager* tree, CActorEntryParam& param) const {
    if (tree == nullptr) return nullptr;
    // The asset found is written back into the caller's record, so a later call with the same
    // record skips the search.
    if (param.m_asset == nullptr && param.m_assetName != nullptr) param.m_asset = Find(*param.m_assetName);
    static const CHash kNoName(nullptr);
    return tree->EntryActors(param.m_actorName != nullptr ? *param.m_actorName : kNoName, param);
}

// n drops only on a matching name: with n = 2, two matches bring it to 0 and the third is
// returned. Hash 0 counts as no name and finds nothing, as in CountActors.
TActor* TAcrTreeManager::FindActor(NameHash hash, int32_t n) const {
    TActor* found = nullptr;
    if (hash == 0) return nullptr;
    ForEachLiveActor(this, [&](TActor* actor) {
        if (found == nullptr && actor->GetNameHash() == hash && n-- == 0) found = actor;
    });
    return found;
}

int32_t TAcrTreeManager::CountActors(NameHash hash) const {
    int32_t count = 0;
    if (hash == 0) return 0;
    ForEachLiveActor(this, [&](TActor* actor) {
        if (actor->GetNameHash() == hash) ++count;
    });
    return count;
}

// Records are compared by address, and the first character in child order wins.
TActor* TAcrTreeManager::FindActorBySpawnRecord(const void* record) const {
    TActor* found = nullptr;
    ForEachLiveActor(this, [&](TActor* actor) {
        TAcrEntity* entity = actor->GetEntity();
        if (found == nullptr && entity != nullptr && entity->IsChara() && entity->GetSpawnRecord() == record)
            found = actor;
    });
    return found;
}

// Unlike the other lookups this passes the entity on unchecked, so f must accept null. True means
// f stopped the walk, false that it reached the end.
bool TAcrTreeManager::ForEachActor(bool (*f)(TAcrEntity* entity, void* user), void* user) const {
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        if (child->GetId() == ACTOR_LIVE_ID && f(static_cast<TActor*>(child)->GetEntity(), user)) return true;
    return false;
}

bool TAcrTreeManager::SelectActor(CActorSelect& selector) const {
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        if (child->GetId() == ACTOR_LIVE_ID && selector.Visit(static_cast<TActor*>(child))) return true;
    return false;
}

void TAcrTreeManager::RefreshActorModels() const {
    ForEachLiveActor(this, [](TActor* actor) { actor->RefreshModel(); });
}

// Once 150 have joined the walk ends, and actors later in child order sit out this frame's pass.
void TAcrTreeManager::GatherCharaCollision() {
    m_joinedCount = 0;
    for (vor::Task* child = GetFirstChild(); child != nullptr && m_joinedCount < CHARA_COLLISION_LIMIT;
         child = child->GetNextSibling()) {
        if (child->GetId() != ACTOR_LIVE_ID) continue;
        TAcrEntity* entity = static_cast<TActor*>(child)->GetEntity();
        if (entity == nullptr || !entity->JoinsCharaCollision()) continue;
        // Radius below 0: the model's pair operation is no circle test (or
        // it has none), so every pair with it is asked; its place is still
        // what the operation compares.
        const int32_t i = m_joinedCount++;
        TAcrModel* model = entity->GetModel();
        float x = 0.0f, z = 0.0f, radius = -1.0f;
        // The negated compare also catches NaN. Whatever GetPairCircle wrote is then replaced:
        // radius -1 and the physics position's first and third components, or 0, 0 without
        // physics.
        if (model == nullptr || !model->GetPairCircle(&x, &z, &radius) || !(radius >= 0.0f)) {
            radius = -1.0f;
            const TAcrPhysics* physics = entity->GetPhysics();
            x = physics != nullptr ? physics->GetPosition()[0] : 0.0f;
            z = physics != nullptr ? physics->GetPosition()[2] : 0.0f;
        }
        m_joined[i] = entity;
        m_joinedModels[i] = model;
        m_xs[i] = x;
        m_zs[i] = z;
        m_radii[i] = radius;
    }
    // The listers load whole groups, so with 5 participants rows 5 to 159 are cleared of the last
    // frame's values.
    for (int32_t i = m_joinedCount; i < CHARA_PAIR_ROWS; ++i) m_xs[i] = m_zs[i] = m_radii[i] = 0.0f;
}

void TAcrTreeManager::CollideCharaToChara() {
    // Everything read here was gathered before the worker started; the pair
    // operation only adds to push offsets.
    const int32_t count = m_joinedCount;
    for (int32_t i = 0; i < count; ++i)
        if (m_joinedModels[i] != nullptr) TakePushLineSoon(m_joinedModels[i]);

    // Each participant against every earlier one, in order.
    int32_t asked[CHARA_COLLISION_LIMIT];
    const CharaPairLister list = WidestPairLister();
    // Each pair comes up at most once, asked of the later participant's model: three participants
    // give (1,0), (2,0) and (2,1). Row 0 has nothing before it.
    for (int32_t i = 1; i < count; ++i) {
        TAcrModel* model = m_joinedModels[i];
        // A participant without a model asks nothing itself, but later ones may still be tested
        // against it.
        if (model == nullptr) continue;
        const float mine[2] = {m_xs[i], m_zs[i]};
        const int32_t n = list(m_xs, m_zs, m_radii, i, asked);
        for (int32_t k = 0; k < n; ++k) {
            // Both places come from the gathered columns, not from the entities, which the logic
            // may be moving at this moment.
            const float theirs[2] = {m_xs[asked[k]], m_zs[asked[k]]};
            model->CollideChara(m_joined[asked[k]], mine, theirs);
        }
    }
}
