// Triggers, trigger types, quarries, receivers and callback records: type
// lookups that ignore case beside isTriggerType that respects it, the
// creation warning printed once, names too long for their buffer refused
// from clusters and scripts, the module's shut-down, and triggers with their
// receivers and quarries written by the gameplay writer in both byte orders.
#include <gtest/gtest.h>

#include <string>

#include "Gameplay/ZodivGameplayUtility.h"
#include "Gameplay/ZodivTrigger.h"
#include "GameplayTestSupport.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivGameplayWriter.h"

namespace gameplaytest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PGameplay;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// The text stops at the opening quote, so each check appends the name and the closing "'.\n". For
// DoorZone the whole expected line ends with 'DoorZone'. and a newline.
const std::string kWarning =
    "PNamedSemanticDynamic::FindOrCreateDynamic : Performance warning - allocating freelist on demand for '";

// The order is the one getAllObjects gives, latest type first, and the tests compare whole
// vectors, so both a stray type and a changed order show up.
std::vector<std::string> TypeNames() {
    PArray<void*> all;
    EXPECT_EQ(GetTriggerTypeDescriptor()->getAllObjects(all), PE_NOERR);
    std::vector<std::string> names;
    for (void* type : all) names.push_back(static_cast<PTriggerType*>(type)->getName());
    return names;
}

// Each test starts and ends with the program's types only.
class TriggerTypes : public GameplayTest {
protected:
    // The types outlive a single test. One left behind would be found instead of made, so its
    // warning would be missing and TypeNames would list too much.
    void SetUp() override {
        GameplayTest::SetUp();
        PTriggerType::DeleteDynamicTypes();
    }
    void TearDown() override {
        PTriggerType::DeleteDynamicTypes();
        GameplayTest::TearDown();
    }
};

TEST_F(TriggerTypes, LookupsIgnoreCaseWhileIsTriggerTypeRespectsIt) {
    EXPECT_EQ(TypeNames(), std::vector<std::string>{"UnsetTrigger"});
    EXPECT_EQ(PTriggerType::FindOrCreateDynamic("unsettrigger"), &GetUnsetTriggerType());
    EXPECT_EQ(PTriggerType::FindOrCreateDynamic("UNSETTRIGGER"), &GetUnsetTriggerType());
    EXPECT_EQ(PTriggerType::FindOrCreateDynamic(nullptr), nullptr);
    // An empty output shows that neither the two other spellings nor the null name reached the
    // step that makes a type and announces it.
    EXPECT_EQ(m_output.take(), "");

    PTrigger trigger;
    struct Case {
        const char* name;
        bool is;
    };
    // The match must cover the whole name: the row with a trailing space fails although its first
    // twelve characters agree, and null is answered with false.
    const Case cases[] = {{"UnsetTrigger", true}, {"unsettrigger", false}, {"UnsetTrigger ", false},
                          {"", false},            {nullptr, false}};
    for (const Case& c : cases) EXPECT_EQ(trigger.isTriggerType(c.name), c.is) << (c.name ? c.name : "null");
    // With no type there is no name to compare, so isTriggerType has to test the pointer first and
    // answer false.
    trigger.m_type = nullptr;  // scripts may write it so
    EXPECT_FALSE(trigger.isTriggerType("UnsetTrigger"));
}

// Follows a type through its life: made on demand, found again under other spellings, deleted by
// the module and made anew.
TEST_F(TriggerTypes, ANewNameWarnsOnceAndTheModulesShutDownLeavesOnlyUnsetTrigger) {
    PTriggerType* door = PTriggerType::FindOrCreateDynamic("DoorZone");
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->m_isDynamic);
    // Taking the output also empties it, so the later check for an empty string covers just the
    // lookups between the two.
    EXPECT_EQ(m_output.take(), kWarning + "DoorZone'.\n");
    EXPECT_EQ(PTriggerType::FindOrCreateDynamic("doorzone"), door);
    EXPECT_EQ(PTriggerType::FindOrCreateDynamic("DOORZONE"), door);
    EXPECT_EQ(GetTriggerTypeDescriptor()->findObject("DoorZone"), door);
    EXPECT_EQ(m_output.take(), "");
    ASSERT_NE(PTriggerType::FindOrCreateDynamic("Water"), nullptr);
    // Latest first: Water was made after DoorZone, and UnsetTrigger was there before both.
    EXPECT_EQ(TypeNames(), (std::vector<std::string>{"Water", "DoorZone", "UnsetTrigger"}));
    EXPECT_FALSE(GetUnsetTriggerType().m_isDynamic);

    // Registering by hand: the names compare exactly here.
    PTriggerType twin("DoorZone");
    // The twin lives on the stack, so a registration that succeeded would leave the list pointing
    // at a dead object after the test.
    EXPECT_EQ(PTriggerType::RegisterObject(&twin), PE_DUPLICATE);
    PTriggerType unnamed(nullptr);
    EXPECT_EQ(PTriggerType::RegisterObject(&unnamed), PE_INSUFFICIENT_DATA);
    // Drops whatever the two refusals printed, so that the last check of this test sees the new
    // warning alone.
    m_output.take();

    // Terminating the module is enough to delete the types made on demand, without an initialize
    // before it. UnsetTrigger is no dynamic type and stays.
    PUtilityGameplay module;
    EXPECT_EQ(module.terminate(), PE_NOERR);
    EXPECT_EQ(TypeNames(), std::vector<std::string>{"UnsetTrigger"});
    EXPECT_EQ(PTriggerType::FindObject("DoorZone"), nullptr);
    // Created again after the shut-down, and announced again.
    ASSERT_NE(PTriggerType::FindOrCreateDynamic("doorZone"), nullptr);
    // The new type takes the spelling of this call, doorZone. Had the old DoorZone survived, the
    // lookup would have found it and printed nothing.
    EXPECT_EQ(m_output.take(), kWarning + "doorZone'.\n");
}

// Tests both sides of the limit: 63 characters and a terminator fill 64 bytes, while 64 characters
// would need 65.
TEST_F(TriggerTypes, NamesTooLongForTheirBufferAreRefused) {
    const std::string longest(63, 'a'), tooLong(64, 'b');
    PTriggerType* fits = PTriggerType::FindOrCreateDynamic(longest.c_str());
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->getName(), longest);
    EXPECT_EQ(m_output.take(), kWarning + longest + "'.\n");
    // Refused before anything is announced.
    EXPECT_EQ(PTriggerType::FindOrCreateDynamic(tooLong.c_str()), nullptr);
    EXPECT_EQ(PTriggerType::FindOrCreateDynamic((tooLong + tooLong).c_str()), nullptr);
    EXPECT_EQ(m_output.take(), "");
    // Pointing the variable at itself makes it non-null, so the null check below proves that a
    // failed fixup clears the target and doesn't just leave it alone.
    void* found = &found;
    // The size counts the terminator: 64 characters and one zero byte make 65.
    EXPECT_EQ(GetTriggerTypeDescriptor()->resolveUserFixup(&found, tooLong.c_str(), 65, nullptr), PE_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(TypeNames(), (std::vector<std::string>{longest, "UnsetTrigger"}));

    // From a script: the member keeps its type.
    PTrigger trigger;
    setGlobal("t", &trigger);
    // The refused name is quoted in full in the script error, and the assignment fails before the
    // member changes, so the trigger still has UnsetTrigger.
    EXPECT_NE(eval("t.m_type = string.rep('b', 64)").find("PTriggerType '" + tooLong + "' not found (19)"),
              std::string::npos);
    EXPECT_EQ(trigger.m_type, &GetUnsetTriggerType());
    EXPECT_EQ(eval("t.m_type = string.rep('A', 63); return t.m_type"), longest);  // found ignoring case
    // 63 capital letters find the type made above from small ones. The script reads back the
    // type's own spelling, and no second type appears.
    EXPECT_EQ(trigger.m_type, fits);
    // A short unknown name makes the type on demand, just as the C++ lookup does, so Lava needs no
    // earlier registration.
    EXPECT_EQ(eval("t.m_type = 'Lava'; return t:isTriggerType('Lava')"), "true");
    // Nil is a legal value and clears the pointer. The tostring calls are needed because Lua
    // raises an error when nil is concatenated.
    EXPECT_EQ(eval("t.m_type = nil; return tostring(t.m_type) .. ' ' .. tostring(t:isTriggerType('Lava'))"),
              "nil false");
    // A number is not turned into a type named 5; it is refused like a name that can't be found.
    EXPECT_NE(eval("t.m_type = 5").find("not found (19)"), std::string::npos);
}

using Trigger = GameplayTest;

TEST_F(Trigger, DefaultsAndTheCallbackRecordsDefaultInstance) {
    PTrigger trigger;
    EXPECT_TRUE(trigger.getEnabled());
    EXPECT_EQ(trigger.m_type, &GetUnsetTriggerType());
    EXPECT_EQ(trigger.m_triggerReceivers.getCount(), 0u);
    EXPECT_EQ(trigger.getLocalToWorldMatrix(), nullptr);
    // These two ones fit an identity matrix; a matrix filled with zeros would fail the check on
    // column 0.
    EXPECT_EQ(trigger.m_previousLocalToWorldMatrix.getMatrix4().getCol3().getW(), 1.0f);
    EXPECT_EQ(trigger.m_previousLocalToWorldMatrix.getMatrix4().getCol0().getX(), 1.0f);

    PQuarryComponent quarry;
    EXPECT_EQ(quarry.getComponentType(), GetTypeDescriptor<PQuarryComponent>());
    EXPECT_EQ(quarry.m_size.getX(), 0.0f);
    PTriggerReceiverComponent receiver;
    EXPECT_EQ(receiver.getComponentType(), GetTypeDescriptor<PTriggerReceiverComponent>());
    // A new receiver has no function name at all, which is null and not an empty string, while its
    // handler reference already carries the class PBase.
    EXPECT_EQ(receiver.m_entryHandler.m_entryPoint.text(), nullptr);
    EXPECT_EQ(receiver.m_exitHandler.m_handler.m_classDescriptor, GetTypeDescriptor<PBase>());

    PClassDescriptor* record = GetTypeDescriptor<PTriggerReceiverTypeCallbackData>();
    // The flag says that the record can't be default constructed in the usual way, yet
    // constructInPlace must still build a usable instance from the descriptor.
    EXPECT_NE(record->getFlags() & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR, 0u);
    // Raw bytes hold the record, aligned to 16 because it is built in them directly.
    alignas(16) uint8_t storage[sizeof(PTriggerReceiverTypeCallbackData)];
    ASSERT_TRUE(record->constructInPlace(storage));
    auto* data = reinterpret_cast<PTriggerReceiverTypeCallbackData*>(storage);
    EXPECT_EQ(data->m_triggerReceiverComponent.m_classDescriptor, GetTypeDescriptor<PTriggerReceiverComponent>());
    // The pointers of the default instance lead to real objects and not to null, so the trigger
    // can be asked for its type at once.
    ASSERT_NE(data->m_trigger, nullptr);
    EXPECT_TRUE(data->m_trigger->isTriggerType("UnsetTrigger"));
    ASSERT_NE(data->m_quarryComponent, nullptr);
    EXPECT_EQ(data->m_entryCount, 0u);
    // The record was built in place in a byte array, which runs no destructor of its own, so it
    // has to be called by hand.
    data->~PTriggerReceiverTypeCallbackData();
}

TEST_F(Trigger, ScriptsSwitchAndAskTriggers) {
    PTrigger trigger;
    PWorldMatrix matrix;
    setGlobal("t", &trigger);
    EXPECT_EQ(eval("return t:getEnabled()"), "true");
    EXPECT_EQ(eval("t:setEnabled(false); return t:getEnabled()"), "false");
    EXPECT_FALSE(trigger.m_enabled);
    EXPECT_EQ(eval("return t:getLocalToWorldMatrix()"), "nil");
    // The trigger holds just a pointer to the matrix, so the same script call turns from nil to an
    // object without any other step.
    trigger.m_localToWorldMatrix = &matrix;
    EXPECT_EQ(eval("return t:getLocalToWorldMatrix() ~= nil"), "true");
    // The two answers are joined without a space, hence truefalse. Nil from a script behaves like
    // a null name in C++.
    EXPECT_EQ(eval("return tostring(t:isTriggerType('UnsetTrigger')) .. tostring(t:isTriggerType(nil))"), "truefalse");
    EXPECT_EQ(eval("return t.m_type"), "UnsetTrigger");
}

using TriggerCluster = GameplayClusterTest;

TEST_P(TriggerCluster, TriggersQuarriesAndReceiversLoadAndAnswerScripts) {
    // This fixture is not TriggerTypes, so the test clears the types itself. A doorZone left over
    // would be found and the expected warning never printed.
    PTriggerType::DeleteDynamicTypes();
    zodivtools::PGameplaySceneSource scene;
    scene.m_scripts = {{"scripts/doors.lua", "function onEnter(d) end\nfunction onExit(d) end\n"}};
    zodivtools::PComponentSource quarry;
    quarry.m_min = Vector3(-1, 0, -1);
    quarry.m_size = Vector3(2, 3, 2);
    zodivtools::PComponentSource receiver;
    receiver.m_kind = zodivtools::PComponentSource::Kind::TriggerReceiver;
    // An index into m_scripts: 0 is scripts/doors.lua, which the loaded receiver must name as its
    // source.
    receiver.m_script = 0;
    receiver.m_entryHandler = "onEnter";
    receiver.m_exitHandler = "onExit";
    // Entity 0 has a quarry, entity 1 a receiver and then a quarry, entity 2 a receiver. That
    // makes two of each, and quarry 1 and receiver 0 share entity 1.
    scene.m_entities = {{Matrix4::translation(Vector3(5, 0, 0)), {quarry}},
                        {Matrix4::identity(), {receiver, quarry}},
                        {Matrix4::identity(), {receiver}}};
    const std::string tooLong(64, 'z');
    // Each pair at the end names an entity and a component within it: {1, 0} is the receiver of
    // entity 1, {2, 0} that of entity 2. The second row repeats the first name in capitals to
    // share its type, and the third has 64 characters, one too many.
    scene.m_triggers = {{"doorZone", Matrix4::translation(Vector3(0, 0, 9)), true, {{1, 0}}},
                        {"DOORZONE", Matrix4::identity(), false, {{1, 0}, {2, 0}}},
                        {tooLong, Matrix4::identity(), true, {}},
                        {"UnsetTrigger", Matrix4::identity(), true, {}}};
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteGameplayCluster(scene, file, GetParam()), PE_NOERR);
    m_output.take();
    std::unique_ptr<PCluster> cluster;
    // The load succeeds as a whole although one type name can't be resolved; the failure shows in
    // the output and in that trigger alone.
    ASSERT_EQ(LoadCluster(file, cluster), PE_NOERR);
    // One warning for the one type made; the name too long is refused.
    const std::string printed = m_output.take();
    EXPECT_NE(printed.find(kWarning + "doorZone'.\n"), std::string::npos);
    EXPECT_EQ(printed.find(kWarning + "DOORZONE"), std::string::npos);
    EXPECT_NE(printed.find("Resolving fixup for 'PTriggerType' returned NULL pointer"), std::string::npos);

    uint32_t count = 0;
    PTrigger* triggers = FirstOf<PTrigger>(*cluster, &count);
    ASSERT_NE(triggers, nullptr);
    ASSERT_EQ(count, 4u);
    PTriggerType* door = PTriggerType::FindObject("doorZone");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(triggers[0].m_type, door);
    EXPECT_EQ(triggers[1].m_type, door);
    // A refused name leaves null and does not fall back to UnsetTrigger, so code that reads m_type
    // of a loaded trigger must expect null.
    EXPECT_EQ(triggers[2].m_type, nullptr);
    EXPECT_EQ(triggers[3].m_type, &GetUnsetTriggerType());
    EXPECT_TRUE(triggers[0].getEnabled());
    EXPECT_FALSE(triggers[1].getEnabled());
    ASSERT_NE(triggers[0].getLocalToWorldMatrix(), nullptr);
    // The 9 comes from the translation given to the first trigger and reads correctly only if the
    // floats were stored in the file's byte order.
    EXPECT_EQ(triggers[0].getLocalToWorldMatrix()->getMatrix4().getCol3().getZ(), 9.0f);

    uint32_t receiverCount = 0, quarryCount = 0;
    PTriggerReceiverComponent* receivers = FirstOf<PTriggerReceiverComponent>(*cluster, &receiverCount);
    PQuarryComponent* quarries = FirstOf<PQuarryComponent>(*cluster, &quarryCount);
    ASSERT_TRUE(receivers && quarries);
    ASSERT_EQ(receiverCount, 2u);
    ASSERT_EQ(quarryCount, 2u);
    // One receiver lives in place of the storage; two in storage of the file.
    ASSERT_EQ(triggers[0].m_triggerReceivers.getCount(), 1u);
    EXPECT_EQ(triggers[0].m_triggerReceivers[0], &receivers[0]);
    ASSERT_EQ(triggers[1].m_triggerReceivers.getCount(), 2u);
    // Loaded receivers follow the order of their entities, so {2, 0} becomes receivers[1]. The
    // pointers lead to the component objects themselves, not to copies.
    EXPECT_EQ(triggers[1].m_triggerReceivers[1], &receivers[1]);
    EXPECT_EQ(receivers[0].getComponentType(), GetTypeDescriptor<PTriggerReceiverComponent>());
    EXPECT_STREQ(receivers[0].m_entryHandler.m_entryPoint.text(), "onEnter");
    EXPECT_STREQ(receivers[0].m_exitHandler.m_entryPoint.text(), "onExit");
    EXPECT_EQ(receivers[0].m_entryHandler.m_handler.m_classDescriptor, GetTypeDescriptor<PBase>());
    ASSERT_NE(receivers[0].m_script, nullptr);
    EXPECT_STREQ(receivers[0].m_script->m_sourceName.text(), "scripts/doors.lua");
    EXPECT_EQ(quarries[1].getComponentType(), GetTypeDescriptor<PQuarryComponent>());
    EXPECT_EQ(quarries[1].m_size.getY(), 3.0f);
    EXPECT_EQ(quarries[0].m_min.getX(), -1.0f);
    // The entity of the second world matrix carries a receiver and a quarry.
    PEntity* entities = FirstOf<PEntity>(*cluster);
    ASSERT_NE(entities, nullptr);
    // The component is reached through its bases step by step so that the address compared is that
    // of its PBase part.
    EXPECT_EQ(entities[1].getComponent(GetTypeDescriptor<PQuarryComponent>()).m_object,
              static_cast<PBase*>(static_cast<PComponent*>(&quarries[1])));
    EXPECT_EQ(receivers[0].getEntity(), &entities[1]);

    setGlobal("t", &triggers[1]);
    setGlobal("q", &quarries[0]);
    // The file spelled this trigger's type DOORZONE, but it shares the type made for the first
    // trigger. The exact comparison therefore accepts doorZone alone.
    EXPECT_EQ(eval("return t:isTriggerType('doorZone') and not t:isTriggerType('DOORZONE')"), "true");
    // The receivers reach scripts as a table of the objects themselves.
    EXPECT_EQ(eval("local r = t.m_triggerReceivers; return #r .. ' ' .. r[1].m_entryHandler.m_entryPoint:c_str() .. "
                   "' ' .. r[2].m_exitHandler.m_entryPoint:c_str()"),
              "2 onEnter onExit");
    setGlobal("one", &triggers[0]);
    // Both triggers list the first receiver, and scripts must see the two as equal although they
    // come from different tables.
    EXPECT_EQ(eval("return #one.m_triggerReceivers .. tostring(one.m_triggerReceivers[1] == t.m_triggerReceivers[1])"),
              "1true");
    // A table written back cannot fill pointer slots: the receivers stay.
    EXPECT_EQ(eval("t.m_triggerReceivers = {q, q}; return #t.m_triggerReceivers"), "2");
    EXPECT_EQ(triggers[1].m_triggerReceivers[0], &receivers[0]);
    // Unlike the table above, which leaves the receivers alone without an error, writing this
    // member raises one.
    EXPECT_NE(eval("t.m_triggerReceivers[1].m_script = nil").find("is read only"), std::string::npos);
    EXPECT_EQ(eval("q.m_size = Vector(4, 5, 6); return q.m_size.y"), "5");
    EXPECT_EQ(eval("return Zodiv.GetTypeOf(t.m_triggerReceivers[1]) == Zodiv.PTriggerReceiverComponent"), "true");
    // From here on the loaded triggers' m_type no longer leads to a live type, so checks on it
    // belong above this line.
    PTriggerType::DeleteDynamicTypes();
}

// Bool supplies false and true, so the whole cluster test runs once for each byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, TriggerCluster, ::testing::Bool());

}  // namespace
}  // namespace gameplaytest
