// Bullets fired by characters in a test arena: their placement by launch
// mode and spread, the pool of 200, volleys spread over their targets,
// sub-bullets that follow and leave with their parent, the 30 bullets a
// character follows, hit responses, the way back to the shooter, what a
// bullet keeps when its actors go, and that none of it allocates.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AcnData.h"
#include "AllocationCountingNew.h"
#include "AttackHit.h"
#include "Bullet.h"
#include "BulletCommand.h"
#include "../HitArena.h"
#include "ScreenEffects.h"
#include "ScriptVariables.h"
#include "SfxWhipGround.h"
#include "win32/Win32Crt.h"

namespace {

constexpr float kBltFrame = 1.0f / 60.0f;
// A command that waits and never moves: the bullet stays where it was put.
constexpr const char* kBltHold = "40";

// The map's key is the cell index and its value the text of that cell, so a test names just the
// cells it cares about and leaves the others to HitArenaRow.
std::string BltCells(int32_t type, const std::map<int32_t, std::string>& cells) { return HitArenaRow(type, cells); }

// Builds one step of a bullet's program as a row of type 43. The program counter that the tests
// read counts these rows from 0 in the order they are joined. The map is taken by value because
// cell 0 is written here, and an entry the caller put at 0 is replaced by `id`.
std::string BltCommand(const std::string& id, std::map<int32_t, std::string> cells = {}) {
    cells[0] = id;
    return BltCells(43, cells);
}

// A launch row: bullet key, mode, and any other cells.
std::string BltLaunch(int32_t key, int32_t mode, std::map<int32_t, std::string> cells = {}) {
    // emplace leaves a cell the caller already gave, so {10, "2.0"} survives, while the plain
    // assignments to cells 1 and 2 below replace whatever was there.
    for (int32_t i = 10; i < 13; ++i) cells.emplace(i, "1.0");  // unit scale unless given
    cells[1] = std::to_string(key);
    cells[2] = std::to_string(mode);
    return BltCells(41, cells);
}

// A character kind in hit group `group` that homes in on group `targets`
// (rows 85 of its second Param record name it in cells 0 and 1), attacks it
// through Collision record 1 (a sphere of radius 20), fires "fire" (row 41)
// and owns the bullet records given as text.
std::string BltKindText(int32_t group, int32_t targets, const std::string& launchRow, const std::string& bullets,
                        const std::string& collisions = "") {
    // The text is read top down: a row belongs to the last record opened and a record to the last
    // chunk. So `bullets` and `collisions` must open their own records, or their rows would have
    // none or would join "shot 1", while `launchRow` lands in "fire" and may hold several rows.
    std::string text = "chunk Param\nrecord Param\n";
    text += BltCells(0, {{0, "40"}, {1, "170"}, {2, std::to_string(group)}, {3, "9"}});
    text += BltCells(87, {{0, "40"}, {1, "170"}, {4, "2"}});
    text += "record Param1\nrecord Param2\n" + BltCells(85, {{0, std::to_string(targets)}});
    text += "chunk Collision\nrecord shot 1\n" + BltCells(85, {{0, "0"}, {1, std::to_string(targets)}});
    text += BltCells(34, {{0, "0"}, {2, "20"}, {11, "1"}});
    text += collisions;
    text += "chunk Action\nrecord fire\n" + launchRow;
    text += "chunk Bullet\n" + bullets;
    return text;
}

// A defender of group 3 with a body sphere of radius 30.
std::string BltTargetText() {
    // Group 3 is the number the tests pass as `targets` to BltKindText, which makes this kind
    // something those shooters can choose and hit. It has no Action or Bullet chunk of its own, so
    // it takes part just as a target.
    std::string text = "chunk Param\nrecord Param\n";
    text += BltCells(0, {{0, "40"}, {1, "170"}, {2, "3"}, {3, "9"}});
    text += BltCells(87, {{0, "40"}, {1, "170"}, {4, "2"}});
    text += "record Param2\n";
    text += "chunk Collision\nrecord body 0\n" + BltCells(34, {{0, "0"}, {2, "30"}, {11, "0"}});
    return text;
}

// Walks the links from the head to the null at the end, so an empty list gives 0. The tests use it
// on the free, active, child and hit record lists to see where pooled objects are.
int32_t BltCount(const CPoolList& list) {
    int32_t n = 0;
    for (const CPoolLink* link = list.m_head; link != nullptr; link = link->m_next) ++n;
    return n;
}

// Compares axis by axis, not by distance, and the bound is inclusive: a tolerance of 0 asks for
// equal values. A NaN on either side makes the result false.
bool BltNear(const float a[3], const float b[3], float tolerance) {
    return std::fabs(a[0] - b[0]) <= tolerance && std::fabs(a[1] - b[1]) <= tolerance && std::fabs(a[2] - b[2]) <= tolerance;
}

// The pools, the hit tables and the HUD variable outlive a single test, so the fixture resets or
// restores them on both sides of it. Characters come from two places: the arena owns those made by
// Place, while m_own holds those a test may delete halfway through.
struct BulletArena : testing::Test {
    void SetUp() override {
        // Tables and pools are emptied before the arena makes a character, so the counts a test
        // reads begin from a full free list. The fixed seed makes the numbers drawn from this
        // generator repeat from run to run.
        ResetHitTables();
        ResetBulletPools();
        platform::win32::srand(7);
        // As in play: enemies live through their hits, the HUD is on.
        m_arena = std::make_unique<HitArena>(true);
        // The value is kept before it is overwritten because the variable is shared beyond this
        // fixture; TearDown puts it back.
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
    }
    void TearDown() override {
        // The bullets stop first, while the actors they point to still exist. The test's own
        // actors and then the arena follow, and the pools and tables are reset last, once no
        // character is left to refer to them.
        StopEverything();
        for (TActor* actor : m_own) delete actor;
        m_arena.reset();
        ResetBulletPools();
        ResetHitTables();
        m_hud.Set(m_savedHud);
    }

    // Stops what is in the active list; sub-bullets are not in that list and leave with their
    // parents. A shooter's own list is not touched, so a test that goes on to read listed bullets
    // by index calls the shooter's UpdateBullets afterwards.
    static void StopEverything() {
        // The loop reads m_next after Stop, so it relies on Stop leaving the link in place. The
        // update that follows is what moves the stopped bullets back to the free list.
        for (CPoolLink* link = GetBulletPools().m_activeBullets.m_head; link != nullptr; link = link->m_next)
            static_cast<CBullet*>(link->m_object)->Stop();
        UpdateBullets(kBltFrame);
    }

    // One frame as the game runs it: the characters' own step (their bullets
    // bound again), the bullets, then the hit pass and the forgetting.
    static void Frame(std::initializer_list<TAcrCoreChara*> charas) {
        // Binding has to come first, because the previous frame ended by forgetting the actors. A
        // character left out of `charas` does not bind its bullets, and they run this frame
        // without an owner. After Frame returns m_owner is null, so a test that wants to see it
        // calls the character's UpdateBullets once more.
        for (TAcrCoreChara* chara : charas) chara->UpdateBullets();
        UpdateBullets(kBltFrame);
        UpdateAttackHits(kBltFrame);
        ForgetBulletActors();
    }

    // A character this test deletes itself.
    TAcrCoreChara* PlaceOwn(const HitArenaKind& kind, float x, float z) {
        CActorEntryParam param;
        param.m_asset = kind.GetAsset();
        param.m_typeCode = 2;
        param.m_typeFromData = 1;
        TActor* actor = new TActor;
        actor->Build(CHash("bullet_shooter_own"), param);
        // Stored before anything else is done with the actor, so TearDown deletes it even when an
        // assertion ends the test early.
        m_own.push_back(actor);
        auto* chara = static_cast<TAcrCoreChara*>(actor->GetEntity());
        chara->RequestShow();
        chara->SetControlPhase(CONTROL_AI);
        HitArena::Move(chara, x, 0.0f, z);
        return chara;
    }
    // Finds the actor by its entity and takes it out of m_own as well, since TearDown would
    // otherwise delete it a second time. A character placed through the arena is not found here
    // and stays untouched.
    void DeleteOwn(TAcrCoreChara* chara) {
        for (auto it = m_own.begin(); it != m_own.end(); ++it) {
            if ((*it)->GetEntity() == chara) {
                delete *it;
                m_own.erase(it);
                // Leaving at once matters: erase has made `it` invalid, so the loop must not
                // advance it.
                return;
            }
        }
    }

    // Kinds live as long as the test's actors.
    const HitArenaKind& Kind(const char* name, const std::string& text) {
        // Each kind sits behind its own pointer, so the reference returned stays good when a later
        // call makes the vector grow; tests hold a shooter kind while they add the target kind.
        m_kinds.push_back(std::make_unique<HitArenaKind>(name, text));
        return *m_kinds.back();
    }

    // `n` is the position of the record in the Bullet chunk, not its key: Record(kind, 0) is the
    // record written first, such as "shot 5".
    static const uint8_t* Record(const HitArenaKind& kind, int32_t n) {
        return AcnGetTableEntry(kind.GetData()->GetChunk(ACN_BULLET), n);
    }

    // Filled by Kind and not emptied in TearDown, so the data goes with the fixture, after the
    // actors built from it.
    std::vector<std::unique_ptr<HitArenaKind>> m_kinds;
    std::unique_ptr<HitArena> m_arena;
    // Owning raw pointers: an actor leaves this list either through DeleteOwn or in TearDown,
    // which keeps it to one delete.
    std::vector<TActor*> m_own;
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

// --- placement -----------------------------------------------------------------------------

struct BltPlacementCase {
    const char* m_name;
    int32_t m_mode;
    // When false a null target is passed to FireBullet, which is how the fallback of mode 2 is
    // reached.
    bool m_withTarget;
    // Handed to FireBullet as its last argument. The expected yaw adds it for mode 7 alone.
    float m_angle;
};

// Fires one motionless bullet per case and works out the expected position and direction
// separately from the launch code. Shooter and target stand at different places with different
// yaws, 0.5 and -1.0, so a placement taken from the wrong actor cannot match by chance.
TEST_F(BulletArena, EachLaunchModePlacesTheBulletInItsFrame) {
    // Cells 4 to 6 are the offset, 7 to 9 the row's own turn and 10 to 12 the scale. The
    // expectations below repeat them as (10, 20, 30), a yaw of 0.25 and a scale of 2, so a change
    // here has to be made there too.
    const std::map<int32_t, std::string> cells = {{4, "10.0"}, {5, "20.0"}, {6, "30.0"}, {7, "0.0"}, {8, "0.25"},
                                                  {9, "0.0"},  {10, "2.0"}, {11, "2.0"}, {12, "2.0"}};
    const BltPlacementCase cases[] = {
        {"world", 0, true, 0.0f},     {"launcher frame", 1, false, 0.0f}, {"target", 2, true, 0.0f},
        {"target missing", 2, false, 0.0f}, {"owner", 4, false, 0.0f},   {"owner turned", 7, false, 0.3f},
        {"owner offset bone", 6, false, 0.0f},
    };
    for (const BltPlacementCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const HitArenaKind& kind = Kind("placing_shooter",
                          BltKindText(2, 3, BltLaunch(5, c.m_mode, cells), "record shot 5\n" + BltCommand(kBltHold)));
        const HitArenaKind& targetKind = Kind("placing_target", BltTargetText());
        TAcrCoreChara* shooter = m_arena->Place(kind, 2, 100.0f, 0.0f, 50.0f, 0.5f);
        TAcrCoreChara* target = m_arena->Place(targetKind, 2, -300.0f, 0.0f, 700.0f, -1.0f);
        const uint8_t* launch = kind.FindRow("fire", 41);
        CBullet* bullet = FireBullet(shooter, c.m_withTarget ? target : nullptr, Record(kind, 0), launch, c.m_angle);
        ASSERT_NE(bullet, nullptr);

        const float offset[3] = {10.0f, 20.0f, 30.0f};
        float position[3], orientation[3], forward[3];
        // Multiplies the vector as a row with the rotation, so the third row of the matrix is
        // where (0, 0, 1) ends up. The check on axes + 6 further down rests on the same layout.
        auto turn = [](const float angles[3], const float v[3], float out[3]) {
            float rows[9];
            EulerToMatrix(angles[0], angles[1], angles[2], rows);
            for (int32_t i = 0; i < 3; ++i) out[i] = v[0] * rows[i] + v[1] * rows[3 + i] + v[2] * rows[6 + i];
        };
        const float unitZ[3] = {0.0f, 0.0f, 1.0f};
        // Mode 2 without a target is expected to act as mode 0, so the case label is replaced
        // before the switch and the offset is then read as a world position.
        switch (c.m_mode == 2 && !c.m_withTarget ? 0 : c.m_mode) {
        case 1: {
            Vectormath::Aos::Matrix4 world;
            ASSERT_TRUE(shooter->GetWorldMatrix(&world));
            // The matrix is stored by columns: elements 0, 4 and 8 begin the three axes and 12 to
            // 14 hold the translation. In this mode the frame alone carries the offset; the row's
            // turn changes just the direction.
            const float* w = world.m_elements;
            for (int32_t i = 0; i < 3; ++i)
                position[i] = w[i] * offset[0] + w[4 + i] * offset[1] + w[8 + i] * offset[2] + w[12 + i];
            // The row's turn inside the frame's.
            const float rowTurn[3] = {0.0f, 0.25f, 0.0f};
            float local[3];
            turn(rowTurn, unitZ, local);
            for (int32_t i = 0; i < 3; ++i) forward[i] = w[i] * local[0] + w[4 + i] * local[1] + w[8 + i] * local[2];
            // The axes may carry a scale, so the direction is brought back to unit length before
            // it is compared.
            const float length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
            for (float& f : forward) f /= length;
            orientation[0] = orientation[1] = orientation[2] = NAN;  // checked through the direction
            break;
        }
        case 2:
        case 4:
        case 7: {
            const TAcrCoreChara* reference = c.m_mode == 2 ? target : shooter;
            // These repeat the yaws given to Place: -1.0 for the target and 0.5 for the shooter.
            const float yaw = reference == target ? -1.0f : 0.5f;
            orientation[0] = -0.0f;
            // The yaws add up: -1.0 + 0.25 = -0.75 for the target, 0.5 + 0.25 = 0.75 for the
            // owner, and 0.5 + 0.25 + 0.3 = 1.05 when the fired angle counts as well.
            orientation[1] = yaw + 0.25f + (c.m_mode == 7 ? c.m_angle : 0.0f);
            orientation[2] = 0.0f;
            float base[3], turned[3];
            reference->GetWorldPosition(base);
            // The offset is turned by the whole sum, the row's 0.25 included, and not by the
            // reference's yaw alone as in mode 1.
            turn(orientation, offset, turned);
            for (int32_t i = 0; i < 3; ++i) position[i] = base[i] + turned[i];
            turn(orientation, unitZ, forward);
            break;
        }
        case 6:
            // No bone named: the owner's own position.
            shooter->GetWorldPosition(position);
            orientation[0] = 0.0f;
            // The shooter's 0.5 plus the row's 0.25. The row's offset of (10, 20, 30) has no part
            // in the position expected for this mode.
            orientation[1] = 0.75f;
            orientation[2] = 0.0f;
            turn(orientation, unitZ, forward);
            break;
        default:
            // The row's values are taken as they stand; neither the shooter's place at (100, 0,
            // 50) nor its yaw enters.
            for (int32_t i = 0; i < 3; ++i) position[i] = offset[i];
            orientation[0] = 0.0f;
            orientation[1] = 0.25f;
            orientation[2] = 0.0f;
            turn(orientation, unitZ, forward);
            break;
        }
        EXPECT_TRUE(BltNear(bullet->m_position, position, 1e-3f))
            << bullet->m_position[0] << " " << bullet->m_position[1] << " " << bullet->m_position[2];
        EXPECT_TRUE(BltNear(bullet->m_direction, forward, 1e-4f))
            << bullet->m_direction[0] << " " << bullet->m_direction[1] << " " << bullet->m_direction[2];
        // Mode 1 filled the angles with NaN, which would fail a comparison, so they are skipped
        // there and the direction check stands for them.
        if (!std::isnan(orientation[0])) {
            EXPECT_TRUE(BltNear(bullet->m_orientation, orientation, 1e-5f));
        }
        // The orientation the hit pass reads turns (0, 0, 1) onto the direction.
        float axes[9];
        GetBulletAxes(bullet, axes);
        EXPECT_TRUE(BltNear(axes + 6, forward, 1e-4f));
        const float scale[3] = {2.0f, 2.0f, 2.0f};
        EXPECT_TRUE(BltNear(bullet->m_scale, scale, 0.0f));
        // No update has run since the launch, so the remembered start and the current position
        // have to be the very same values.
        EXPECT_TRUE(BltNear(bullet->m_startPosition, bullet->m_position, 0.0f));
        StopEverything();
    }
}

TEST_F(BulletArena, ARandomSpreadMovesTheBulletOutwardBetweenItsBounds) {
    // Three kinds of bounds for cells 16 and 17: a real range, two equal bounds, and a range whose
    // width, INT32_MAX + 5, does not fit in an int32_t.
    for (const auto& [nearest, farthest] : {std::pair{100, 200}, std::pair{150, 150}, std::pair{-5, INT32_MAX}}) {
        SCOPED_TRACE(nearest);
        const HitArenaKind& kind = Kind("spread_shooter",
                          BltKindText(2, 3,
                                      BltLaunch(5, 0, {{4, "0.0"}, {5, "50.0"}, {6, "0.0"}, {16, std::to_string(nearest)},
                                                       {17, std::to_string(farthest)}}),
                                      "record shot 5\n" + BltCommand(kBltHold)));
        TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
        std::set<int32_t> distances;
        for (int32_t i = 0; i < 40; ++i) {
            CBullet* bullet = FireBullet(shooter, nullptr, Record(kind, 0), kind.FindRow("fire", 41), 0.0f);
            ASSERT_NE(bullet, nullptr);
            // The launch point is (0, 50, 0) in the world, so the distance from the y axis is
            // exactly what the spread added.
            const float d = std::hypot(bullet->m_position[0], bullet->m_position[2]);
            // hypot gives no sign, so a distance on the other side cannot be held against a
            // negative lower bound. This pair therefore gets an upper bound of its own and skips
            // the checks below.
            if (nearest < 0) {
                // A negative nearest bound spreads to the other side; the
                // draw never overflows.
                EXPECT_LE(d, 5.0f + 128.0f);
                continue;
            }
            EXPECT_GE(d, static_cast<float>(nearest) - 1e-2f);
            // The far bound is exclusive for a real range: 100 and 200 give less than 200. With
            // 150 twice there is no room for that, so anything below 151 passes, and the line
            // above keeps it from falling short of 150.
            EXPECT_LT(d, static_cast<float>(farthest == nearest ? nearest + 1 : farthest));
            EXPECT_FLOAT_EQ(bullet->m_position[1], 50.0f) << "the spread is horizontal";
            // Rounded to whole units, so tiny float differences do not count as different draws.
            // Over 40 launches more than five different values are expected.
            distances.insert(static_cast<int32_t>(std::lround(d)));
        }
        if (farthest > nearest && nearest > 0) {
            EXPECT_GT(distances.size(), 5u) << "the distance is drawn, not fixed";
        }
        StopEverything();
    }
}

// --- the pool -------------------------------------------------------------------------------

TEST_F(BulletArena, TheTwoHundredAndFirstBulletIsNotLaunched) {
    // The holding command keeps each bullet alive for as long as the test needs it, so the pool
    // drains by launches alone.
    const HitArenaKind& kind = Kind("pool_shooter", BltKindText(2, 3, BltLaunch(5, 0), "record shot 5\n" + BltCommand(kBltHold)));
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    const uint8_t* launch = kind.FindRow("fire", 41);
    EXPECT_EQ(FireBullet(shooter, nullptr, nullptr, launch, 0.0f), nullptr) << "no record";
    EXPECT_EQ(FireBullet(shooter, nullptr, Record(kind, 0), nullptr, 0.0f), nullptr) << "no launch row";
    // The two refused launches must not have taken a bullet from the pool on their way out.
    EXPECT_EQ(BltCount(GetBulletPools().m_freeBullets), BULLET_POOL_SIZE);

    std::vector<CBullet*> fired;
    for (int32_t i = 0; i < BULLET_POOL_SIZE; ++i) {
        CBullet* bullet = FireBullet(shooter, nullptr, Record(kind, 0), launch, 0.0f);
        ASSERT_NE(bullet, nullptr) << i;
        EXPECT_TRUE(IsBulletActive(bullet));
        fired.push_back(bullet);
    }
    EXPECT_EQ(FireBullet(shooter, nullptr, Record(kind, 0), launch, 0.0f), nullptr);
    EXPECT_EQ(BltCount(GetBulletPools().m_activeBullets), BULLET_POOL_SIZE);
    // A set drops duplicates, so equal sizes mean that no bullet was handed out twice.
    EXPECT_EQ(std::set<CBullet*>(fired.begin(), fired.end()).size(), fired.size());

    // Stopping and returning are two steps. The stopped bullet is inactive at once, but the pool
    // is still empty until UpdateBullets gives it back; being the only free one, it is then the
    // one the next launch must get.
    StopBullet(fired[17]);
    EXPECT_FALSE(IsBulletActive(fired[17]));
    EXPECT_EQ(FireBullet(shooter, nullptr, Record(kind, 0), launch, 0.0f), nullptr) << "returned only by the update";
    UpdateBullets(kBltFrame);
    EXPECT_EQ(FireBullet(shooter, nullptr, Record(kind, 0), launch, 0.0f), fired[17]);
}

// --- targets --------------------------------------------------------------------------------

TEST_F(BulletArena, AVolleySpreadsOverItsTargetsBeforeAnyTargetGetsASecondBullet) {
    // The parent holds; its sub-bullets (launch row 41 of its record) home
    // in on group 3 within 1000 of the owner.
    const std::string sub = BltLaunch(6, 0, {{13, "1"}, {14, "1000.0"}});
    const HitArenaKind& kind = Kind("volley_shooter", BltKindText(2, 3, BltLaunch(5, 0),
                                                    "record shot 5\n" + BltCommand(kBltHold) + sub + "record blade 6\n" +
                                                        BltCommand(kBltHold)));
    const HitArenaKind& targetKind = Kind("volley_target", BltTargetText());
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    std::vector<TAcrCoreChara*> near;
    // At (200, 100), (400, 100) and (600, 100) the three are about 224, 412 and 608 from the
    // owner, inside the 1000 of cell 14. The far one is outside it, and the dead one, though
    // nearest at 50, must be passed over.
    for (int32_t i = 0; i < 3; ++i) near.push_back(m_arena->Place(targetKind, 2, 200.0f * (i + 1), 0.0f, 100.0f));
    TAcrCoreChara* far = m_arena->Place(targetKind, 2, 5000.0f, 0.0f, 0.0f);
    TAcrCoreChara* dead = m_arena->Place(targetKind, 2, 50.0f, 0.0f, 0.0f);
    dead->GetState()->SetDead(true);

    CBullet* parent = FireBullet(shooter, nullptr, Record(kind, 0), kind.FindRow("fire", 41), 0.0f);
    ASSERT_NE(parent, nullptr);
    // The launch row for the blades is the first row 41 inside the parent's bullet record, not the
    // one in the "fire" action that launched the parent.
    const uint8_t* subRow = AcnFindRecordRow(Record(kind, 0), 41, 0);
    const int32_t freeRecords = BltCount(GetBulletPools().m_freeHitRecords);
    std::map<TAcrCoreChara*, int32_t> chosen;
    // Three blades per round for three targets: after round 0 each target has been chosen once,
    // after round 1 twice, after round 2 three times. Checking at the end of each round catches a
    // second choice made too early, which a final total of three each would hide.
    for (int32_t round = 0; round < 3; ++round) {
        for (int32_t i = 0; i < 3; ++i) {
            CBullet* blade = LaunchSubBullet(parent, subRow, nullptr, shooter);
            ASSERT_NE(blade, nullptr);
            TAcrCoreChara* homing = blade->GetHomingTarget();
            ASSERT_NE(homing, nullptr);
            EXPECT_NE(homing, far);
            EXPECT_NE(homing, dead);
            ++chosen[homing];
        }
        for (TAcrCoreChara* t : near) EXPECT_EQ(chosen[t], round + 1) << "round " << round;
    }
    // Nine launches leave three records: a record belongs to a target and holds its count, so
    // choosing the same target again takes nothing more from the record pool.
    EXPECT_EQ(BltCount(parent->m_hitRecords), 3) << "counted in the parent's records";
    EXPECT_EQ(BltCount(GetBulletPools().m_freeHitRecords), freeRecords - 3);

    // A sub-bullet given a target homes in on it and counts nothing.
    CBullet* aimed = LaunchSubBullet(parent, subRow, near[2], shooter);
    ASSERT_NE(aimed, nullptr);
    EXPECT_EQ(aimed->GetHomingTarget(), near[2]);
    // The blades above count in their parent's list. One that was given its target uses its own
    // list instead, so it does not disturb the parent's spreading.
    EXPECT_EQ(aimed->GetHitRecordList(), &aimed->m_hitRecords);
    EXPECT_EQ(chosen[near[2]], 3);

    // The records are back as soon as the parent is stopped, without the update that the bullet
    // itself waits for.
    StopBullet(parent);
    EXPECT_EQ(BltCount(GetBulletPools().m_freeHitRecords), freeRecords) << "the records go back with the parent";
}

// `limit` goes in as the current pass and comes out changed when the target is refused. Traced: a
// is taken (1), refused at 0 with the limit raised to 2, b is taken (1), a is taken again (2),
// then refused at 2.
TEST_F(BulletArena, CountingTargetsRefusesThoseChosenAsOftenAsTheLimit) {
    ResetBulletPools();
    // Sets a bullet up by hand, without launching it: it is unlinked from the free list, cleared,
    // and then given its list storages, which the records below need. It joins no active list, so
    // the pool reset in TearDown is what brings it back.
    CBullet* holder = TakeBullet();
    GetBulletPools().m_freeBullets.Remove(holder);
    holder->Reset();
    GiveBulletListStorages(holder);
    CPoolList* records = holder->GetHitRecordList();
    // No character lives at these addresses. The test holds as long as CountTarget does no more
    // than compare the pointers.
    auto* a = reinterpret_cast<TAcrCoreChara*>(0x10);
    auto* b = reinterpret_cast<TAcrCoreChara*>(0x20);
    int32_t limit = 0;
    EXPECT_TRUE(CountTarget(records, a, &limit)) << "never chosen";
    limit = 0;
    EXPECT_FALSE(CountTarget(records, a, &limit));
    EXPECT_EQ(limit, 2) << "all counts equal (1): the pass is one more";
    limit = 0;
    EXPECT_TRUE(CountTarget(records, b, &limit));
    limit = 2;
    EXPECT_TRUE(CountTarget(records, a, &limit));  // 1 < 2
    limit = 2;
    EXPECT_FALSE(CountTarget(records, a, &limit));  // 2 >= 2
    EXPECT_EQ(limit, 2) << "counts 2 and 1: the pass is the largest";

    // A full pool of records still accepts, unrecorded.
    while (CBulletHitRecord* spare = TakeHitRecord()) GetBulletPools().m_freeHitRecords.Remove(spare);
    // The record pool is now empty, so a third target is accepted without a count, and the list
    // keeps the two records of a and b.
    limit = 0;
    EXPECT_TRUE(CountTarget(records, reinterpret_cast<TAcrCoreChara*>(0x30), &limit));
    EXPECT_EQ(BltCount(*records), 2);
}

// --- sub-bullets ------------------------------------------------------------------------------

TEST_F(BulletArena, SubBulletsLiveInTheirParentsFrameAndLeaveWithIt) {
    // The parent's launch row doubles the scale factors of its children
    // (cell 18); the child sits 100 ahead in the parent's frame (mode 1).
    const std::string sub = BltLaunch(6, 1, {{6, "100.0"}});
    const HitArenaKind& kind = Kind("parent_shooter",
                      BltKindText(2, 3, BltLaunch(5, 0, {{10, "2.0"}, {11, "2.0"}, {12, "2.0"}, {18, "1"}}),
                                  "record shot 5\n" + BltCommand(kBltHold) + sub + "record blade 6\n" +
                                      BltCommand(kBltHold)));
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    CBullet* parent = FireBullet(shooter, nullptr, Record(kind, 0), kind.FindRow("fire", 41), 0.0f);
    ASSERT_NE(parent, nullptr);
    // Moved by hand after the launch to show that a child is placed by where the parent is now. A
    // yaw of a quarter turn points the child's offset along +x: 100 times the parent's scale of 2
    // is 200, plus 40 gives 240.
    parent->m_position[0] = 40.0f;
    parent->m_orientation[1] = 1.5707964f;  // facing +x
    *parent->GetShooterFlags() = BULLET_SHOOTER_BERSERK | BULLET_SHOOTER_MIRAGE;
    // Counted with the parent already taken, so later differences come from the children alone.
    const int32_t freeBefore = BltCount(GetBulletPools().m_freeBullets);
    const uint8_t* subRow = AcnFindRecordRow(Record(kind, 0), 41, 0);
    CBullet* children[2] = {LaunchSubBullet(parent, subRow, nullptr, shooter),
                            LaunchSubBullet(parent, subRow, nullptr, shooter)};
    for (CBullet* child : children) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetLauncherBullet(), parent);
        EXPECT_EQ(child->m_owner, shooter);
        EXPECT_EQ(*child->GetShooterFlags(), BULLET_SHOOTER_BERSERK | BULLET_SHOOTER_MIRAGE);
        // 100 ahead in the parent's frame, which its launch row scales by 2.
        const float at[3] = {240.0f, 0.0f, 0.0f};
        EXPECT_TRUE(BltNear(child->m_position, at, 1e-3f));
        float scale[3];
        // The child's own row has a scale of 1.0, so the 2.0 read here comes from the parent.
        GetBulletScale(child, scale);
        EXPECT_FLOAT_EQ(scale[0], 2.0f) << "inherited from the parent's launch row";
        EXPECT_FALSE(IsBulletActive(child)) << "a child is not in the active list";
    }
    EXPECT_EQ(BltCount(parent->m_children), 2);
    // Children come out of the same pool as launched bullets, so they use up its 200 as well.
    EXPECT_EQ(BltCount(GetBulletPools().m_freeBullets), freeBefore - 2);
    EXPECT_EQ(LaunchSubBullet(parent, AcnFindRecordRow(Record(kind, 0), 43, 0), nullptr, shooter), nullptr)
        << "a row whose key names no record launches nothing";

    // Updated through their parent; the hit pass forgets their actors and
    // the character's step binds them again.
    Frame({shooter});
    // The parent was fired with FireBullet, which puts it in no character's list, so the shooter's
    // step does not bind it and the children stay without an owner.
    Frame({shooter});
    for (CBullet* child : children) {
        EXPECT_TRUE(child->IsAlive());
        EXPECT_EQ(child->m_owner, nullptr) << "forgotten after the pass";
    }
    // Listed by hand so that the shooter's next step finds the parent. The children are in no list
    // of the shooter and get their owner back through the parent.
    ASSERT_TRUE(shooter->ListBullet(parent));
    shooter->UpdateBullets();
    for (CBullet* child : children) {
        EXPECT_EQ(child->m_owner, shooter);
        EXPECT_EQ(child->GetLauncherBullet(), parent);
    }

    // Stopping the parent returns its children in the same step.
    StopBullet(parent);
    EXPECT_EQ(BltCount(parent->m_children), 0);
    // This equals the count taken while the parent was out, so the two children are back and the
    // parent itself still waits for the next update.
    EXPECT_EQ(BltCount(GetBulletPools().m_freeBullets), freeBefore);
    for (CBullet* child : children) EXPECT_FALSE(child->IsAlive());
}

// --- the character's list --------------------------------------------------------------------------

TEST_F(BulletArena, ABulletFiredWhileThirtyAreListedFliesButIsNotFollowed) {
    // An open straight move along +z, 5 a frame.
    const HitArenaKind& kind = Kind("list_shooter",
                      BltKindText(2, 3, BltLaunch(5, 0),
                                  "record shot 5\n" + BltCommand("1", {{3, "1.0"}, {12, "5.0"}})));
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    const uint8_t* launch = kind.FindRow("fire", 41);
    for (int32_t i = 0; i < TAcrEntity::BULLET_LIST_SIZE; ++i) ASSERT_TRUE(shooter->ShootBullet(launch));
    EXPECT_EQ(shooter->GetBulletCount(), TAcrEntity::BULLET_LIST_SIZE);
    // The return value tells whether a bullet was launched, not whether it was listed, so it stays
    // true with a full list.
    ASSERT_TRUE(shooter->ShootBullet(launch)) << "fired all the same";
    EXPECT_EQ(shooter->GetBulletCount(), TAcrEntity::BULLET_LIST_SIZE);
    // A launched bullet is appended to the active list, which makes the tail the one fired last.
    CBullet* last = static_cast<CBullet*>(GetBulletPools().m_activeBullets.m_tail->m_object);
    for (int32_t i = 0; i < TAcrEntity::BULLET_LIST_SIZE; ++i) EXPECT_NE(shooter->GetListedBullet(i), last);

    for (int32_t frame = 0; frame < 3; ++frame) Frame({shooter});
    // The third Frame ended by forgetting the actors. This extra step binds the listed bullets
    // again, so a null owner afterwards marks the one that no list holds.
    shooter->UpdateBullets();
    EXPECT_TRUE(last->IsAlive());
    // Three frames at 5 units each.
    EXPECT_NEAR(last->m_position[2], 15.0f, 1e-3f) << "it flies";
    EXPECT_EQ(last->m_owner, nullptr) << "but no one binds it again";
    EXPECT_EQ(last->m_launcher, nullptr);
    for (int32_t i = 0; i < TAcrEntity::BULLET_LIST_SIZE; ++i) {
        EXPECT_EQ(shooter->GetListedBullet(i)->m_owner, shooter);
        EXPECT_NEAR(shooter->GetListedBullet(i)->m_position[2], 15.0f, 1e-3f);
    }

    // Cleared: every listed bullet stops, the unlisted one flies on.
    shooter->ClearBullets();
    EXPECT_EQ(shooter->GetBulletCount(), 0);
    // ClearBullets empties the character's list and stops the bullets; they leave the active list
    // here.
    UpdateBullets(kBltFrame);
    EXPECT_EQ(BltCount(GetBulletPools().m_activeBullets), 1);
    EXPECT_TRUE(last->IsAlive());
}

TEST_F(BulletArena, ABulletBackInThePoolAndFiredByAnotherLeavesTheFirstShootersList) {
    const HitArenaKind& kind = Kind("reuse_shooter",
                                    BltKindText(2, 3, BltLaunch(5, 0), "record shot 5\n" + BltCommand(kBltHold)));
    TAcrCoreChara* first = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* second = m_arena->Place(kind, 2, 500.0f, 0.0f, 0.0f);
    const uint8_t* launch = kind.FindRow("fire", 41);
    ASSERT_TRUE(first->ShootBullet(launch));
    CBullet* bullet = first->GetListedBullet(0);
    // Every other bullet flies, so the one returned is the only free one.
    while (FireBullet(second, nullptr, Record(kind, 0), launch, 0.0f) != nullptr) {
    }
    // Stop, update, forget, in that order: the update frees the object, and forgetting clears the
    // actors it still had. The next launch can then get no other bullet, while the first shooter's
    // list still holds a pointer to it.
    StopBullet(bullet);
    UpdateBullets(kBltFrame);
    ForgetBulletActors();
    ASSERT_TRUE(second->ShootBullet(launch));
    ASSERT_EQ(second->GetListedBullet(0), bullet) << "the same pooled object, fired again";
    first->UpdateBullets();
    EXPECT_EQ(first->GetBulletCount(), 0);
    // Dropping the entry is not enough: the first shooter's step must not have bound the bullet to
    // itself before letting it go.
    EXPECT_EQ(bullet->m_owner, second);
    second->UpdateBullets();
    EXPECT_EQ(second->GetBulletCount(), 1);
}

TEST_F(BulletArena, ClearingAListSparesABulletAnotherFiredAgain) {
    const HitArenaKind& kind = Kind("reuse_clear",
                                    BltKindText(2, 3, BltLaunch(5, 0), "record shot 5\n" + BltCommand(kBltHold)));
    TAcrCoreChara* first = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* second = m_arena->Place(kind, 2, 500.0f, 0.0f, 0.0f);
    const uint8_t* launch = kind.FindRow("fire", 41);
    ASSERT_TRUE(first->ShootBullet(launch));
    CBullet* bullet = first->GetListedBullet(0);
    // With the first shooter's one bullet flying, the second fills the other 199 places directly,
    // so none of these enter its list and its first listed bullet is the reused one.
    while (FireBullet(second, nullptr, Record(kind, 0), launch, 0.0f) != nullptr) {
    }
    StopBullet(bullet);
    UpdateBullets(kBltFrame);
    ForgetBulletActors();
    ASSERT_TRUE(second->ShootBullet(launch));
    ASSERT_EQ(second->GetListedBullet(0), bullet) << "the same pooled object, fired again";
    // The first shooter leaves (switched out, gone) before its list is
    // updated: its stale entry must not stop the other's bullet.
    first->ClearBullets();
    EXPECT_EQ(first->GetBulletCount(), 0);
    // Both the state and the owner are checked: clearing a stale entry could do harm either by
    // stopping the bullet or by taking its owner away.
    EXPECT_TRUE(IsBulletActive(bullet));
    EXPECT_EQ(bullet->m_owner, second);
    second->UpdateBullets();
    EXPECT_EQ(second->GetBulletCount(), 1);
}

TEST_F(BulletArena, ARecallLeavesABulletAnotherFiredAgain) {
    // "fire" recalls the bullets of its bullet record (row 44); they wait
    // following (command 4), so a recall moves their program on.
    const std::string fireRows =
        "row anime fire - 1.0|1.0 1 0\n" + BltLaunch(5, 0) + BltCells(44, {{0, "1000"}, {1, "5"}});
    // The holding command after command 4 gives the counter a place to rest at 1, so a recall
    // shows as a step from 0 to 1 and goes no further.
    const HitArenaKind& kind =
        Kind("reuse_recall", BltKindText(2, 3, fireRows, "record shot 5\n" + BltCommand("4") + BltCommand(kBltHold)));
    TAcrCoreChara* first = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* second = m_arena->Place(kind, 2, 500.0f, 0.0f, 0.0f);
    const uint8_t* launch = kind.FindRow("fire", 41);
    const CHash fire("fire");
    // The shooter has to be in "fire" for a recall, since ReleaseBullets works from the current
    // action's record. The second shooter is not sent into it, which the last check relies on.
    ASSERT_TRUE(TAcrEntity::SendRequest(first, &fire, false, false, 1.0f, true));
    ASSERT_NE(first->GetCurrentActionRecord(), nullptr);
    ASSERT_TRUE(first->ShootBullet(launch));
    CBullet* bullet = first->GetListedBullet(0);
    first->ReleaseBullets();
    ASSERT_EQ(bullet->m_programCounter, 1) << "its own bullet is recalled";
    while (FireBullet(second, nullptr, Record(kind, 0), launch, 0.0f) != nullptr) {
    }
    StopBullet(bullet);
    UpdateBullets(kBltFrame);
    ForgetBulletActors();
    ASSERT_TRUE(second->ShootBullet(launch));
    ASSERT_EQ(second->GetListedBullet(0), bullet) << "the same pooled object, fired again";
    // A new launch starts the program again at 0. Without this the check after the stale recall
    // could not tell an old step from a new one.
    ASSERT_EQ(bullet->m_programCounter, 0);
    // The first shooter's recall comes before its list is updated: its stale
    // entry must not take over the other's bullet.
    first->ReleaseBullets();
    EXPECT_EQ(bullet->m_programCounter, 0);
    EXPECT_EQ(bullet->m_owner, second);
    second->ReleaseBullets();
    EXPECT_EQ(bullet->m_programCounter, 0) << "the second is not in the action that recalls";
}

TEST_F(BulletArena, TheShooterFlagsTellHowTheShooterWasWhenItFired) {
    const HitArenaKind& kind = Kind("flag_shooter",
                      BltKindText(2, 3, BltLaunch(5, 0), "record shot 5\n" + BltCommand(kBltHold)));
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    const uint8_t* launch = kind.FindRow("fire", 41);
    EXPECT_FALSE(shooter->ShootBullet(nullptr));
    ASSERT_TRUE(shooter->ShootBullet(launch));
    // The flags on the ground are kept as a base. The airborne bullet must have exactly these plus
    // one bit, so a change in another flag would show as well.
    const uint8_t grounded = *shooter->GetListedBullet(0)->GetShooterFlags();
    EXPECT_EQ(grounded & BULLET_SHOOTER_AIRBORNE, 0);
    shooter->GetState()->SetAirborne();
    ASSERT_TRUE(shooter->ShootBullet(launch));
    // Index 1 is the second bullet fired; the first one is still alive at index 0.
    EXPECT_EQ(*shooter->GetListedBullet(1)->GetShooterFlags(), grounded | BULLET_SHOOTER_AIRBORNE);
}

// The entity's bullet parameter goes with every bullet it fires: a placement
// that turns by it (mode 7) adds it to the shooter's yaw.
TEST_F(BulletArena, TheShootersBulletParameterTurnsAPlacementThatTurnsByIt) {
    const HitArenaKind& kind = Kind("parameter_shooter",
                                    BltKindText(2, 3, BltLaunch(5, 7), "record shot 5\n" + BltCommand(kBltHold)));
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    shooter->GetPhysics()->SetRotY(0.25f);
    const uint8_t* launch = kind.FindRow("fire", 41);
    ASSERT_TRUE(shooter->ShootBullet(launch));
    EXPECT_NEAR(shooter->GetListedBullet(0)->m_orientation[1], 0.25f, 1e-5f) << "0 until it is set";
    // Entry 0 is the bullet fired before a parameter was set, so the bullets of the loop begin at
    // 1.
    int32_t listed = 1;
    for (float parameter : {0.5f, -1.0f, 0.0f}) {
        SCOPED_TRACE(parameter);
        shooter->SetBulletParameter(parameter);
        ASSERT_TRUE(shooter->ShootBullet(launch));
        const CBullet* bullet = shooter->GetListedBullet(listed++);
        // The row has no turn of its own, so the yaws are 0.25 + 0.5 = 0.75, 0.25 - 1.0 = -0.75
        // and, with the parameter back at 0, 0.25. The x of the direction is the sine, since a yaw
        // of 0 faces +z.
        EXPECT_NEAR(bullet->m_orientation[1], 0.25f + parameter, 1e-5f);
        EXPECT_NEAR(bullet->m_direction[0], std::sin(0.25f + parameter), 1e-4f);
    }
}

// --- actors that go ---------------------------------------------------------------------------------

TEST_F(BulletArena, ABulletWhoseOwnerIsDeletedFliesOnWithoutItsActors) {
    const HitArenaKind& kind = Kind("deleted_shooter",
                      BltKindText(2, 3, BltLaunch(5, 0, {{13, "1"}}),
                                  "record shot 5\n" + BltCommand("1", {{3, "1.0"}, {12, "5.0"}})));
    const HitArenaKind& targetKind = Kind("deleted_target", BltTargetText());
    TAcrCoreChara* shooter = PlaceOwn(kind, 0.0f, 0.0f);
    TAcrCoreChara* target = PlaceOwn(targetKind, 0.0f, 900.0f);
    ASSERT_TRUE(shooter->ShootBullet(kind.FindRow("fire", 41)));
    CBullet* bullet = shooter->GetListedBullet(0);
    Frame({shooter, target});
    // Binds once more after the frame's forgetting, so that the bullet really points to the
    // shooter at the moment it is deleted.
    shooter->UpdateBullets();
    EXPECT_EQ(bullet->m_owner, shooter);

    DeleteOwn(shooter);
    Frame({target});
    EXPECT_TRUE(bullet->IsAlive());
    EXPECT_EQ(bullet->m_owner, nullptr);
    EXPECT_EQ(bullet->m_launcher, nullptr);
    EXPECT_EQ(bullet->m_target, nullptr);
    // Read after the first frame without the shooter, so the 5 units gained next were flown with
    // no owner, launcher or target at all.
    const float before = bullet->m_position[2];
    Frame({target});
    EXPECT_NEAR(bullet->m_position[2], before + 5.0f, 1e-3f);
}

// The shooter and the target go right after binding their bullets, before
// the frame's forgetting: the bullets forget them at once, whatever order
// the frame's passes run in.
TEST_F(BulletArena, ActorsDeletedBeforeTheFramesForgettingAreForgottenAtOnce) {
    const HitArenaKind& kind = Kind("early_deleted_shooter",
                      BltKindText(2, 3, BltLaunch(5, 0, {{13, "1"}}),
                                  "record shot 5\n" + BltCommand("1", {{3, "1.0"}, {12, "5.0"}})));
    const HitArenaKind& targetKind = Kind("early_deleted_target", BltTargetText());
    // Run both ways round, so that each kind of pointer is seen to be cleared while the other one
    // stays.
    for (const bool shooterGoes : {true, false}) {
        SCOPED_TRACE(shooterGoes ? "the shooter goes" : "the target goes");
        TAcrCoreChara* shooter = PlaceOwn(kind, 0.0f, 0.0f);
        TAcrCoreChara* target = PlaceOwn(targetKind, 0.0f, 900.0f);
        ASSERT_TRUE(shooter->ShootBullet(kind.FindRow("fire", 41)));
        CBullet* bullet = shooter->GetListedBullet(0);
        ASSERT_NE(bullet, nullptr);
        // Set by hand, so the case does not depend on which target the launch chose.
        bullet->m_target = target;
        ASSERT_EQ(bullet->m_owner, shooter);
        ASSERT_EQ(bullet->GetLauncherChara(), shooter);
        DeleteOwn(shooterGoes ? shooter : target);
        if (shooterGoes) {
            EXPECT_EQ(bullet->m_owner, nullptr);
            EXPECT_EQ(bullet->m_launcher, nullptr);
            EXPECT_EQ(bullet->m_target, target);
        } else {
            EXPECT_EQ(bullet->m_owner, shooter);
            EXPECT_EQ(bullet->m_target, nullptr);
        }
        // The passes run with one actor gone, so they must get by with the pointers that are left.
        UpdateBullets(kBltFrame);
        UpdateAttackHits(kBltFrame);
        ForgetBulletActors();
        EXPECT_TRUE(bullet->IsAlive());
        // The remaining actor goes too, after the bullet has forgotten it, so the next round
        // begins with none of this round's characters.
        DeleteOwn(shooterGoes ? target : shooter);
        StopEverything();
    }
}

TEST_F(BulletArena, AHomingTargetThatDiesOrLeavesIsDropped) {
    const HitArenaKind& kind = Kind("homing_shooter",
                      BltKindText(2, 3, BltLaunch(5, 0, {{13, "1"}}), "record shot 5\n" + BltCommand(kBltHold)));
    const HitArenaKind& targetKind = Kind("homing_target", BltTargetText());
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* dying = m_arena->Place(targetKind, 2, 0.0f, 0.0f, 300.0f);
    // Owned by the test because it is deleted halfway; the dying one is just marked dead and later
    // revived, so it can stay with the arena.
    TAcrCoreChara* leaving = PlaceOwn(targetKind, 0.0f, 600.0f);
    CBullet* a = FireBullet(shooter, dying, Record(kind, 0), kind.FindRow("fire", 41), 0.0f);
    CBullet* b = FireBullet(shooter, leaving, Record(kind, 0), kind.FindRow("fire", 41), 0.0f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A first update with both targets present shows that they are kept, so the loss after the
    // next one is due to the death and the deletion.
    UpdateBullets(kBltFrame);
    EXPECT_EQ(a->GetHomingTarget(), dying);
    EXPECT_EQ(b->GetHomingTarget(), leaving);
    dying->GetState()->SetDead(true);
    DeleteOwn(leaving);
    UpdateBullets(kBltFrame);
    EXPECT_EQ(a->GetHomingTarget(), nullptr);
    EXPECT_EQ(b->GetHomingTarget(), nullptr);
    EXPECT_TRUE(a->IsAlive());
    // Alive again, the target would be a valid choice, so the null that remains shows that an
    // update does not look for a new one.
    dying->GetState()->SetDead(false);
    UpdateBullets(kBltFrame);
    EXPECT_EQ(a->GetHomingTarget(), nullptr) << "dropped for good";
}

// --- hits --------------------------------------------------------------------------------------------

struct BltReactionCase {
    const char* m_name;
    int32_t m_reaction;
    // Decides which of the two defenders is passed as the target; the one in reach of the bullet
    // is the same in either case.
    bool m_followStruck;
    bool m_alive;
    int32_t m_counter;  // program counter after the hit
};

TEST_F(BulletArena, AHitAnswersByTheReactionRowOfTheCurrentCommand) {
    // The program has three commands and the hit comes during command 1. Staying gives 1, the next
    // command 2, and stopping 3, one past the last. Reaction 5 appears twice because its answer
    // depends on whether the struck character is the one followed.
    const BltReactionCase cases[] = {
        {"stop", 1, false, false, 3},
        {"next command", 2, false, true, 2},
        {"next only for the follow target: struck", 5, true, true, 2},
        {"next only for the follow target: another", 5, false, true, 1},
        {"nothing", 3, false, true, 1},
    };
    for (const BltReactionCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_arena = std::make_unique<HitArena>(true);  // only this case's characters
        // Command 0 registers the attack (row 35, its collision record 1);
        // command 1 chases the target (29) with reaction row 0; then a hold.
        const std::string record = "record shot 5\n" + BltCommand("5", {{26, "0"}}) + BltCommand("29", {{26, "0"}}) +
                                   BltCommand(kBltHold) + BltCells(35, {{0, "0"}, {2, "1"}}) +
                                   BltCells(49, {{0, std::to_string(c.m_reaction)}});
        // The bullet starts at z = 290, 10 short of the struck body at 300. The attack's radius of
        // 20 and the body's 30 reach 50 together, so they touch without any flight, while the
        // other defender at 5000 is far out of reach.
        const HitArenaKind& kind = Kind("reaction_shooter", BltKindText(2, 3, BltLaunch(5, 0, {{6, "290.0"}}), record));
        const HitArenaKind& targetKind = Kind("reaction_target", BltTargetText());
        TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* followed = m_arena->Place(targetKind, 2, 0.0f, 0.0f, 5000.0f);
        TAcrCoreChara* struck = m_arena->Place(targetKind, 2, 0.0f, 0.0f, 300.0f);
        CBullet* bullet = FireBullet(shooter, c.m_followStruck ? struck : followed, Record(kind, 0),
                                     kind.FindRow("fire", 41), 0.0f);
        ASSERT_NE(bullet, nullptr);
        // The first command ends within the launch, so the attack is registered and the chase is
        // current before any update runs.
        ASSERT_EQ(bullet->m_programCounter, 1);
        EXPECT_EQ(bullet->m_followTarget.Get(), c.m_followStruck ? struck : followed);
        EXPECT_EQ(FindAttackTable(struck)->CountEntries(), 1);

        // The chase moves it toward its target; it is on the struck one already.
        UpdateAttackHits(kBltFrame);
        EXPECT_TRUE(struck->WasHit());
        EXPECT_EQ(bullet->IsAlive(), c.m_alive);
        EXPECT_EQ(bullet->m_programCounter, c.m_counter);
        EXPECT_EQ(FindAttackTable(struck)->CountEntries(), c.m_alive ? 1 : 0) << "a stopped bullet leaves no attack";
        StopEverything();
        // Stopping takes the attack out of the table for the surviving cases too, so nothing is
        // left to strike in the next one.
        EXPECT_EQ(FindAttackTable(struck)->CountEntries(), 0);
    }
}

// Only one whip ground effect runs at a time: a whip stopped before its end
// command, by its reaction row, its shooter's clearing or the stage's pool
// reset, lets its effect fade out all the same, or no later whip gets one.
TEST_F(BulletArena, AWhipStoppedBeforeItsEndCommandLetsItsGroundEffectFade) {
    struct Case {
        const char* m_name;
        // A plain function pointer is enough, since the lambdas below capture nothing and get what
        // they need as arguments.
        void (*m_stop)(CBullet* bullet, TAcrCoreChara* shooter);
    };
    const Case cases[] = {
        {"its reaction row", [](CBullet* bullet, TAcrCoreChara* shooter) { OnBulletHit(bullet, nullptr, shooter); }},
        {"its shooter's bullets cleared", [](CBullet*, TAcrCoreChara* shooter) { shooter->ClearBullets(); }},
        {"the stage's pool reset", [](CBullet*, TAcrCoreChara*) { ResetBulletPools(); }},
    };
    // The square starts, then the whip waits with reaction row 0 (stop).
    const std::string record = "record whip 5\n" + BltCommand("14") + BltCommand(kBltHold, {{26, "0"}}) +
                               BltCommand("16") + BltCells(49, {{0, "1"}});
    const HitArenaKind& kind = Kind("whip_shooter", BltKindText(2, 3, BltLaunch(5, 0), record));
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        ASSERT_TRUE(shooter->ShootBullet(kind.FindRow("fire", 41)));
        CBullet* bullet = shooter->GetListedBullet(0);
        ASSERT_EQ(bullet->m_programCounter, 1) << "waiting with its square";
        // 0 is the number of the square this bullet holds; -1, checked after the stop, means it
        // holds none.
        ASSERT_EQ(bullet->m_attachSquare, 0);
        vor::zodiv::CSfxWhipGround* whip = vor::zodiv::GetWhipGround();
        ASSERT_NE(whip, nullptr);
        EXPECT_EQ(whip->GetState(), vor::zodiv::CSfxWhipGround::APPEAR);

        c.m_stop(bullet, shooter);
        EXPECT_EQ(whip->GetState(), vor::zodiv::CSfxWhipGround::FADE) << "faded out as its end command would";
        EXPECT_EQ(bullet->m_attachSquare, -1);
        StopEverything();
        // Drops the stopped bullet from the shooter's list, so that entry 0 is the newly fired
        // whip in the next case.
        shooter->UpdateBullets();
        // Once faded the module frees it; here its teardown does.
        vor::zodiv::TermScreenEffectObjects();
    }
}

TEST_F(BulletArena, TheHitPassTurnsTheBulletsShapesTheWayItFlies) {
    // The attack's capsule runs 100 ahead along the bullet's own z axis;
    // the bullet flies along +x (an open straight move at speed 0 keeps it
    // in place with its basis built from the direction).
    const std::string blade = "record blade 7\n" + BltCells(85, {{0, "0"}, {1, "3"}}) +
                              BltCells(34, {{0, "1"}, {2, "10"}, {10, "100.0"}, {11, "1"}});
    // Row 35 names collision record 7, the capsule, so the attack does not use the sphere of
    // record 1. The second command flies along the x given in its cell 1, whereas the launch
    // itself faces +z.
    const HitArenaKind& kind =
        Kind("turning_shooter", BltKindText(2, 3, BltLaunch(5, 0),
                                            "record shot 5\n" + BltCommand("5", {{26, "0"}}) +
                                                BltCommand("1", {{1, "1.0"}}) + BltCells(35, {{0, "0"}, {2, "7"}}),
                                            blade));
    const HitArenaKind& targetKind = Kind("turning_target", BltTargetText());
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    // The two defenders stand equally far away on x and z. A capsule of length 100 along the
    // flight reaches the one at x = 90; laid along the launch direction it would strike the other
    // instead, so the pair tells the two apart.
    TAcrCoreChara* ahead = m_arena->Place(targetKind, 2, 90.0f, 0.0f, 0.0f);
    TAcrCoreChara* aside = m_arena->Place(targetKind, 2, 0.0f, 0.0f, 90.0f);
    CBullet* bullet = FireBullet(shooter, nullptr, Record(kind, 0), kind.FindRow("fire", 41), 0.0f);
    ASSERT_NE(bullet, nullptr);
    // The basis is built by this update, so the hit pass must come after it; the assertion below
    // makes sure the bullet has one.
    UpdateBullets(kBltFrame);
    ASSERT_EQ(bullet->m_useBasis, 1);
    float axes[9];
    GetBulletAxes(bullet, axes);
    const float alongX[3] = {1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(BltNear(axes + 6, alongX, 1e-5f)) << "its z axis is its direction";
    UpdateAttackHits(kBltFrame);
    EXPECT_TRUE(ahead->WasHit());
    EXPECT_FALSE(aside->WasHit());
}

// --- the way back -----------------------------------------------------------------------------------

TEST_F(BulletArena, AThrownBulletReturnsToItsShooterWhereverItWent) {
    // Out 300 along +z at 20 a frame, then home in on the launcher (aim 1)
    // until it is within a step of it.
    const HitArenaKind& kind = Kind("return_shooter",
                      BltKindText(2, 3, BltLaunch(5, 0),
                                  "record shot 5\n" + BltCommand("1", {{3, "1.0"}, {11, "300.0"}, {12, "20.0"}}) +
                                      BltCommand("3", {{11, "0.0"}, {12, "20.0"}, {13, "1"}, {18, "1.0"}})));
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(shooter->ShootBullet(kind.FindRow("fire", 41)));
    CBullet* bullet = shooter->GetListedBullet(0);
    float farthest = 0.0f;
    int32_t frames = 0;
    // Ends when the shooter's step drops the returned bullet from its list, or after 200 frames.
    // The way out takes 300 / 20 = 15 frames, so the limit leaves ample room for the way back.
    for (; frames < 200 && shooter->GetBulletCount() > 0; ++frames) {
        // The shooter walks sideways meanwhile.
        HitArena::Move(shooter, 2.0f * static_cast<float>(frames), 0.0f, 0.0f);
        Frame({shooter});
        float at[3];
        shooter->GetWorldPosition(at);
        // Measured from where the shooter is now, not from where it threw, because it moves 2
        // further each frame.
        farthest = std::max(farthest, std::hypot(bullet->m_position[0] - at[0], bullet->m_position[2] - at[2]));
    }
    // One step of 20 below the 300 of the outward command.
    EXPECT_GE(farthest, 280.0f);
    EXPECT_EQ(shooter->GetBulletCount(), 0) << "back within 200 frames, and let go";
    EXPECT_LT(frames, 200);
    float at[3];
    shooter->GetWorldPosition(at);
    // The pooled object keeps its last position after it is returned, so it can still be read. The
    // bound allows one step of 20 and a little for the shooter walking on.
    EXPECT_LT(std::hypot(bullet->m_position[0] - at[0], bullet->m_position[2] - at[2]), 25.0f) << "at the shooter";
    EXPECT_EQ(BltCount(GetBulletPools().m_activeBullets), 0);
}

TEST_F(BulletArena, OnlyABulletWaitingInAnOpenCommandIsCalledBack) {
    struct Case {
        const char* m_name;
        std::string m_command;
        bool m_advances;
    };
    // A distance in cell 11 makes the straight move end by itself, so it is not open to a recall;
    // the chase stays open even with one. The holding command waits as well but is not among those
    // that a recall moves on.
    const Case cases[] = {
        {"open straight", BltCommand("1", {{3, "1.0"}, {12, "1.0"}}), true},
        {"straight with a distance", BltCommand("1", {{3, "1.0"}, {11, "500.0"}, {12, "1.0"}}), false},
        {"follow", BltCommand("4"), true},
        {"chase", BltCommand("29"), true},
        {"chase with distance", BltCommand("31", {{11, "500.0"}}), true},
        {"other waiting command", BltCommand(kBltHold), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const HitArenaKind& kind = Kind("callback_shooter",
                          BltKindText(2, 3, BltLaunch(5, 0), "record shot 5\n" + c.m_command + BltCommand(kBltHold)));
        TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* other = m_arena->Place(kind, 2, 100.0f, 0.0f, 0.0f);
        CBullet* bullet = FireBullet(shooter, nullptr, Record(kind, 0), kind.FindRow("fire", 41), 0.0f);
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(IsBulletWaitingOpen(bullet), c.m_advances);
        AdvanceWaitingBullet(bullet, other);
        // The hold added after each case's command stops the counter at 1, so a recall counts as
        // exactly one step.
        EXPECT_EQ(bullet->m_programCounter, c.m_advances ? 1 : 0);
        StopEverything();
        AdvanceWaitingBullet(bullet, other);  // returned: nothing happens
        EXPECT_FALSE(bullet->IsAlive());
    }
}

// --- no allocation ------------------------------------------------------------------------------------

TEST_F(BulletArena, FiringFlyingHittingAndStoppingAllocateNothing) {
    const std::string sub = BltLaunch(6, 1, {{13, "1"}, {14, "2000.0"}});
    const HitArenaKind& kind = Kind("alloc_shooter",
                      BltKindText(2, 3, BltLaunch(5, 0, {{13, "1"}, {14, "2000.0"}, {16, "10"}, {17, "60"}}),
                                  "record shot 5\n" + BltCommand("5", {{26, "0"}}) + BltCommand("8", {{26, "0"}}) +
                                      BltCommand("1", {{3, "1.0"}, {11, "200.0"}, {12, "10.0"}}) + sub +
                                      BltCells(35, {{0, "0"}, {2, "1"}}) + "record blade 6\n" +
                                      BltCommand("3", {{11, "400.0"}, {12, "8.0"}, {13, "2"}, {18, "0.2"}})));
    const HitArenaKind& targetKind = Kind("alloc_target", BltTargetText());
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    std::vector<TAcrCoreChara*> targets;
    for (int32_t i = 0; i < 3; ++i) targets.push_back(m_arena->Place(targetKind, 2, 300.0f * (i - 1), 0.0f, 400.0f));
    const uint8_t* launch = kind.FindRow("fire", 41);
    // Everything made once first (tables, registry, first use of the pools).
    ASSERT_TRUE(shooter->ShootBullet(launch));
    Frame({shooter});
    StopEverything();
    // Takes the stopped warm-up bullet out of the shooter's list, so the measured run starts with
    // an empty one.
    shooter->UpdateBullets();

    // From here to the second count there are no assertions and no containers, so the difference
    // belongs to the bullet code and the hit pass alone.
    const int64_t before = testsupport::CountAllocations();
    int32_t fired = 0;
    for (int32_t frame = 0; frame < 120; ++frame) {
        // One attempt in three frames makes 40 in 120. The count leaves out refused shots, and
        // more than 30 must succeed, or an empty pool could make the test pass without much being
        // fired.
        if (frame % 3 == 0 && shooter->ShootBullet(launch)) ++fired;
        Frame({shooter});
    }
    StopEverything();
    shooter->ClearBullets();
    EXPECT_EQ(testsupport::CountAllocations() - before, 0);
    EXPECT_GT(fired, 30);
    // With everything stopped the pool is full again, so no parent or child was lost during the
    // run.
    EXPECT_EQ(BltCount(GetBulletPools().m_freeBullets), BULLET_POOL_SIZE);
}

}  // namespace
