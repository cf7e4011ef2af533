// A character's surround test asks the judge the actor manager installs
// while it lives: enemies on all four sides of her surround her.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ActionDataCompiler.h"
#include "CastTestSupport.h"
#include "TAcrManager.h"

namespace casttest {
namespace {

TEST(SurroundJudge, TheActorManagersWalkJudgesACharactersSurroundings) {
    TAcrManager* manager = TAcrManager::Create();
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData(CastParam(40), &bytes, &error)) << error;
    const CHash name("surround_enemy");
    CAcrAsset* asset = manager->EntryAsset(name, 0);
    ASSERT_NE(asset, nullptr);
    ASSERT_TRUE(asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
    auto make = [&](float x, float z) {
        TActor* actor = manager->EntryActor(name, name, 1, -1);
        EXPECT_NE(actor, nullptr);
        auto* chara = static_cast<TAcrCoreChara*>(actor->GetEntity());
        EXPECT_TRUE(chara->IsEnemy());
        CastSet::Move(chara, x, 0.0f, z);
        return chara;
    };
    // An enemy 300 away in the middle of the given twelfth of the circle.
    auto inSector = [&](int32_t sector) {
        const float angle = (static_cast<float>(sector) + 0.5f) / 12.0f * 6.28f - 3.14f;
        make(-300.0f * std::sin(angle), -300.0f * std::cos(angle));
    };
    TAcrCoreChara* subject = make(0.0f, 0.0f);
    EXPECT_FALSE(subject->IsSurrounded());
    inSector(0);
    inSector(3);
    inSector(6);
    EXPECT_FALSE(subject->IsSurrounded()) << "three sides";
    inSector(9);
    EXPECT_TRUE(subject->IsSurrounded()) << "all four";
    delete manager;

    // Without a manager there is no judge: nobody is surrounded.
    CastSet set;
    const CastKind& kind = set.AddKind(CastParam(40));
    EXPECT_FALSE(set.Place(kind, 2, 0.0f, 0.0f, 0.0f)->IsSurrounded());
}

}  // namespace
}  // namespace casttest
