// What scripts reach of particles: a state block's objects, each as one of
// its own class, an index past the entries refused; an emitter instance's
// world matrix, by which its entity is found; budget links read but never
// written.
#include <memory>
#include <string>

#include "ParticleTestSupport.h"
#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleSimulation.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ScriptTestSupport.h"

namespace particletest {

using namespace Zodiv;
using namespace Zodiv::PParticle;

class ParticleScripts : public EngineTest, protected testsupport::ScriptContext {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(RegisterParticleSimulationTypes(), PE_NOERR);
        ASSERT_NE(openScriptContext(), nullptr);
    }
    void TearDown() override {
        closeScriptContext();
        UnregisterParticleSimulationTypes();
        EngineTest::TearDown();
    }
    // The object the Lua global holds, or null.
    const PScripting::PScriptObject* global(const char* name) {
        lua_getglobal(m_state, name);
        const PScripting::PScriptObject* object = PScripting::CheckZodivObject(m_state, -1);
        lua_settop(m_state, 0);
        return object;
    }
};

TEST_F(ParticleScripts, StateObjectsAnswerEachObjectAsItsOwnClassAndRefuseIndicesPastThem) {
    PArray<PClassDescriptor*, 8> classes;
    ASSERT_EQ(classes.resize(2), PE_NOERR);
    classes[0] = GetTypeDescriptor<PEmitAtRateState>();
    classes[1] = GetTypeDescriptor<PCameraFacingQuadsState>();
    std::unique_ptr<PStateObjects, void (*)(PStateObjects*)> owned(PStateObjects::Create(nullptr, classes),
                                                                   &PStateObjects::Free);
    PStateObjects* block = owned.get();
    ASSERT_NE(block, nullptr);
    static_cast<PEmitAtRateState*>(block->getObjectAsBase(0))->m_lifetime = 2.5f;
    static_cast<PCameraFacingQuadsState*>(block->getObjectAsBase(1))->m_scale = 4.0f;
    setGlobal("block", block);
    const struct {
        const char* chunk;
        const char* answer;
    } rows[] = {
        {"return block:getObjectAsBase(0).m_lifetime", "2.5"},
        {"return block:getObjectAsBase(1).m_scale", "4"},
        {"return block:getObjectAsBase(2)", "nil"},
        {"return block:getObjectAsBase(-1)", "nil"},
        {"return block:getObjectType(2)", "nil"},
        {"return block:getObjectType(1) ~= nil", "true"},
    };
    for (const auto& row : rows) EXPECT_EQ(eval(row.chunk), row.answer) << row.chunk;
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        lua_pushinteger(m_state, lua_Integer(i));
        lua_setglobal(m_state, "i");
        ASSERT_EQ(eval("object = block:getObjectAsBase(i); class = block:getObjectType(i); return 0"), "0");
        const PScripting::PScriptObject* object = global("object");
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->m_object, block->getObjectAsBase(i));
        EXPECT_EQ(object->m_classDescriptor, classes[i]);
        const PScripting::PScriptObject* type = global("class");
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->m_object, static_cast<PBase*>(classes[i]));
    }
}

// The reflection takes a script's emitter value through copyFrom: the
// definition copied, the state blocks shared and left to the source.
TEST_F(ParticleScripts, AScriptValueOfAnEmitterIsItsCopy) {
    PEmitter& source = *m_emitter;
    source.m_particleSystemSize = 64;
    source.m_emissionRate = 30;
    source.m_vertsOutPerIn = 6;
    ASSERT_EQ(source.m_updates.resize(2), PE_NOERR);
    PArray<PClassDescriptor*, 8> classes;
    ASSERT_EQ(classes.resize(1), PE_NOERR);
    classes[0] = GetTypeDescriptor<PMoveAndAgeState>();
    std::unique_ptr<PStateObjects, void (*)(PStateObjects*)> state(PStateObjects::Create(nullptr, classes),
                                                                   &PStateObjects::Free);
    ASSERT_NE(state, nullptr);
    source.m_updateState = state.get();
    source.m_ownsUpdateState = 1;
    setGlobal("emitter", &source);

    PEmitter copy;
    PClassDescriptor* descriptor = GetTypeDescriptor<PEmitter>();
    lua_getglobal(m_state, "emitter");
    descriptor->getValueFromScriptContext(m_state, reinterpret_cast<uint8_t*>(&copy) + descriptor->m_offsetToBase);
    lua_settop(m_state, 0);
    EXPECT_EQ(copy.m_particleSystemSize, 64u);
    EXPECT_EQ(copy.m_emissionRate, 30u);
    EXPECT_EQ(copy.m_vertsOutPerIn, 6u);
    EXPECT_EQ(copy.m_mesh, source.m_mesh);
    ASSERT_EQ(copy.m_updates.getCount(), 2u);
    EXPECT_NE(copy.m_updates.getData(), source.m_updates.getData());
    EXPECT_EQ(copy.m_updateState, state.get());
    EXPECT_EQ(copy.m_ownsUpdateState, 0);
    source.m_updateState = nullptr;
    source.m_ownsUpdateState = 0;
}

TEST_F(ParticleScripts, AnEmitterInstanceAnswersItsMatrixAndSoItsEntity) {
    PWorldMatrix matrix;
    PEntity entity;
    entity.setWorldMatrix(&matrix);
    auto instance = std::make_unique<PEmitterInstance>(m_emitter.get());
    instance->m_meshInstance.m_localToWorldMatrix = &matrix;
    PTypedObject typed;
    typed.m_object = static_cast<PBase*>(instance.get());
    typed.m_classDescriptor = GetTypeDescriptor<PEmitterInstance>();
    EXPECT_EQ(PEntity::LocalToWorldMatrixOf(typed), &matrix);
    EXPECT_EQ(PEntity::FindEntityForObject(typed), &entity);
    setGlobal("instance", instance.get());
    ASSERT_EQ(eval("found = Zodiv.PEntity.FindEntityForWorldMatrix(instance:getLocalToWorldMatrix()); return 0"), "0");
    const PScripting::PScriptObject* found = global("found");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_object, static_cast<PBase*>(&entity));
    entity.setWorldMatrix(nullptr);
}

// An instance and its portion name each other, and only the block's own
// operations set those links: a script that wrote them would leave a block
// writing into an instance that has left it.
TEST_F(ParticleScripts, ScriptsReadTheBudgetLinksButCannotWriteThem) {
    PParticleBudgetBlock block, other;
    PEmitterInstance instance(m_emitter.get()), stranger(m_emitter.get());
    ASSERT_EQ(block.addEmitterInstance(&instance), PE_NOERR);
    ASSERT_EQ(other.addEmitterInstance(&stranger), PE_NOERR);
    setGlobal("block", &block);
    setGlobal("other", &other);
    setGlobal("instance", &instance);
    setGlobal("stranger", &stranger);
    for (const char* write : {"instance.m_budgetBlock = nil", "instance.m_budgetBlock = other",
                              "block.m_emitterInstancePortions[1].m_emitterInstance = nil",
                              "block.m_emitterInstancePortions[1].m_emitterInstance = stranger",
                              "block.m_emitterInstancePortions = other.m_emitterInstancePortions"}) {
        const std::string answer = eval((std::string(write) + "; return 'written'").c_str());
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << write << ": " << answer;
        EXPECT_NE(answer.find("is read only"), std::string::npos) << answer;
        ASSERT_EQ(instance.m_budgetBlock, &block) << write;
        ASSERT_EQ(block.m_emitterInstancePortions.getCount(), 1u) << write;
        ASSERT_EQ(block.m_emitterInstancePortions[0].m_emitterInstance, &instance) << write;
    }
    EXPECT_EQ(eval("return instance.m_budgetBlock == block and\n"
                   "       block.m_emitterInstancePortions[1].m_emitterInstance == instance"),
              "true");
    // Where the portion lies in the pool and how full it is are the pool's: a
    // script's numbers there would have the pool write past its records.
    for (const char* member : {"m_portionStart", "m_portionSize", "m_portionPopulation"}) {
        const std::string chunk =
            std::string("local portion = block.m_emitterInstancePortions[1]\nportion.") + member + " = 9";
        EXPECT_NE(eval(chunk.c_str()).find("is read only"), std::string::npos) << member;
    }
    EXPECT_EQ(block.m_emitterInstancePortions[0].m_portionPopulation, 0u);
}

// The vertices per particle measure a draw's write areas: a script reads the
// count but cannot write one that lets more particles into them.
TEST_F(ParticleScripts, ScriptsReadTheVertexCountOfAnEmitterButCannotWriteIt) {
    m_emitter->m_vertsOutPerIn = 6;
    setGlobal("emitter", m_emitter.get());
    EXPECT_EQ(eval("return emitter.m_vertsOutPerIn"), "6");
    EXPECT_NE(eval("emitter.m_vertsOutPerIn = 1; return 'written'").find("is read only"), std::string::npos);
    EXPECT_EQ(m_emitter->m_vertsOutPerIn, 6u);
}

}  // namespace particletest
