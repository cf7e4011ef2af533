// The game settings as reflection, clusters and copies see them: the module
// declares them, reflection creates and destroys them, assignment shares the
// maps, and a cluster written by the tools loads them with their maps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Game/ZodivGameSettings.h"
#include "Game/ZodivGameUtility.h"
#include "Inputs/ZodivInputsMap.h"
#include "Inputs/ZodivInputsUtility.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "ZodivClusterWriter.h"
#include "ZodivDataMember.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PGame;
using Zodiv::PInputs::PInputMap;

// Each test that needs reflection calls this itself, so it also works when run alone. The static
// initialiser runs the body once per process, and the module objects are static because their
// registrations serve all later tests.
void StartUp() {
    static const bool s_done = [] {
        RegisterBasicTypes();
        static PSerialization::PUtilitySerialization s_serialization;
        s_serialization.initialize();
        // PBase goes in before the inputs and game modules: the array type checked below has it as
        // its parent.
        PType::registerType(GetTypeDescriptor<PBase>());
        GetTypeDescriptor<PBase>()->completeRegistration();
        static PInputs::PUtilityInputs s_inputs;
        s_inputs.initialize();
        static PUtilityGame s_game;
        EXPECT_EQ(s_game.initialize(), PE_NOERR);
        // The cluster test writes and reads these header types along with the settings and maps,
        // so their images are built here together.
        for (PClassDescriptor* c :
             {GetTypeDescriptor<PSerialization::PBinary::PClusterHeaderBase>(),
              GetTypeDescriptor<PSerialization::PBinary::PClusterHeaderD3D11>(),
              GetTypeDescriptor<PSerialization::PBinary::PClusterHeader>(),
              GetTypeDescriptor<PSerialization::PBinary::PInternal::PInstanceListHeader>(),
              GetTypeDescriptor<PGameSettings>(), GetTypeDescriptor<PInputMap>()})
            c->ensureImagesBuilt();
        return true;
    }();
    (void)s_done;
}

TEST(GameSettings, TheModuleDeclaresTheClassAndItsArrayType) {
    StartUp();
    PClassDescriptor* settings = GetTypeDescriptor<PGameSettings>();
    EXPECT_TRUE(settings->membersRegistered());
    EXPECT_EQ(PType::FindType("PGameSettings"), settings);
    // The 24 bytes are the 16 of the pointer array, checked below, and the 8 of the single map
    // pointer.
    EXPECT_EQ(settings->m_size, 24u);
    EXPECT_EQ(settings->m_alignment, 8u);
    EXPECT_EQ(settings->getFlags() & PClassDescriptor::FLAG_ABSTRACT, 0u);
    PClassDataMember* map = settings->findDataMember("m_inputMap");
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isPointer());
    EXPECT_EQ(map->m_type, GetTypeDescriptor<PInputMap>());

    // The conditional turns a missing member into a null array, so the ASSERT reports it and the
    // test does not crash on the lookup.
    PClassDescriptor* array = settings->findDataMember("m_inputMaps") ?
                                  settings->findDataMember("m_inputMaps")->m_type->asClassDescriptor() : nullptr;
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(PType::FindType("PArray<PInputMap *>"), array);
    EXPECT_EQ(array->m_size, 16u);
    EXPECT_EQ(array->m_alignment, 8u);
    EXPECT_EQ(array->getParent(), GetTypeDescriptor<PBase>());
    ASSERT_NE(array->findDataMember("m_count"), nullptr);
    PClassDataMember* elements = array->findDataMember("m_els");
    ASSERT_NE(elements, nullptr);
    // The element type is the map class itself; that the elements are pointers is recorded on the
    // settings' member, checked in the next line.
    EXPECT_EQ(elements->asArray()->getElementType(), GetTypeDescriptor<PInputMap>());
    EXPECT_TRUE(settings->findDataMember("m_inputMaps")->asArray()->elementsArePointers());
}

TEST(GameSettings, ReflectionCreatesEmptySettingsAndDestroysOnlyOwnedStorage) {
    StartUp();
    PClassDescriptor* d = GetTypeDescriptor<PGameSettings>();
    alignas(8) uint8_t block[sizeof(PGameSettings)];
    // Filled with a non-zero pattern, so the zero count and null pointers below prove that
    // construction wrote them.
    std::memset(block, 0xA5, sizeof(block));
    ASSERT_TRUE(d->constructInPlace(block));
    PGameSettings* settings = reinterpret_cast<PGameSettings*>(block);
    EXPECT_EQ(settings->m_inputMaps.getCount(), 0u);
    EXPECT_EQ(settings->m_inputMaps.getData(), nullptr);
    EXPECT_EQ(settings->m_inputMap, nullptr);

    // Storage that is not the settings' own (a cluster's) outlives them.
    PInputMap map;
    PInputMap* borrowed[1] = {&map};
    // The ownership flag is stored in the same value as the count, so it is joined to it with an
    // or.
    settings->m_inputMaps.setArray(borrowed, 1 | PARRAY_NOT_OWNED);
    settings->m_inputMap = &map;
    EXPECT_TRUE(d->destructInPlace(block));
    // The storage is a stack array here: destruction must neither free it nor clear its entries.
    EXPECT_EQ(borrowed[0], &map);

    // Owned storage goes with them; the maps stay.
    ASSERT_TRUE(d->constructInPlace(block));
    // The array now allocates room for two pointers, which destruction has to free. The map is a
    // stack object, so freeing it through its pointer would be an error.
    ASSERT_EQ(settings->m_inputMaps.resize(2), PE_NOERR);
    settings->m_inputMaps[0] = &map;
    EXPECT_TRUE(d->destructInPlace(block));  // the sanitizer sees the storage go, and nothing else
}

TEST(GameSettings, AssignmentSharesTheMapsInStorageOfItsOwn) {
    PInputMap maps[2];
    PGameSettings from;
    PInputMap* borrowed[2] = {&maps[0], &maps[1]};
    from.m_inputMaps.setArray(borrowed, 2 | PARRAY_NOT_OWNED);
    from.m_inputMap = &maps[1];
    PGameSettings to;
    // Gives the target storage of its own for one map, so the assignment has to replace it with
    // room for two.
    ASSERT_EQ(to.m_inputMaps.resize(1), PE_NOERR);
    to = from;
    // The source's not-owned flag must not be copied with the count. If the target shared the
    // source's storage, it would point into the stack array and could not be resized or freed on
    // its own.
    EXPECT_TRUE(to.m_inputMaps.isOwned());
    EXPECT_NE(to.m_inputMaps.getData(), from.m_inputMaps.getData());
    ASSERT_EQ(to.m_inputMaps.getCount(), 2u);
    EXPECT_EQ(to.m_inputMaps[0], &maps[0]);
    EXPECT_EQ(to.m_inputMaps[1], &maps[1]);
    EXPECT_EQ(to.m_inputMap, &maps[1]);
}

TEST(GameSettings, LoadFromAClusterWithTheirMaps) {
    StartUp();
    std::vector<uint8_t> file;
    {
        // The source objects live only in this block, so the pointers checked after loading cannot
        // lead back to them.
        PGameSettings settings;
        PInputMap maps[2];
        zodivtools::PClusterWriter writer;
        const uint32_t settingsList = writer.addInstanceList(GetTypeDescriptor<PGameSettings>(), &settings, 1);
        const uint32_t mapList = writer.addInstanceList(GetTypeDescriptor<PInputMap>(), &maps[0], 2);
        // The array gets its two slots before they are filled. In the next two calls the object
        // number and the final slot number rise together: map 0 goes to slot 0, map 1 to slot 1.
        ASSERT_EQ(writer.addPointerArray(settingsList, 0, "m_inputMaps", 2), PE_NOERR);
        ASSERT_EQ(writer.addPointer(settingsList, 0, "m_inputMaps", mapList, 0, 0, 0), PE_NOERR);
        ASSERT_EQ(writer.addPointer(settingsList, 0, "m_inputMaps", mapList, 1, 0, 1), PE_NOERR);
        ASSERT_EQ(writer.addPointer(settingsList, 0, "m_inputMap", mapList, 1), PE_NOERR);
        ASSERT_EQ(writer.write(file), PE_NOERR);
    }
    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();
    PGameSettings* settings = nullptr;
    PInputMap* maps = nullptr;
    // Finds the lists by class, so the test does not depend on their order in the cluster. The
    // maps lie next to each other, and the first object's address reaches both.
    for (PInstanceList* l = cluster->firstInstanceList(); l; l = cluster->nextInstanceList(l)) {
        if (l->m_classDescriptor == GetTypeDescriptor<PGameSettings>())
            settings = static_cast<PGameSettings*>(l->m_firstObject);
        if (l->m_classDescriptor == GetTypeDescriptor<PInputMap>()) maps = static_cast<PInputMap*>(l->m_firstObject);
    }
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(maps, nullptr);
    ASSERT_EQ(settings->m_inputMaps.getCount(), 2u);
    // The array storage belongs to the cluster, so the settings must not free it; otherwise it
    // would be freed twice when the cluster goes.
    EXPECT_FALSE(settings->m_inputMaps.isOwned());
    EXPECT_EQ(settings->m_inputMaps[0], &maps[0]);
    EXPECT_EQ(settings->m_inputMaps[1], &maps[1]);
    EXPECT_EQ(settings->m_inputMap, &maps[1]);
    cluster.reset();  // the cluster alone frees the settings, the maps and the array storage
}

}  // namespace
