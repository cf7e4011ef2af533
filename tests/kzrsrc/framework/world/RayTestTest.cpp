// Immediate ray tests against a written stage: hits with their point, normal
// and surface attributes, misses, the group filter, the floor under a point,
// the attribute test that passes through unwanted surfaces (a ray without
// length included), and the attributes a collision material names.
#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>
#include <new>

#include "../../actor/collision/CollisionTestSupport.h"
#include "Physics/ZodivPhysicsCharacterController.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingShaderParameter.h"

namespace collisiontest {
namespace {

// A floor, a thin camera-only wall whose face is at x = 99.75, and a thin
// wall whose face is at x = 189.75.
class RayTests : public CollisionTest {
protected:
    void SetUp() override {
        // The world has to exist before the stage is loaded into it. The order of the list is the
        // order of m_bodies, which the tests index: 0 is the floor, 1 the camera wall and 2 the
        // second wall.
        CollisionTest::SetUp();
        LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND | kEveryone},
                   {Box(Vector3(100, 100, 0), Vector3(0.25f, 100, 500)), COLL_ATTR_CAM},
                   {Box(Vector3(190, 100, 0), Vector3(0.25f, 100, 500)), COLL_ATTR_WALL | kEveryone}});
    }
};

// Covers the closest-hit calls: the one that takes a world, the one that uses the game world, and
// the one that looks straight down. Each miss is a plain false, also when the world is null.
TEST_F(RayTests, AClosestHitCarriesItsSurfaceAndAMissOrAnotherGroupFindsNothing) {
    PRaycastResult result;
    ASSERT_TRUE(RayTestGround(&world(), Vector3(10, 50, 10), Vector3(10, -50, 10), &result));
    ExpectNear(result.m_contactPoint.getXYZ(), Vector3(10, 0, 10));
    ExpectNear(result.m_contactNormal.getXYZ(), Vector3(0, 1, 0), 1e-4f);
    EXPECT_EQ(result.m_collisionObject, static_cast<PBase*>(m_bodies[0]));
    EXPECT_EQ(GetHitAttributes(result), COLL_ATTR_GROUND | kEveryone);

    ASSERT_TRUE(GameRayTest(Vector3(0, 50, 0), Vector3(400, 50, 0), &result, 0));
    // The ray crosses both walls, and the camera wall at 99.75 is nearer than the wall at 189.75,
    // whatever its attributes are.
    EXPECT_EQ(result.m_collisionObject, static_cast<PBase*>(m_bodies[1]));
    EXPECT_EQ(GetHitAttributes(result), COLL_ATTR_CAM);
    EXPECT_TRUE(RayTest(&world(), Vector3(0, 50, 0), Vector3(400, 50, 0), &result, 15));
    // Static bodies meet no static group.
    EXPECT_FALSE(GameRayTest(Vector3(0, 50, 0), Vector3(400, 50, 0), &result, 1));
    EXPECT_FALSE(RayTestGround(&world(), Vector3(0, 50, 0), Vector3(0, 500, 0), &result));
    EXPECT_FALSE(RayTestGround(nullptr, Vector3(10, 50, 10), Vector3(10, -50, 10), &result));

    // The floor under a point, within the depth only; the result record is optional.
    ASSERT_TRUE(RayTestDown(Vector3(-20, 30, 40), 100, &result));
    ExpectNear(result.m_contactPoint.getXYZ(), Vector3(-20, 0, 40));
    // From y = 30 a depth of 20 ends at y = 10, above the floor, while 100 reaches well past it.
    EXPECT_FALSE(RayTestDown(Vector3(-20, 30, 40), 20, &result));
    EXPECT_TRUE(RayTestDown(Vector3(-20, 30, 40), 100));
}

// The calls that use the game world report a miss when there is none, and the attribute test does
// the same for a null world passed to it.
TEST_F(RayTests, WithoutAGameWorldNothingIsHit) {
    m_gameWorld.reset();
    PRaycastResult result;
    EXPECT_FALSE(GameRayTest(Vector3(10, 50, 10), Vector3(10, -50, 10), &result, 0));
    EXPECT_FALSE(RayTestDown(Vector3(10, 50, 10), 100));
    Vector3 out(0.0f), from(0, 50, 0);
    EXPECT_FALSE(RayTestAttributes(out, from, Vector3(400, 50, 0), nullptr, COLL_ATTR_WALL));
}

// The start point is both input and output: after the call it holds the start of the last cast, or
// the point past the last surface when the length ran out. The fromAfter column checks this.
TEST_F(RayTests, TheAttributeTestPassesThroughSurfacesWithoutTheWantedBits) {
    struct Case {
        const char* what;
        Vector3 from, to;
        uint32_t mask;
        bool hit;
        Vector3 out, fromAfter;
    };
    // In the first row the ray meets the camera wall at 99.75, does not want it and starts again
    // one unit further on, at 100.75. It then meets the wanted wall at 189.75 and answers one unit
    // before it, 188.75. In the last row the restart at 100.75 already lies beyond the end at
    // 100.5, so no new cast is made: the result stays true, with the end as the point.
    const Case cases[] = {
        {"past the camera wall to the wall", Vector3(0, 50, 0), Vector3(400, 50, 0), COLL_ATTR_WALL, true,
         Vector3(188.75f, 50, 0), Vector3(100.75f, 50, 0)},
        {"the first surface wanted", Vector3(0, 50, 0), Vector3(400, 50, 0), COLL_ATTR_CAM | COLL_ATTR_WALL, true,
         Vector3(98.75f, 50, 0), Vector3(0, 50, 0)},
        {"nothing wanted: the end, from past the last surface", Vector3(0, 50, 0), Vector3(400, 50, 0),
         COLL_ATTR_HOLD, false, Vector3(400, 50, 0), Vector3(190.75f, 50, 0)},
        {"a hit one unit from the start gives the start", Vector3(98.75f, 50, 0), Vector3(400, 50, 0), COLL_ATTR_CAM,
         true, Vector3(98.75f, 50, 0), Vector3(98.75f, 50, 0)},
        {"the wall beyond the end", Vector3(0, 50, 0), Vector3(150, 50, 0), COLL_ATTR_WALL, false,
         Vector3(150, 50, 0), Vector3(100.75f, 50, 0)},
        {"the length runs out past a surface: the last cast's answer", Vector3(0, 50, 0), Vector3(100.5f, 50, 0),
         COLL_ATTR_WALL, true, Vector3(100.5f, 50, 0), Vector3(100.75f, 50, 0)},
    };
    for (const Case& c : cases) {
        // A copy, because the call moves its start point and the table has to stay unchanged.
        Vector3 out(0.0f), from = c.from;
        EXPECT_EQ(RayTestAttributes(out, from, c.to, &world(), c.mask), c.hit) << c.what;
        ExpectNear(out, c.out);
        ExpectNear(from, c.fromAfter);
    }
}

// A ray whose ends are one point crosses nothing: the test answers that
// point and no hit, and no step of it divides by its zero length.
TEST_F(RayTests, TheAttributeTestOfARayWithoutLengthGivesItsOwnPoint) {
    const struct {
        const char* what;
        Vector3 at;
        uint32_t mask;
    } cases[] = {
        {"in the open", Vector3(0, 50, 0), COLL_ATTR_WALL},
        {"on the floor", Vector3(10, 0, 10), COLL_ATTR_GROUND},
        {"inside the wall, wanted", Vector3(190, 50, 0), COLL_ATTR_WALL},
        {"inside the wall, passed through", Vector3(190, 50, 0), COLL_ATTR_HOLD},
        {"on the wall's face", Vector3(189.75f, 50, 0), COLL_ATTR_WALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vector3 out(0.0f), from = c.at;
        // The flags are sticky, so those raised by earlier work are cleared just before the call
        // and read right after it. FE_INVALID is included because 0 / 0 raises that one and not
        // FE_DIVBYZERO.
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_FALSE(RayTestAttributes(out, from, c.at, &world(), c.mask));
        EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << "a division by the zero length";
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(out[i])) << i;
            EXPECT_TRUE(std::isfinite(from[i])) << i;
        }
        ExpectNear(out, c.at);
        ExpectNear(from, c.at);
    }
}

TEST_F(RayTests, ABodyThatIsNoRigidBodyEndsTheAttributeTestWithAHit) {
    PPhysicsCharacterController character;
    // The character stands at x = 50, before both walls, so it is the first thing the ray meets.
    character.m_startPosition = Vectormath::Aos::Point3(50, 50, 0);
    ASSERT_EQ(world().addCharacterController(&character), PE_NOERR);
    PRaycastResult result;
    ASSERT_TRUE(GameRayTest(Vector3(0, 50, 0), Vector3(400, 50, 0), &result, 0));
    EXPECT_EQ(GetHitAttributes(result), 0u) << "a character carries no surface attributes";
    Vector3 out(0.0f), from(0, 50, 0);
    // The result is true although no wanted surface was found: the point is the end of the ray,
    // not the place of the character, and the start has not moved. A caller cannot take true as
    // proof of a surface with the wanted bits.
    EXPECT_TRUE(RayTestAttributes(out, from, Vector3(400, 50, 0), &world(), COLL_ATTR_WALL));
    ExpectNear(out, Vector3(400, 50, 0));
    ExpectNear(from, Vector3(0, 50, 0));
    // The character lives on this function's stack, so the world must let go of it before it is
    // destroyed.
    ASSERT_EQ(world().removeCharacterController(&character), PE_NOERR);
}

// Twelve thin mesh walls across x, faces at 50k - 0.25 (k = 1..12), on a
// floor; the seventh blocks cameras.
class RayWalks : public CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        std::vector<Surface> surfaces;
        surfaces.push_back({kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND | kEveryone});
        // The walls are half a unit thick and 50 apart. A step of one unit from a face therefore
        // clears the back of the same wall, and a step of ten stays well short of the next.
        for (int32_t k = 1; k <= 12; ++k)
            surfaces.push_back({MeshBox(Vector3(50.0f * float(k), 100, 0), Vector3(0.25f, 100, 500)),
                                k == 7 ? COLL_ATTR_CAM : COLL_ATTR_WALL | kEveryone});
        LoadStage(surfaces);
    }
};

// Returning true ends the cast at this hit. The extra pointer is not used, and the walk below
// passes null for it.
bool StopsAtCameraWalls(const PRaycastResult& hit, void*) {
    return (GetHitAttributes(hit) & COLL_ATTR_CAM) != 0;
}

// Walks one line twice in parallel, once through RayWalk and once with a new closest-hit test per
// step, and expects the same result each time. This holds RayWalk to the plain test, however many
// hits it keeps from one cast.
TEST_F(RayWalks, EachAnswerIsWhatAFreshTestFromThatPointFinds) {
    // More walls than one cast keeps, a stop that ends the cast early, and a
    // body that is no mesh (it ends the cast too): each step of the walk is
    // compared with a fresh closest-hit test from the same point.
    struct Case {
        const char* what;
        Vector3 to;
        float step;
        PRayStopTest stops;
        bool character;
        int32_t answers;  // hits met before the line ends
    };
    // The slanted line drops 70 units over 650, so it reaches the floor at about x = 464. It has
    // crossed nine walls by then, the last at 449.75, and the floor makes ten answers. The
    // character at x = 275 adds one to the twelve walls.
    const Case cases[] = {
        {"one unit past each hit", Vector3(700, 50, 0), 1.0f, nullptr, false, 12},
        {"ten units past each hit", Vector3(700, 50, 0), 10.0f, nullptr, false, 12},
        {"across the walls and down to the floor", Vector3(650, -20, 40), 1.0f, nullptr, false, 10},
        {"a stop at the camera wall, walked past", Vector3(700, 50, 0), 1.0f, StopsAtCameraWalls, false, 12},
        {"a character in the way", Vector3(700, 50, 0), 1.0f, nullptr, true, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PPhysicsCharacterController character;
        character.m_startPosition = Vectormath::Aos::Point3(275, 50, 0);
        if (c.character) {
            ASSERT_EQ(world().addCharacterController(&character), PE_NOERR);
        }
        const Vector3 start(0, 50, 0);
        // Normalised, so that c.step is a distance in world units on the slanted line too.
        const Vector3 direction = Vectormath::Aos::normalize(c.to - start);
        RayWalk walk(&world(), c.to, c.stops, nullptr);
        Vector3 from = start;
        int32_t answers = 0;
        // The limit lies far above the 13 answers expected at most, so a walk that keeps finding
        // the same surface fails the count instead of running forever.
        for (; answers < 40; ++answers) {
            PRaycastResult walked, fresh;
            const bool hit = walk.Next(from, &walked);
            EXPECT_EQ(hit, RayTestGround(&world(), from, c.to, &fresh)) << answers;
            // Leaves before the counter goes up, so answers is the number of hits that were
            // compared.
            if (!hit || fresh.m_contactPoint.getW() == 0.0f) break;
            EXPECT_EQ(walked.m_collisionObject, fresh.m_collisionObject) << answers;
            EXPECT_EQ(walked.m_collisionObjectClassDescriptor, fresh.m_collisionObjectClassDescriptor);
            ExpectNear(walked.m_contactPoint.getXYZ(), fresh.m_contactPoint.getXYZ(), 1e-3f);
            ExpectNear(walked.m_contactNormal.getXYZ(), fresh.m_contactNormal.getXYZ(), 1e-4f);
            EXPECT_EQ(walked.m_contactPoint.getW(), 1.0f);
            // The next start is taken from the walk's own hit, and both tests use it, so a small
            // difference between them does not grow from step to step.
            from = walked.m_contactPoint.getXYZ() + direction * c.step;
        }
        EXPECT_EQ(answers, c.answers);
        if (c.character) {
            EXPECT_EQ(world().removeCharacterController(&character), PE_NOERR);
        }
    }
}

// Lays out a parameter buffer by hand and describes it with eight named parameters, each chosen to
// pass or fail for its own reason: the value, the spelling or the place in the buffer.
TEST(MaterialAttributes, EachNamedParameterInsideTheBufferAndAbove0SetsItsBit) {
    using namespace Zodiv::PRendering;
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    constexpr uint32_t kSize = 128;
    // The buffer's header is constructed at the front of this block and the values follow in the
    // same memory, so the block needs the alignment as well as the full size. The check on sizeof
    // makes sure the header ends before byte 64, where the values begin.
    alignas(16) uint8_t block[kSize] = {};
    PParameterBuffer* buffer = ::new (block) PParameterBuffer();
    buffer->m_parameterBufferSize = kSize;
    ASSERT_LE(sizeof(PParameterBuffer), 64u);
    struct Row {
        const char* name;
        uint32_t offset;
        float value;
    };
    // Values from byte 64 on, behind the buffer's header.
    const Row rows[] = {{"ground", 64, 1.0f},  {"wall", 68, 0.0f},       {"roof", 72, 0.5f},
                        {"hold", 76, -1.0f},   {"Stop", 80, 1.0f},       {"cliff", 2, 1.0f},
                        {"barrier", 124, 1.0f}, {"lostparts", 126, 1.0f}};
    PEffectVariant variant(nullptr);
    PArray<PShaderParameterDefinition>& definitions = variant.m_tweakableShaderParameterDefinitions;
    ASSERT_EQ(definitions.resize(uint32_t(std::size(rows))), PE_NOERR);
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        definitions[i].m_name.assign(rows[i].name);
        definitions[i].m_bufferLoc.m_offset = uint16_t(rows[i].offset);
        definitions[i].m_bufferLoc.m_size = 4;
        // Writes just the values that fit. The one at offset 2 would overwrite the header, and the
        // one at 126 would run past the end of the block.
        if (rows[i].offset + 4 <= kSize && rows[i].offset >= 64)
            std::memcpy(block + rows[i].offset, &rows[i].value, 4);
    }
    PMaterial material(&variant, buffer);
    // Only names spelled exactly count; "cliff" lies in the header, "lostparts" past the end.
    EXPECT_EQ(GetMaterialAttributes(&material), COLL_ATTR_GROUND | COLL_ATTR_ROOF | COLL_ATTR_BARRIER);
    EXPECT_EQ(GetMaterialAttributes(nullptr), 0u);
    // A material with definitions but no buffer has no values to read, so it names no attributes,
    // the same as a null material.
    PMaterial bare(&variant, nullptr);
    EXPECT_EQ(GetMaterialAttributes(&bare), 0u);
    // The buffer was built in place inside a local array, so its destructor is called by hand and
    // nothing is freed.
    buffer->~PParameterBuffer();
}

}  // namespace
}  // namespace collisiontest
