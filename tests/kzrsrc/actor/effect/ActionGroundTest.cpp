// An action effect that asks for the ground is dropped onto the first
// ground surface under it within its depth in the bullets' ray world; other
// surfaces are passed through, and without a world or a hit it stays.
#include "ActionEffect.h"
#include "../collision/CollisionTestSupport.h"

namespace collisiontest {
namespace {

class ActionGround : public CollisionTest {
protected:
    void TearDown() override {
        SetBulletRayWorld(nullptr);
        CollisionTest::TearDown();
    }
};

TEST_F(ActionGround, AnEffectDropsOntoTheGroundWithinItsDepth) {
    // The floor at y = 0 under a camera-only sheet at y = 20.
    LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND | kEveryone},
               {kzrtools::StageFloor(-1000, -1000, 0, 1000, 20), COLL_ATTR_CAM}});
    struct Case {
        const char* what;
        float x;
        float depth;
        bool world;
        bool moved;
        float y;  // afterwards
    };
    const Case cases[] = {
        {"the floor one unit up", 50.0f, 100.0f, true, true, 1.0f},
        {"through the sheet onto the floor", -50.0f, 100.0f, true, true, 1.0f},
        {"too shallow", 50.0f, 40.0f, true, false, 50.0f},
        {"no depth", 50.0f, 0.0f, true, false, 50.0f},
        {"no world", 50.0f, 100.0f, false, false, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBulletRayWorld(c.world ? &world() : nullptr);
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.x, 50.0f, 30.0f, 1};
        EXPECT_EQ(DropOntoGround(matrix, c.depth), c.moved);
        EXPECT_NEAR(matrix[12], c.x, 1e-3f);
        EXPECT_NEAR(matrix[13], c.y, 1e-2f);
        EXPECT_NEAR(matrix[14], 30.0f, 1e-3f);
        EXPECT_EQ(matrix[0], 1.0f) << "only the translation moves";
    }
}

}  // namespace
}  // namespace collisiontest
