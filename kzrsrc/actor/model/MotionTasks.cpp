/*
 * Runs two small jobs as tasks: one hands a motion package to an asset and signals its parent a
 * frame later, the other moves an actor along tracks of timed keys held in a constant table.
 * TProgAnim looks up its entry and animation once in the constructor, so Init decides only whether
 * to go on and Update only passes frame time to Step. Each track has its own key index, time and
 * stopped flag, so tracks of different lengths run independently.
 */
#include "MotionTasks.h"

#include <cmath>
#include <cstring>

#include "ActorAsset.h"
#include "ActorEntryHook.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "Task.h"

// ---- Adding a motion package ----

int32_t TAcrAddMotion::Init() {
    // A null asset adds nothing, yet the task runs on, so the parent gets its event either way.
    if (m_asset != nullptr) m_asset->AddChildAsset(m_package, m_index);
    return vor::TASK_RUNNING;
}

int32_t TAcrAddMotion::Update() {
    if (GetParent() != nullptr) GetParent()->PostEvent(1);
    return vor::TASK_FINISHED;
}

// ---- Program animation ----

namespace proganim {

namespace {

constexpr float SWAY = 0.0523333f;

// A slow roll from one side to the other and back, ten seconds each way.
constexpr Track ROCKING = {true, ROTATION, 2, {{EASED, 10000.0f, {0.0f, 0.0f, SWAY}, {0.0f, 0.0f, -SWAY}},
                                               {EASED, 10000.0f, {0.0f, 0.0f, -SWAY}, {0.0f, 0.0f, SWAY}},
                                               {}}};
// A minute's drift from far behind to the origin, again and again.
constexpr Track DRIFT = {true, POSITION, 1, {{LINEAR, 60000.0f, {0.0f, 0.0f, -100000.0f}, {0.0f, 0.0f, 0.0f}}, {}, {}}};

constexpr Animation SHIP[1] = {{"default", 1, {ROCKING, {}, {}}}};
constexpr Animation SHIP_DRIFTING[1] = {{"default", 2, {ROCKING, DRIFT, {}}}};

constexpr Entry TABLE[2] = {{"bg2_01_01", 1, SHIP}, {"bg2_01_03", 1, SHIP_DRIFTING}};

}  // namespace

int32_t GetEntryCount() { return int32_t(sizeof(TABLE) / sizeof(TABLE[0])); }

const Entry* GetEntry(int32_t index) { return index >= 0 && index < GetEntryCount() ? &TABLE[index] : nullptr; }

const Entry* FindEntry(const char* objectName) {
    if (objectName == nullptr) return nullptr;
    for (const Entry& entry : TABLE)
        if (std::strcmp(entry.m_name, objectName) == 0) return &entry;
    return nullptr;
}

}  // namespace proganim

// The name hash is copied here because a destroyed actor could not be asked for it later.
TProgAnim::TProgAnim(const char* objectName, TActor* actor, const char* animationName)
    : m_actor(actor), m_actorName(actor != nullptr ? actor->GetNameHash() : 0) {
    m_entry = proganim::FindEntry(objectName);
    if (m_entry == nullptr || animationName == nullptr) return;
    for (int32_t a = 0; a < m_entry->m_animationCount; ++a) {
        if (std::strcmp(m_entry->m_animations[a].m_name, animationName) == 0) {
            m_animation = &m_entry->m_animations[a];
            break;
        }
    }
    // The stage object's model runs its motion update while it is animated.
    TAcrEntity* entity = m_animation != nullptr && actor != nullptr ? actor->GetEntity() : nullptr;
    if (entity != nullptr && entity->GetModel() != nullptr) entity->GetModel()->SetMotionUpdate(true);
}

int32_t TProgAnim::Init() {
    // Tests the entry, not the animation: a known object with an unknown animation name keeps the
    // task running while Step does nothing.
    if (m_entry != nullptr) return vor::TASK_RUNNING;
    if (GetParent() != nullptr) GetParent()->PostEvent(0);
    return vor::TASK_FINISHED;
}

int32_t TProgAnim::Update() {
    Step(vor::GetFrameTime());
    return vor::TASK_RUNNING;
}

void TProgAnim::Step(float dt) {
    if (m_animation == nullptr) return;
    // Once the actor is gone the pointer is dropped for good; the tracks keep counting time but
    // write nothing.
    if (!IsActorStillThere(m_actor, m_actorName)) m_actor = nullptr;
    for (int32_t t = 0; t < m_animation->m_trackCount && t < proganim::TRACK_MAX; ++t) {
        const proganim::Track& track = m_animation->m_tracks[t];
        if (m_stopped[t] || track.m_keyCount <= 0) continue;
        m_time[t] += dt * 1000.0f;
        // The excess of a finished key carries into the next; a key without
        // length is passed over, and a whole lap of them ends the search.
        int32_t guard = track.m_keyCount + 1;
        // With 10000 ms keys, a time of 10016 moves to the next key with 16 ms on it, while
        // exactly 10000 stays and shows the key's end.
        while (m_time[t] > track.m_keys[m_key[t]].m_duration && guard-- > 0) {
            m_time[t] -= track.m_keys[m_key[t]].m_duration > 0.0f ? track.m_keys[m_key[t]].m_duration : 0.0f;
            if (++m_key[t] < track.m_keyCount) continue;
            if (!track.m_loop) {
                m_stopped[t] = 1;
                // Steps back so that m_key stays a valid index into m_keys.
                m_key[t] = track.m_keyCount - 1;
                break;
            }
            m_key[t] = 0;
        }
        if (m_stopped[t]) continue;
        const proganim::Key& key = track.m_keys[m_key[t]];
        float f = key.m_duration > 0.0f ? m_time[t] / key.m_duration : 1.0f;
        // The quarter sine starts fast and slows down: half-way through, f is already about 0.707,
        // so the first ROCKING key stands near -0.0217 after 5000 ms.
        if (key.m_mode == proganim::EASED) f = std::sin(f * 3.14f * 0.5f);
        // A frame spanning more keys than the guard allows leaves more time than the key holds;
        // the clamp keeps the value between the key's ends.
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        float value[3];
        for (int k = 0; k < 3; ++k) value[k] = key.m_from[k] + (key.m_to[k] - key.m_from[k]) * f;
        if (m_actor == nullptr) continue;
        switch (track.m_kind) {
            case proganim::SCALE: m_actor->SetScale(value[0], value[1], value[2]); break;
            case proganim::ROTATION: m_actor->SetRotation(value[0], value[1], value[2]); break;
            case proganim::POSITION: m_actor->SetPosition(value[0], value[1], value[2]); break;
            default: break;
        }
    }
}
