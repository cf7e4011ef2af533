// One frame's attack hit pass: 50 attacks, each registered in the tables of
// the one hit group it targets, against 150 bodies in three groups (a capsule
// and a head sphere each), none in reach so that every registered pair is
// tested; beside a brute-force test of every attack shape against every body
// shape, the shapes built from the same rows and matrices each frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "AcnData.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "AttackHit.h"
#include "EntityKinds.h"
#include "TAcrPhysics.h"
#include "TActor.h"

namespace {

// Action data for attackers and bodies is written as text, compiled and handed to assets;
// HitBenchArena builds actors from those assets and enters the attacks once, outside the timed
// loops. One loop then runs UpdateAttackHits over the hit tables, the other builds shapes from the
// collision rows and tests them directly. The hit tables are state outside the arena, reset before
// it is built and after its actors are deleted, so two arenas must not be alive together. The hit
// pass has 50 x 50 = 2,500 attack-body pairs, the brute-force loop 50 x 300 = 15,000 shape tests.
constexpr int32_t kAttacks = 50;
constexpr int32_t kBodies = 150;
constexpr int32_t kGroups = 3;  // bodies in groups 1 to 3
constexpr float kFrame = 1.0f / 60.0f;

// The attacker's own group is 4, outside the targeted groups 1 to 3. The collision key 1 and the
// name "swing" are looked up again by BM_BruteForcePairs and HitBenchArena, so they must change
// together.
std::string AttackerText(int32_t target) {
    return "chunk Param\nrecord Param\nrow 0 40 170 4 9\nrecord Param2\n"
           "chunk Collision\nrecord attack 1\nrow 85 0 " + std::to_string(target) + "\n"
           "row 34 1 0 30 0.0 60.0 0.0 0 0 0.0 120.0 80.0 1\n"
           "chunk Action\nrecord swing\nrow 1 0 30 1 0 0 0 0 0 0 0 1 10.0 0 0 0 2\n";
}

std::string BodyText(int32_t group) {
    return "chunk Param\nrecord Param\nrow 0 40 170 " + std::to_string(group) + " 9\nrecord Param2\n"
           "chunk Collision\nrecord body 0\n"
           "row 34 1 0 40 0.0 20.0 0.0 0 0 0.0 140.0 0.0 0\n"
           "row 34 0 0 25 0.0 165.0 0.0 0 0 0.0 165.0 0.0 0\n";
}

struct BenchKind {
    explicit BenchKind(const std::string& text) : name("hit_bench_kind") {
        CAssetEntryParam param;
        param.m_name = &name;
        asset.reset(new CAcrAsset(param));
        std::vector<uint8_t> bytes;
        std::string error;
        CompileActionData(text, &bytes, &error);
        asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // Declared before the asset, so it is destroyed after it and the address given in m_name stays
    // valid for the asset's whole life.
    CHash name;
    std::unique_ptr<CAcrAsset> asset;
};

// The new actor goes into the caller's list, which owns it; the returned character is a part of
// that actor and must not be deleted on its own.
TAcrCoreChara* MakeChara(const BenchKind& kind, std::vector<TActor*>* actors, float x, float z) {
    static const CHash name("hit_bench_actor");
    CActorEntryParam param;
    param.m_asset = kind.asset.get();
    param.m_typeCode = 2;
    TActor* actor = new TActor;
    actor->Build(name, param);
    actors->push_back(actor);
    auto* chara = static_cast<TAcrCoreChara*>(actor->GetEntity());
    chara->GetPhysics()->SetPosition(x, 0.0f, z);
    // Shapes are placed by the world matrix, so it has to be refreshed after the position is set.
    chara->GetPhysics()->UpdateWorldMatrix();
    chara->RequestShow();
    chara->SetControlPhase(CONTROL_AI);
    return chara;
}

// The arena: bodies on a grid 300 apart, attackers in a row far from them.
struct HitBenchArena {
    HitBenchArena() {
        ResetHitTables();
        for (int32_t g = 0; g < kGroups; ++g) {
            attackerKinds.emplace_back(new BenchKind(AttackerText(g + 1)));
            bodyKinds.emplace_back(new BenchKind(BodyText(g + 1)));
        }
        // Fifteen bodies to a row: body 149 has column 14 and row 9 and stands at x 4200, z 2700.
        // The attackers' row at z -5000 is thus 5000 away from the nearest bodies.
        for (int32_t i = 0; i < kBodies; ++i)
            bodies.push_back(MakeChara(*bodyKinds[i % kGroups], &actors, float(i % 15) * 300.0f, float(i / 15) * 300.0f));
        for (int32_t i = 0; i < kAttacks; ++i) {
            const BenchKind& kind = *attackerKinds[i % kGroups];
            TAcrCoreChara* attacker = MakeChara(kind, &actors, float(i) * 300.0f, -5000.0f);
            CAcnManager* data = nullptr;
            kind.asset->GetActionData(&data);
            const uint8_t* record = data->FindRecordByName("swing");
            attacker->EntryAttack(record, nullptr, AcnFindRecordRow(record, 1, 0));
            attackers.push_back(attacker);
        }
    }
    ~HitBenchArena() {
        // Actors go first, while the assets they were built from still exist; the kinds are
        // members and are destroyed after this body ends.
        for (TActor* actor : actors) delete actor;
        ResetHitTables();
    }

    std::vector<std::unique_ptr<BenchKind>> attackerKinds, bodyKinds;
    std::vector<TActor*> actors;
    std::vector<TAcrCoreChara*> bodies, attackers;
};

// Despite the name, n picks the shape row, counted from 0: on a body, 0 gives the capsule and 1
// the head sphere.
const uint8_t* FirstShapeRow(const TAcrEntity* entity, int32_t key, int32_t n) {
    const uint8_t* record = FindCollisionRecord(entity, key);
    return AcnFindRecordRow(record, HIT_ROW_SHAPE, n);
}

void BM_HitPass(benchmark::State& state) {
    HitBenchArena arena;
    for (auto _ : state) UpdateAttackHits(kFrame);
    // Both benchmarks count bodies as items, not pairs, so their rates compare directly.
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_HitPass);

void BM_BruteForcePairs(benchmark::State& state) {
    HitBenchArena arena;
    // Allocated once, outside the timing; body i fills slots 2i and 2i + 1.
    std::vector<CHitShape> attacks(kAttacks), bodies(kBodies * 2);
    int64_t hits = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kAttacks; ++i)
            BuildHitShape(&attacks[i], arena.attackers[i], FirstShapeRow(arena.attackers[i], 1, 0), 1.0f);
        for (int32_t i = 0; i < kBodies; ++i) {
            BuildHitShape(&bodies[i * 2], arena.bodies[i], FirstShapeRow(arena.bodies[i], 0, 0), 1.0f);
            BuildHitShape(&bodies[i * 2 + 1], arena.bodies[i], FirstShapeRow(arena.bodies[i], 0, 1), 1.0f);
        }
        float normal[3], contact[3];
        for (const CHitShape& a : attacks)
            for (const CHitShape& b : bodies) hits += TestShapes(a, b, normal, contact) ? 1 : 0;
        // Keeps the otherwise unused sum alive, so that the shape tests cannot be optimized away.
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_BruteForcePairs);

}  // namespace

BENCHMARK_MAIN();
