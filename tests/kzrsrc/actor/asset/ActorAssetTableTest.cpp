// The asset table: one asset per name in 1024 slots, a full table that still
// hands out assets without keeping them; an asset's own record; the task
// that deletes an asset with itself; the field data registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ActorAsset.h"
#include "CCatAssetManager.h"
#include "FieldDataManager.h"
#include "TAcrAssetManager.h"

namespace {

// Checks four small classes against objects built on the spot, with no package behind them. The
// table tests go through this helper, which fills an entry with just a name and copy flags. Making
// a table also makes it the global one and deleting it clears that again, so the test that makes
// one deletes it before it ends. The release task is the owner of the asset it is given, while the
// field registry only lists pointers to data that stays with the caller.
CAcrAsset* Register(TAcrAssetManager& table, const CHash& name, int32_t flags = 3) {
    CAssetEntryParam param;
    param.m_name = &name;
    param.m_copyFlags = flags;
    return table.Register(param);
}

TEST(ActorAssetTable, OneAssetPerNameUntilTheTableIsFull) {
    auto* table = new TAcrAssetManager;
    EXPECT_EQ(GetAcrAssetManager(), table);
    std::vector<std::string> names;
    // The bound is inclusive: 1025 names for 1024 slots, so the last name is the one that finds no
    // room.
    for (int i = 0; i <= ACTOR_ASSET_SLOTS; ++i) names.push_back("asset_" + std::to_string(i));
    std::vector<CHash> keys;
    for (const std::string& name : names) keys.emplace_back(name.c_str());

    CAcrAsset* first = Register(*table, keys[0], 1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetClassName(), "CAcrAsset");
    EXPECT_STREQ(first->GetName(), "asset_0");
    // The second call asks for flags 2 but gets back the asset made with flags 1: for a name
    // already listed the new flags are ignored.
    EXPECT_EQ(Register(*table, keys[0], 2), first);
    EXPECT_EQ(first->GetCopyFlags(), 1);
    for (int i = 1; i < ACTOR_ASSET_SLOTS; ++i) ASSERT_NE(Register(*table, keys[i]), nullptr);
    EXPECT_EQ(table->Find(keys[ACTOR_ASSET_SLOTS - 1])->GetNameHash(), keys[ACTOR_ASSET_SLOTS - 1].m_hash);

    // The table holds no pointer to this asset, so the caller has to delete it. It outlives the
    // table, since the scope ends after the delete below.
    std::unique_ptr<CAcrAsset> unkept(Register(*table, keys[ACTOR_ASSET_SLOTS]));
    ASSERT_NE(unkept, nullptr) << "a full table still makes the asset";
    EXPECT_EQ(table->Find(keys[ACTOR_ASSET_SLOTS]), nullptr);
    EXPECT_EQ(table->Find(CHash("missing")), nullptr);
    delete table;  // deletes the 1024 it holds
    EXPECT_EQ(GetAcrAssetManager(), nullptr);
}

TEST(ActorAsset, ItsSizePackageEmptyPairTableAndOriginOffset) {
    CHash name("record");
    CAssetEntryParam param;
    param.m_name = &name;
    CAcrAsset asset(param);
    EXPECT_EQ(asset.GetSize(), int32_t(sizeof(CAcrAsset)));
    CAtAfterAsset after(param);
    EXPECT_EQ(after.GetSize(), int32_t(sizeof(CAcrAsset))) << "it adds nothing";

    EXPECT_EQ(asset.GetPackage(0), nullptr);
    CCatAssetManager packages;
    after.SetPackage(&packages);
    EXPECT_EQ(after.GetPackage(0), &packages);
    EXPECT_EQ(asset.GetPackage(0), nullptr);

    vor::zodiv::CMaterialSwapTable* pairs = asset.GetPairTable();
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs, asset.GetPairTable()) << "the asset's own table";
    EXPECT_EQ(pairs->GetCount(), 0);
    for (int32_t i = 0; i < vor::zodiv::CMaterialSwapTable::SWAP_TEX_BUFF_INFO; ++i) {
        EXPECT_EQ(pairs->m_oldTextures[i], nullptr);
        EXPECT_EQ(pairs->m_newTextures[i], nullptr);
    }
    EXPECT_NE(after.GetPairTable(), pairs);

    // Filled with 7 beforehand, so the zeros can only come from the call, which has to write all
    // four floats.
    float offset[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    asset.GetOriginOffset(offset);
    for (float value : offset) EXPECT_EQ(value, 0.0f);
}

// An asset that tells when it goes.
class WatchedAsset : public CAcrAsset {
public:
    WatchedAsset(const CAssetEntryParam& param, bool* gone) : CAcrAsset(param), m_gone(gone) {}
    // Writes through the caller's pointer, so the flag must outlive the asset.
    ~WatchedAsset() override { *m_gone = true; }

private:
    bool* m_gone;
};

TEST(ActorAssetRelease, TheAssetGoesWithTheTaskWhichFinishesAtOnce) {
    CHash name("released");
    CAssetEntryParam param;
    param.m_name = &name;
    bool gone = false;
    auto* task = new TActorAssetRelease(new WatchedAsset(param, &gone));
    EXPECT_EQ(task->Update(), int32_t(vor::TASK_FINISHED));
    EXPECT_FALSE(gone) << "held until the task goes";
    delete task;
    EXPECT_TRUE(gone);

    delete new TActorAssetRelease(nullptr);  // nothing held, nothing to delete
}

TEST(FieldData, ListsEachPointerOnceUpTo64) {
    CFieldDataManager fields;
    int data[FIELD_DATA_SLOTS + 1] = {};
    EXPECT_EQ(fields.Add(nullptr), -1);
    EXPECT_EQ(fields.Add(&data[0]), 0);
    EXPECT_EQ(fields.Add(&data[1]), 1);
    EXPECT_EQ(fields.Add(&data[0]), 0) << "a pointer already listed keeps its index";
    for (int i = 2; i < FIELD_DATA_SLOTS; ++i) ASSERT_EQ(fields.Add(&data[i]), i);
    EXPECT_EQ(fields.Add(&data[FIELD_DATA_SLOTS]), -1);
    EXPECT_EQ(fields.Add(&data[5]), 5) << "a full table still finds what it lists";

    // Remove answers -1 both for a pointer it takes out and, further down, for one it does not
    // list, so the count tells the two apart: 63 after the first call and still 63 after the
    // second.
    EXPECT_EQ(fields.Remove(&data[1]), -1);
    EXPECT_EQ(fields.GetCount(), FIELD_DATA_SLOTS - 1);
    EXPECT_EQ(fields.Get(1), &data[2]) << "later entries move down";
    EXPECT_EQ(fields.Remove(&data[FIELD_DATA_SLOTS]), -1);
    EXPECT_EQ(fields.GetCount(), FIELD_DATA_SLOTS - 1);
    // The later entries have closed the hole at 1, so the free place is at the end and the pointer
    // refused before now gets index 63.
    EXPECT_EQ(fields.Add(&data[FIELD_DATA_SLOTS]), FIELD_DATA_SLOTS - 1);
}

}  // namespace
