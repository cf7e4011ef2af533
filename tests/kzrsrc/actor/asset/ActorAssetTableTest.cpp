// The asset table: one asset per name in 1024 slots, a full table that still
// hands out assets without keeping them; the field data registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ActorAsset.h"
#include "FieldDataManager.h"
#include "TAcrAssetManager.h"

namespace {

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
    for (int i = 0; i <= ACTOR_ASSET_SLOTS; ++i) names.push_back("asset_" + std::to_string(i));
    std::vector<CHash> keys;
    for (const std::string& name : names) keys.emplace_back(name.c_str());

    CAcrAsset* first = Register(*table, keys[0], 1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetClassName(), "CAcrAsset");
    EXPECT_STREQ(first->GetName(), "asset_0");
    EXPECT_EQ(Register(*table, keys[0], 2), first);
    EXPECT_EQ(first->GetCopyFlags(), 1);
    for (int i = 1; i < ACTOR_ASSET_SLOTS; ++i) ASSERT_NE(Register(*table, keys[i]), nullptr);
    EXPECT_EQ(table->Find(keys[ACTOR_ASSET_SLOTS - 1])->GetNameHash(), keys[ACTOR_ASSET_SLOTS - 1].m_hash);

    std::unique_ptr<CAcrAsset> unkept(Register(*table, keys[ACTOR_ASSET_SLOTS]));
    ASSERT_NE(unkept, nullptr) << "a full table still makes the asset";
    EXPECT_EQ(table->Find(keys[ACTOR_ASSET_SLOTS]), nullptr);
    EXPECT_EQ(table->Find(CHash("missing")), nullptr);
    delete table;  // deletes the 1024 it holds
    EXPECT_EQ(GetAcrAssetManager(), nullptr);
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

    EXPECT_EQ(fields.Remove(&data[1]), -1);
    EXPECT_EQ(fields.GetCount(), FIELD_DATA_SLOTS - 1);
    EXPECT_EQ(fields.Get(1), &data[2]) << "later entries move down";
    EXPECT_EQ(fields.Remove(&data[FIELD_DATA_SLOTS]), -1);
    EXPECT_EQ(fields.GetCount(), FIELD_DATA_SLOTS - 1);
    EXPECT_EQ(fields.Add(&data[FIELD_DATA_SLOTS]), FIELD_DATA_SLOTS - 1);
}

}  // namespace
