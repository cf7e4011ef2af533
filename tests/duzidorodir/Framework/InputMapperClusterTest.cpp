// An input map written by the tools' cluster writer loads back, in both byte
// orders: actions found by name, sources with their semantics and channels,
// action values through the mapper, and the cluster alone frees what it loaded.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkInputMapper.h"
#include "Inputs/ZodivInputsMap.h"
#include "Inputs/ZodivInputsSource.h"
#include "Inputs/ZodivInputsUtility.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "TestSupport.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PFramework;
using namespace Zodiv::PInputs;
using zodivtools::PClusterWriter;

// Again after a test of this process ran and ended the engine.
void StartUp() {
    // Lets SetUp call this before each test: a running engine is left alone, and one that an
    // earlier test ended is started again on the same static objects.
    if (PSerialization::PUtilitySerialization::IsInitialized()) return;
    RegisterBasicTypes();
    static PSerialization::PUtilitySerialization s_serialization;
    s_serialization.initialize();
    PType::registerType(GetTypeDescriptor<PBase>());
    GetTypeDescriptor<PBase>()->completeRegistration();
    static PUtilityInputs s_inputs;
    s_inputs.initialize();
    // Covers the cluster format's header types and the classes that WriteMap puts in the file. A
    // class added to WriteMap has to be added here as well.
    for (PClassDescriptor* c :
         {GetTypeDescriptor<PSerialization::PBinary::PClusterHeaderBase>(),
          GetTypeDescriptor<PSerialization::PBinary::PClusterHeaderD3D11>(),
          GetTypeDescriptor<PSerialization::PBinary::PClusterHeader>(),
          GetTypeDescriptor<PSerialization::PBinary::PInternal::PInstanceListHeader>(),
          GetTypeDescriptor<PInputMap>(), GetTypeDescriptor<PInputAction>(), GetTypeDescriptor<PInputSourceKey>(),
          GetTypeDescriptor<PInputSourceMouseButton>()})
        c->ensureImagesBuilt();
}

// Walks the instance lists in their order and compares descriptors by identity, so a list of a
// derived class does not match. Returns null when no list fits; the object stays the cluster's.
template <class T>
T* FirstOf(PCluster& cluster) {
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l))
        if (l->m_classDescriptor == GetTypeDescriptor<T>()) return static_cast<T*>(l->m_firstObject);
    return nullptr;
}

PInputKeySemantic* Key(const char* name) { return PInputKeySemantic::FindObject(name); }

// One map: "Jump" (space), "Move" (D positive, A negative; left mouse button),
// and a second "Jump" without sources.
std::vector<uint8_t> WriteMap(bool otherByteOrder) {
    // These locals only supply plain member values. Names, arrays and links between the objects
    // are described to the writer by member path, so the arrays inside the objects stay empty.
    PInputMap map;
    PInputAction actions[3];
    PInputSourceKey keys[2];
    keys[1].m_id = 0;
    // Makes this key's 2 larger than the mouse button's 1, which the evaluation test relies on to
    // tell the two sources of "Move" apart.
    keys[1].m_scale = 2.0f;
    PInputSourceMouseButton mouse;

    PClusterWriter writer(otherByteOrder);
    // The returned list index, together with an object's position in the list, is how the later
    // calls name an object.
    const uint32_t mapList = writer.addInstanceList(GetTypeDescriptor<PInputMap>(), &map, 1);
    const uint32_t actionList = writer.addInstanceList(GetTypeDescriptor<PInputAction>(), &actions[0], 3);
    const uint32_t keyList = writer.addInstanceList(GetTypeDescriptor<PInputSourceKey>(), &keys[0], 2);
    const uint32_t mouseList = writer.addInstanceList(GetTypeDescriptor<PInputSourceMouseButton>(), &mouse, 1);

    // The array gets its length first, and the loop then fills its three entries one by one.
    EXPECT_EQ(writer.addPointerArray(mapList, 0, "m_inputActions", 3), PE_NOERR);
    const char* names[3] = {"Jump", "Move", "Jump"};
    for (uint32_t a = 0; a < 3; ++a) {
        // The fifth argument is the object in the target list and the last one the entry of the
        // array, so action a goes to entry a.
        EXPECT_EQ(writer.addPointer(mapList, 0, "m_inputActions", actionList, a, 0, a), PE_NOERR);
        // Five characters are four letters and the terminating zero. Both names have four letters;
        // a name of another length needs other counts.
        EXPECT_EQ(writer.addArray(actionList, a, "m_name.m_buffer", names[a], 5, 5), PE_NOERR);
    }
    EXPECT_EQ(writer.addPointerArray(actionList, 0, "m_inputSources", 1), PE_NOERR);
    EXPECT_EQ(writer.addPointer(actionList, 0, "m_inputSources", keyList, 0, 0, 0), PE_NOERR);
    // "Move" takes the second key as entry 0 and the mouse button as entry 1. Action 2 gets no
    // array at all and so loads with no sources.
    EXPECT_EQ(writer.addPointerArray(actionList, 1, "m_inputSources", 2), PE_NOERR);
    EXPECT_EQ(writer.addPointer(actionList, 1, "m_inputSources", keyList, 1, 0, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(actionList, 1, "m_inputSources", mouseList, 0, 0, 1), PE_NOERR);

    // Semantics are shared objects that live outside the cluster, so the file cannot point at them
    // directly. They are written as user fixups, which the load turns back into the same objects
    // that a lookup by name returns.
    const struct {
        uint32_t list, object;
        const char* member;
        const void* semantic;
    } semantics[] = {
        {keyList, 0, "m_typeSemantic", FindInputType("Key")},
        {keyList, 0, "m_positiveKeySemantic", Key("Key_Space")},
        {keyList, 1, "m_typeSemantic", FindInputType("Key")},
        {keyList, 1, "m_positiveKeySemantic", Key("Key_D")},
        {keyList, 1, "m_negativeKeySemantic", Key("Key_A")},
        {mouseList, 0, "m_typeSemantic", FindInputType("MouseButton")},
        {mouseList, 0, "m_mouseButtonSemantic", PInputMouseButtonSemantic::FindObject("Button_LeftMB")},
    };
    for (const auto& s : semantics)
        EXPECT_EQ(writer.addUserFixupPointer(s.list, s.object, s.member, s.semantic), PE_NOERR) << s.member;
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// The parameter is passed to WriteMap as its byte order, so the tests run once on a file in native
// order and once on a swapped one. SetUp writes and loads a new map for each test.
class LoadedInputMap : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Has to come before WriteMap, which already needs the type descriptors and the semantics.
        StartUp();
        const std::vector<uint8_t> file = WriteMap(GetParam());
        m_cluster = std::make_unique<PCluster>();
        // The stream reads from the local vector, which is gone when SetUp returns. The loaded map
        // must not refer to it.
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        // Keeps what the loader prints, to be shown if the load fails.
        testsupport::CapturedOutput output;
        ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *m_cluster), PE_NOERR) << output.take();
        stream.close();
        ASSERT_EQ(m_cluster->finish(m_cluster.get()), PE_NOERR);  // the classes' post-load hooks
        m_map = FirstOf<PInputMap>(*m_cluster);
        ASSERT_NE(m_map, nullptr);
        m_mapper.m_keyboards[0] = &m_keyboard;
    }

    void Press(const char* key) { m_keyboard.m_recordedKeys[Key(key)->m_value - 28] = 1; }

    // Owns the map, its actions and their sources, so m_map is valid only as long as this is.
    // Declared first, it is destroyed after the mapper and the keyboard.
    std::unique_ptr<PCluster> m_cluster;
    PInputMap* m_map = nullptr;
    PInputDeviceKeyboard m_keyboard{nullptr};
    PInputMapper m_mapper;
};

TEST_P(LoadedInputMap, ActionsAreFoundByExactName) {
    ASSERT_EQ(m_map->m_inputActions.getCount(), 3u);
    // The array's storage belongs to the cluster, so the array must not free it.
    EXPECT_FALSE(m_map->m_inputActions.isOwned());
    PInputAction* jump = m_map->findAction("Jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump, m_map->getActionAt(0));  // the first of the two
    EXPECT_STREQ(m_map->getActionAt(2)->m_name.text(), "Jump");
    // A name in other case and a mere beginning of a name both find nothing.
    EXPECT_EQ(m_map->findAction("jump"), nullptr);
    EXPECT_EQ(m_map->findAction("Mov"), nullptr);
    PInputAction* move = m_map->findAction("Move");
    ASSERT_NE(move, nullptr);
    ASSERT_EQ(move->m_inputSources.getCount(), 2u);
    EXPECT_EQ(move->getInputType(0), GetTypeDescriptor<PInputSourceKey>());
    EXPECT_EQ(move->getInputType(1), GetTypeDescriptor<PInputSourceMouseButton>());
    // An index equal to the count gives null instead of reading past the array.
    EXPECT_EQ(move->getInputAt(2), nullptr);
    EXPECT_EQ(m_map->getActionAt(2)->m_inputSources.getCount(), 0u);
}

TEST_P(LoadedInputMap, LoadedSourcesCarryTheirSemanticsAndChannels) {
    const PInputAction* move = m_map->findAction("Move");
    ASSERT_NE(move, nullptr);
    // The cast relies on entry 0 being a key source and entry 1 a mouse button source, as WriteMap
    // linked them.
    const PInputSourceKey* key = static_cast<const PInputSourceKey*>(move->m_inputSources[0]);
    EXPECT_EQ(key->m_typeSemantic, FindInputType("Key"));
    EXPECT_EQ(key->m_positiveKeySemantic, Key("Key_D"));
    EXPECT_EQ(key->m_negativeKeySemantic, Key("Key_A"));
    // WriteMap resolves no channels, so these values can only have been derived from the semantics
    // while the cluster was loaded.
    EXPECT_EQ(key->m_positiveChannel, Key("Key_D")->m_value);
    EXPECT_EQ(key->m_negativeChannel, Key("Key_A")->m_value);
    EXPECT_EQ(key->m_scale, 2.0f);
    const PInputSourceMouseButton* mouse = static_cast<const PInputSourceMouseButton*>(move->m_inputSources[1]);
    EXPECT_EQ(mouse->m_channel, 11u);
}

TEST_P(LoadedInputMap, ActionsEvaluateThroughTheMapper) {
    const PInputAction* jump = m_map->findAction("Jump");
    const PInputAction* move = m_map->findAction("Move");
    EXPECT_EQ(m_mapper.getActionValue(jump), 0.0f);
    EXPECT_EQ(m_mapper.getActionValue(move), 0.0f);
    Press("Key_Space");
    EXPECT_EQ(m_mapper.getActionValue(jump), 1.0f);
    m_mapper.m_mouseLeftDown = 1;
    EXPECT_EQ(m_mapper.getActionValue(move), 1.0f);
    Press("Key_A");  // the scaled key outweighs the button
    // The key gives -1 * 2 = -2, whose magnitude beats the button's 1; the sign survives the
    // comparison.
    EXPECT_EQ(m_mapper.getActionValue(move), -2.0f);
    EXPECT_EQ(m_mapper.getActionValue(m_map->getActionAt(2)), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, LoadedInputMap, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two runs in the test output in place of a bare index.
                             return info.param ? "OtherByteOrder" : "NativeByteOrder";
                         });

}  // namespace
