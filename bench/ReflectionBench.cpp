// Member lookup by name through a class hierarchy, and member-wise copy.
#include <cstring>

#include <benchmark/benchmark.h>

#include "ZodivNamespace.h"
#include "ZodivReflect.h"

namespace reflectionbench {

using namespace Zodiv;

// Times the reflection system on a small parent and child class: three name lookups and a
// member-wise copy, with a plain byte copy to compare. The descriptors have to be filled before
// they are searched, so the four cases that use them call Start first, and its flag turns repeat
// calls into no-ops. The byte copy needs no descriptor and skips it.
struct PBenchParent : PBase {
    ZODIV_CLASS(PBenchParent);
    int32_t m_health = 100;
    int32_t m_armour = 5;
    float m_speed = 1.5f;
    float m_weight = 60.0f;
};

class PBenchChild : public PBenchParent {
    ZODIV_CLASS(PBenchChild);

public:
    virtual ~PBenchChild() = default;
    float m_position[3] = {0, 0, 0};
    float m_velocity[3] = {0, 0, 0};
    PBenchParent* m_target = nullptr;
    uint32_t m_state = 0;
    uint16_t m_team = 1;
    uint8_t m_level = 3;
    bool m_alive = true;
};

ZODIV_CONCRETE_CLASS(PBenchParent, PBase) {
    ZODIV_MEMBER(m_health);
    ZODIV_MEMBER(m_armour);
    ZODIV_MEMBER(m_speed);
    ZODIV_MEMBER(m_weight);
}

ZODIV_CONCRETE_CLASS(PBenchChild, PBenchParent) {
    ZODIV_MEMBER(m_position);
    ZODIV_MEMBER(m_velocity);
    ZODIV_MEMBER(m_target);
    ZODIV_MEMBER(m_state);
    ZODIV_MEMBER(m_team);
    ZODIV_MEMBER(m_level);
    ZODIV_MEMBER(m_alive);
}

void Start() {
    static bool s_started = false;
    if (s_started) return;
    s_started = true;
    // Both classes register their members before the global namespace is initialised.
    GetTypeDescriptor<PBenchParent>()->registerMembers();
    GetTypeDescriptor<PBenchChild>()->registerMembers();
    PNamespace::GetGlobalNamespace()->initialise();
}

// The last member of the class itself, and one found only in the parent.
void FindMemberOwn(benchmark::State& state) {
    Start();
    PClassDescriptor* c = GetTypeDescriptor<PBenchChild>();
    // DoNotOptimize keeps the compiler from dropping a lookup whose result is not used.
    for (auto _ : state) benchmark::DoNotOptimize(c->findDataMember("m_alive"));
}
BENCHMARK(FindMemberOwn);

void FindMemberInParent(benchmark::State& state) {
    Start();
    PClassDescriptor* c = GetTypeDescriptor<PBenchChild>();
    for (auto _ : state) benchmark::DoNotOptimize(c->findDataMember("m_weight"));
}
BENCHMARK(FindMemberInParent);

void FindMemberMissing(benchmark::State& state) {
    Start();
    PClassDescriptor* c = GetTypeDescriptor<PBenchChild>();
    // Neither class registers this name, so no entry of theirs can end the search early.
    for (auto _ : state) benchmark::DoNotOptimize(c->findDataMember("m_nothing"));
}
BENCHMARK(FindMemberMissing);

void CopyMembers(benchmark::State& state) {
    Start();
    PClassDescriptor* c = GetTypeDescriptor<PBenchChild>();
    PBenchChild source, destination;
    // Differs from the default of 100, so source and destination do not start out equal.
    source.m_health = 42;
    for (auto _ : state) {
        c->copyMembers(static_cast<PBase*>(&destination), static_cast<PBase*>(&source));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyMembers);

// For comparison: one plain copy of the whole object.
void CopyWholeObject(benchmark::State& state) {
    PBenchChild source, destination;
    for (auto _ : state) {
        // The byte copy also takes in the virtual table pointer and any padding, which have no
        // entries in the member lists.
        std::memcpy(static_cast<void*>(&destination), &source, sizeof(PBenchChild));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyWholeObject);

}  // namespace reflectionbench

BENCHMARK_MAIN();
