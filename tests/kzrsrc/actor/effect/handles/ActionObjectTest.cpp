// Action objects: kit effects, prop actors and point trails carried by a
// pooled bullet follow it as it moves and turns; a bullet that ends ends and
// returns everything it carries, sub-bullets included; the pools hand out
// what they hold and then nothing; and recycling them allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ResidentEffects.h"
#include "../../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "AcnData.h"
#include "ActionDataCompiler.h"
#include "ActionEffect.h"
#include "AllocationCountingNew.h"
#include "BisManager.h"
#include "Bullet.h"
#include "EffectKitWriter.h"
#include "EffectModel.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "HierarchyObject.h"
#include "OptionSettings.h"
#include "PackageWriter.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "TraceCtrl.h"
#include "ZodivMatrix.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace kit = platform::effectkit;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// One step at sixty frames a second. Bullet updates and the kit's clock are both stepped by it,
// but separately, so a test decides which of the two has moved on.
constexpr float kHierFrame = 1.0f / 60.0f;
// A quarter turn in radians, rounded to float. Turned points therefore miss the whole numbers in
// the tables by a little, which is why positions are compared within 1e-3.
constexpr float kHierQuarter = 1.5707964f;

// A row of the action-data text from the cells it sets; the others are 0.
std::string HierRow(int32_t type, const std::map<int32_t, std::string>& cells) {
    // Cells are positional in the text, so gaps must be written out: type 8 with only cell 3 set
    // to "5.0" becomes "row 8 0 0 0 5.0". An empty map leaves last at -1, and the row then has a
    // type and no cells.
    int32_t last = -1;
    for (const auto& [index, text] : cells) last = index > last ? index : last;
    std::string row = "row " + std::to_string(type);
    for (int32_t i = 0; i <= last; ++i) {
        auto it = cells.find(i);
        row += " " + (it != cells.end() ? it->second : std::string("0"));
    }
    return row + "\n";
}

std::string HierFloat(float value) {
    // Room for the small numbers the tests use; snprintf would cut off a value whose text needs
    // more than 31 characters.
    char text[32];
    std::snprintf(text, sizeof(text), "%.6f", static_cast<double>(value));
    return text;
}

// A kit-effect row: offset, angles in degrees, scale 1, white.
std::string HierEffectRow(const char* name, Vector3 offset, Vector3 degrees, int32_t kill, int32_t loop) {
    // Cell 12 names the effect, 18 decides whether a stop kills the instance or lets it finish,
    // and 20 whether it starts again after its end. Cells 0 to 2 and 13 are not set here, so
    // HierRow fills them with 0.
    std::map<int32_t, std::string> cells = {{12, name}, {18, std::to_string(kill)}, {19, "0.0"},
                                             {20, std::to_string(loop)}};
    // Three runs of three are filled side by side: offset in 3 to 5, degrees in 6 to 8, scale in 9
    // to 11. For i = 1 that is cells 4, 7 and 10.
    for (int32_t i = 0; i < 3; ++i) {
        cells[3 + i] = HierFloat(offset[i]);
        cells[6 + i] = HierFloat(degrees[i]);
        cells[9 + i] = "1.0";
    }
    for (int32_t i = 14; i < 18; ++i) cells[i] = "1.0";
    return HierRow(10, cells);
}

// A one-node effect. Its two frame counts set how long it lives: with 600 and 30 it is still
// running whenever a test looks at it, while 1 and 2 let it end within a few kit frames.
kit::EffectDescription HierEffect(const char* name, int32_t emit, int32_t life) {
    kit::EffectDescription effect;
    effect.name = name;
    kit::NodeDescription node;
    node.emitFrames = emit;
    node.particleFrames = life;
    effect.nodes = {node};
    return effect;
}

// The row types bullets attach.
enum : int32_t { HIER_TRACE_ROW = 8, HIER_EFFECT_ROW = 10, HIER_MODEL_ROW = 47 };

// Counts by walking the links, so it checks the chain itself and not a stored size. The list must
// end in a null link; an empty one gives 0.
int32_t HierCount(const CPoolList& list) {
    int32_t n = 0;
    for (const CPoolLink* link = list.m_head; link != nullptr; link = link->m_next) ++n;
    return n;
}

// Reads sixteen floats column by column, so elements 12 to 14 are the translation. The tests rely
// on the same layout when they pass m_matrix + 12 as a point.
Matrix4 HierMatrix(const float m[16]) {
    Matrix4 out;
    for (int32_t c = 0; c < 4; ++c) out.setCol(c, Vector4(m[4 * c], m[4 * c + 1], m[4 * c + 2], m[4 * c + 3]));
    return out;
}

void HierExpectMatrix(const Matrix4& expected, const float* actual) {
    // A fatal assertion leaves only this helper, not the test that called it: a null matrix is
    // reported once and the test goes on.
    ASSERT_NE(actual, nullptr);
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r)
            EXPECT_NEAR(actual[4 * c + r], expected.getElem(c, r), 1e-3f) << "column " << c << " row " << r;
}

// Unlike the matrix helper this one does not check for null, so the caller must pass three
// readable floats.
void HierExpectPoint(const float* actual, Vector3 expected) {
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3f) << "axis " << i;
}

// T * O * spin * B * C * S, from the library's rotations.
Matrix4 HierReference(const CHierarchyObject& o, float spinB) {
    // The rightmost factor acts first: scale, C, B, spin, orientation, then position. The
    // reference reads angles only and knows nothing of m_basis, so it must not be used for an
    // object with m_useBasis set. spinB is added to B's z angle, in radians.
    const auto v = [](const float* p) { return Vector3(p[0], p[1], p[2]); };
    return Matrix4::translation(v(o.m_position)) * Matrix4::rotationZYX(v(o.m_orientation)) *
           Matrix4::rotationZYX(v(o.m_spin)) *
           Matrix4::rotationZYX(Vector3(o.m_rotationB[0], o.m_rotationB[1], o.m_rotationB[2] + spinB)) *
           Matrix4::rotationZYX(v(o.m_rotationC)) * Matrix4::scale(v(o.m_scale));
}

// --- matrices without the kit ------------------------------------------------------------

TEST(HierarchyMatrix, EulerRowsAreTheAxesOfTheLibrarysZyxRotation) {
    // One triple turns about all three axes, so a wrong order of rotations shows; the two single
    // turns pin down the sign about x and about z.
    for (const Vector3 angles : {Vector3(0.3f, -1.1f, 2.0f), Vector3(kHierQuarter, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -0.7f)}) {
        float rows[9];
        EulerToMatrix(angles.getX(), angles.getY(), angles.getZ(), rows);
        const Vectormath::Aos::Matrix3 reference = Vectormath::Aos::Matrix3::rotationZYX(angles);
        // getElem takes the column first, so row r of the result is compared with column r of the
        // reference, which is where the rotation sends axis r.
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(rows[3 * r + i], reference.getElem(r, i), 1e-6f);
    }
}

// Queues one basis per direction with DeferBasis, lets a pool reset build them all, and holds each
// against BasisFromDirection called alone. A change to the arithmetic of either path must give the
// same bits in the other.
TEST(HierarchyMatrix, BasesBuiltTogetherEqualEachBuiltAloneBitForBit) {
    // Enough waiting bases for groups of eight and four and a rest of one at
    // a time; level and nearly vertical ones, refused ones (no length, not
    // finite, squares under- or overflowing), and one whose object went.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // 1e-30 squared is 1e-60, which rounds to zero in a float, and 1e20 squared is 1e40, above the
    // float maximum of about 3.4e38. In {1e-20f, 1, 0} only the square of x vanishes, and the
    // length is still 1.
    const float directions[][3] = {
        {0, 0, 1},     {1, 0, 0},       {3, 4, 12},      {0.3f, -2, 0.1f}, {0, 1, 0},        {0, -5, 0},
        {1e-3f, 1, 0}, {0, 1, 1e-5f},   {0, 0, 0},       {nan, 0, 1},      {inf, 0, 0},      {1e-30f, 0, 1e-30f},
        {0, 0, -1},    {1e20f, 1e20f, 0}, {1e-20f, 1, 0}, {-7, 0.5f, -2},   {2, -1e-4f, 0},   {0.6f, 0.8f, 0},
        {-1, -1, -1},  {5e-3f, -1, 5e-3f},
    };
    constexpr size_t kCount = sizeof(directions) / sizeof(directions[0]);
    // Picks {0, -5, 0}. Its object is destroyed after it was queued and before the build, so a
    // waiting object has to leave the queue when it dies.
    constexpr size_t kGone = 5;
    // Builds whatever was still waiting from earlier, so that the queue holds only the bases of
    // this test.
    ResetBulletPools();
    // Held by pointer so that an object stays at its address while the vector grows and its basis
    // waits, and so that a single one can be destroyed.
    std::vector<std::unique_ptr<CHierarchyObject>> objects;
    for (size_t i = 0; i < kCount; ++i) {
        objects.push_back(std::make_unique<CHierarchyObject>());
        for (float& row : objects.back()->m_basis) row = 7.0f;  // left so by a refused basis
        objects.back()->DeferBasis(directions[i]);
    }
    objects[kGone].reset();
    ResetBulletPools();  // builds every waiting basis
    for (size_t i = 0; i < kCount; ++i) {
        if (i == kGone) continue;
        float expected[9];
        // The same 7s as in the object: a refused direction must leave them untouched on both
        // sides, and a partly written basis would show.
        for (float& row : expected) row = 7.0f;
        const bool built = BasisFromDirection(directions[i], expected);
        // Compares bytes, not values: a zero of the other sign or a difference in the last bit
        // fails.
        EXPECT_EQ(std::memcmp(objects[i]->m_basis, expected, sizeof(expected)), 0) << "direction " << i;
        EXPECT_EQ(objects[i]->m_useBasis, built ? 1 : 0) << "direction " << i;
        EXPECT_EQ(objects[i]->m_basisPending, 0) << "direction " << i;
    }
}

// Sends one point through the matrix for each pose. The points are chosen so that applying the
// steps in another order gives a different answer; the parent's move by 1000 along z shows that
// the parent acts last.
TEST(HierarchyMatrix, TheLocalTransformAppliesScaleThenRotationsThenPosition) {
    struct Case {
        const char* name;
        void (*pose)(CHierarchyObject&);
        Vector3 point;     // in the object
        Vector3 expected;  // in the world (parent: a move by (0, 0, 1000))
    };
    const Case cases[] = {
        {"position", [](CHierarchyObject& o) { o.m_position[0] = 7.0f; }, Vector3(1, 2, 3), Vector3(8, 2, 1003)},
        {"scale before the quarter turn about y",
         [](CHierarchyObject& o) {
             // (1, 0, 0) grows to (2, 0, 0), the turn about y takes it to (0, 0, -2), and the
             // parent makes that 998. Turning first would leave the scale of x without effect and
             // give 999.
             o.m_scale[0] = 2.0f;
             o.m_orientation[1] = kHierQuarter;
         },
         Vector3(1, 0, 0), Vector3(0, 0, 998)},
        {"basis instead of the angles",
         [](CHierarchyObject& o) {
             o.m_orientation[1] = kHierQuarter;  // ignored
             // The rows are the images of x, y and z, so (3, 0, 0) becomes (0, 3, 0). Had the
             // orientation been used instead, the point would have ended at (0, 0, 997).
             const float basis[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // right = +y, up = -x
             std::copy(basis, basis + 9, o.m_basis);
             o.m_useBasis = 1;
         },
         Vector3(3, 0, 0), Vector3(0, 3, 1000)},
        {"spin under the orientation",
         [](CHierarchyObject& o) {
             // (1, 0, 0) goes to (0, 1, 0) by the spin and to (0, 0, 1) by the orientation, hence
             // 1001. In the other order the turn about x would do nothing to the point, and it
             // would end at (0, 1, 1000).
             o.m_spin[2] = kHierQuarter;         // x -> y first
             o.m_orientation[0] = kHierQuarter;  // then y -> z
         },
         Vector3(1, 0, 0), Vector3(0, 0, 1001)},
        {"extra rotation C before B",
         [](CHierarchyObject& o) {
             // C takes (1, 0, 0) to (0, 0, -1) and B takes that to (0, 1, 0). With B first the
             // point would end at (0, 0, 999).
             o.m_rotationC[1] = kHierQuarter;  // x -> -z first
             o.m_rotationB[0] = kHierQuarter;  // then -z -> +y
         },
         Vector3(1, 0, 0), Vector3(0, 1, 1000)},
    };
    const float parent[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1000, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position case sets no scale, so it also depends on a new object having a scale of
        // one. A cleared object is different: its scale is zero.
        CHierarchyObject object;
        c.pose(object);
        float world[16], world2[16];
        object.GetMatrix(world, parent);
        object.GetMatrix2(world2, parent);
        const Vector4 p = HierMatrix(world) * Vector4(c.point, 1.0f);
        const float moved[3] = {p.getX(), p.getY(), p.getZ()};
        HierExpectPoint(moved, c.expected);
        for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(world[i], world2[i]) << "one body for both slots";
        // The basis case is left out because the reference is built from the angles, which that
        // case has set only to show that they are ignored.
        if (object.m_useBasis == 0) HierExpectMatrix(Matrix4::translation(Vector3(0, 0, 1000)) * HierReference(object, 0.0f), world);
    }
}

// Records its updates: order, frame time and the matrix it was given.
class HierRecorder : public CHierarchyObject {
public:
    HierRecorder(std::vector<const HierRecorder*>* log, bool alive) : m_log(log), m_alive(alive) {
        // The child list takes its links from the recorder's own array of four, so that is how
        // many children it has room for. The root below uses three.
        ShareListStorage(m_children, m_links, 4);
        m_scale[0] = m_scale[1] = m_scale[2] = 1.0f;
    }
    // Does not go on to its own children. The test can thus tell that UpdateChildren itself walks
    // down the tree. The matrix is copied because the pointer is only known to be good during the
    // call.
    void Update(float dt, const float* parent) override {
        m_log->push_back(this);
        m_dt = dt;
        std::copy(parent, parent + 16, m_given);
    }
    bool IsAlive() const override { return m_alive; }

    // Borrowed and shared by all recorders of a test, so that their order across the tree can be
    // read from one list; it must outlive them.
    std::vector<const HierRecorder*>* m_log;
    bool m_alive;
    float m_dt = 0.0f;
    float m_given[16] = {};
    CPoolLink m_links[4] = {};
};

// The orphan hangs under the dead child and is alive itself, yet must not be updated: a dead
// object cuts off everything below it.
TEST(HierarchyMatrix, ChildrenAreUpdatedInOrderUnderTheirParentsWorldMatrixAndTheDeadAreSkipped) {
    std::vector<const HierRecorder*> log;
    HierRecorder root(&log, true), first(&log, true), dead(&log, false), last(&log, true);
    HierRecorder grandchild(&log, true), orphan(&log, true);
    root.AddChild(&first);
    root.AddChild(&dead);
    root.AddChild(&last);
    first.AddChild(&grandchild);
    dead.AddChild(&orphan);
    first.m_position[0] = 5.0f;
    first.m_orientation[1] = kHierQuarter;
    // A move by 7 along y, a value that no child has, so it can be recognised wherever it turns
    // up.
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 7, 0, 1};

    UpdateChildren(&root, 0.5f, matrix);
    // Depth first: the grandchild comes right after its parent and before the next sibling.
    ASSERT_EQ(log, (std::vector<const HierRecorder*>{&first, &grandchild, &last}));
    EXPECT_EQ(first.m_dt, 0.5f);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(first.m_given[i], matrix[i]);
    // A child's children get its own world matrix, without the parent's.
    float world[16];
    // With no parent the result is the child's own transform alone.
    first.GetMatrix(world, nullptr);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(grandchild.m_given[i], world[i]);
    EXPECT_NEAR(world[12], 5.0f, 1e-6f);
    // The 7 from the matrix given to the root's children is absent here, so it was not multiplied
    // into what the grandchild received.
    EXPECT_NEAR(world[13], 0.0f, 1e-6f);

    // The grandchild goes too, although it is still linked to first, because the walk reaches it
    // only through its parent.
    root.RemoveChild(&first);
    log.clear();
    UpdateChildren(&root, 0.5f, matrix);
    EXPECT_EQ(log, (std::vector<const HierRecorder*>{&last}));
    // A clear drops the children and the transform.
    root.Clear();
    EXPECT_EQ(root.m_children.m_head, nullptr);
    EXPECT_EQ(root.m_scale[0], 0.0f);
}

// --- pooled objects on the kit -------------------------------------------------------------

class ActionObjects : public ::testing::Test {
protected:
    // Engine, window, renderer and the published effect files are made once for all tests of the
    // fixture. The order matters, as the renderer is set up from the window description; a failed
    // step returns at once and leaves out the later ones.
    static void SetUpTestSuite() {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        s_description.m_window = renderingtest::OpenTestWindow("ActionObjects", 64, 36);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&s_description), PE_NOERR);
        s_dir = new testsupport::TempDir;
        // Two lifetimes are needed: one effect that is still running when a bullet ends, and one
        // that ends by itself while its bullet flies on.
        ASSERT_NO_FATAL_FAILURE(handlestest::PublishResidentEffects(
            s_dir->path(), {HierEffect("fx_loop", 600, 30), HierEffect("fx_short", 1, 2)}));
    }
    static void TearDownTestSuite() {
        // Names and files go first, then the renderer, its window and last the engine, roughly the
        // set-up in reverse.
        FnameTable::Free();
        delete s_dir;
        PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
        TerminateEngine();
    }

    void SetUp() override {
        SetOptionBloodColor(0);
        ASSERT_NO_FATAL_FAILURE(handlestest::LoadResidentEffects());
        // The manager is added as a child of this root, and TearDown deletes only the root.
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        const CHash asset("prop_asset");
        m_manager->EntryAsset(asset, 3);
        // Two grenades are made, numbers 0 and 1. The pool test counts on the third request for a
        // prop failing.
        ASSERT_NE(m_manager->EntryModel(CHash("grenade"), asset, 2, -1), nullptr);
        // Four trails in all, which is the limit the pool test runs into.
        vor::zodiv::CTraceCtrl::Init(4);
        ResetBulletPools();
    }
    void TearDown() override {
        // Bullets are ended while the kit, the trails and the props still exist, because stopping
        // what they carry reaches into all three. Only then are those taken down, and the last
        // line checks that no kit instance has outlived them.
        StopAll();
        ResetBulletPools();
        vor::zodiv::CTraceCtrl::Term();
        delete m_root;
        CBisManager::Destroy();
        EXPECT_EQ(kit::testing::LiveInstanceCount(), 0);
    }

    // Ends every active bullet by moving its program counter to its command count; the update that
    // follows does the stopping and the return to the pools. Sub-bullets are not in the active
    // list and end with their parent.
    static void StopAll() {
        CBulletPools& pools = GetBulletPools();
        for (CPoolLink* link = pools.m_activeBullets.m_head; link != nullptr; link = link->m_next) {
            auto* bullet = static_cast<CBullet*>(link->m_object);
            bullet->m_programCounter = bullet->m_commandCount;
        }
        UpdateBullets(kHierFrame);
    }

    // The record "shot" of the Bullet chunk, from its rows.
    const uint8_t* Record(const std::string& rows) {
        std::vector<uint8_t> bytes;
        std::string error;
        // A fatal assertion cannot be used in a function that returns a value, so a failed compile
        // is reported here and the function carries on.
        EXPECT_TRUE(CompileActionData("chunk Bullet\nrecord shot 0\n" + rows, &bytes, &error)) << error;
        // Attached objects keep pointers to their rows, so each manager is held in m_data. Members
        // are destroyed after TearDown, which means the rows are still there when the last bullets
        // are stopped.
        m_data.push_back(std::make_unique<CAcnLoadDataManager>());
        EXPECT_TRUE(m_data.back()->ReadChunks(bytes.data(), static_cast<int32_t>(bytes.size())));
        return AcnGetTableEntry(m_data.back()->GetChunk(ACN_BULLET), 0);
    }

    // A bullet taken from the pool and made active, at the origin, alive.
    static CBullet* Fire() {
        CBulletPools& pools = GetBulletPools();
        // Taking only looks up a free bullet and does not unlink it; until Remove is called, the
        // next take would return the same one. Null means that the pool is empty.
        CBullet* bullet = TakeBullet();
        if (bullet == nullptr) return nullptr;
        pools.m_freeBullets.Remove(bullet);
        bullet->Reset();
        GiveBulletListStorages(bullet);
        // As placement does: a clear keeps the spin and reference fields.
        for (int32_t i = 0; i < 3; ++i) {
            bullet->m_scale[i] = 1.0f;
            bullet->m_spin[i] = 0.0f;
            bullet->m_reference[i] = 0.0f;
        }
        // A bullet has ended when its counter has reached its command count. With no commands a
        // counter at zero would already be at the end, so one command is what keeps it alive.
        bullet->m_commandCount = 1;
        pools.m_activeBullets.Add(bullet);
        return bullet;
    }

    // As a bullet command attaches: started at the bullet's matrix, then
    // moved from the free list into the bullet's list.
    static CActionEffect* AttachEffect(CBullet* bullet, const uint8_t* row) {
        CActionEffect* effect = TakeActionEffect();
        float matrix[16];
        bullet->GetMatrix2(matrix, nullptr);
        // A failed start returns before the Remove, so the object has never left the free list and
        // nothing needs undoing. With an empty pool the null test comes first and Start is not
        // called.
        if (effect == nullptr || !effect->Start(row, matrix, nullptr)) return nullptr;
        GetBulletPools().m_freeEffects.Remove(effect);
        bullet->Effects().Add(effect);
        return effect;
    }
    static CActionModelEffect* AttachModel(CBullet* bullet, const uint8_t* row) {
        CActionModelEffect* model = TakeActionModelEffect();
        float matrix[16];
        bullet->GetMatrix2(matrix, nullptr);
        // This start can also fail with a free object at hand, when no prop is left to carry; the
        // object then stays in the free list as above.
        if (model == nullptr || !model->Start(row, matrix, nullptr)) return nullptr;
        GetBulletPools().m_freeModels.Remove(model);
        bullet->Models().Add(model);
        return model;
    }
    static CActionTrace* AttachTrace(CBullet* bullet, const uint8_t* row) {
        CActionTrace* trace = TakeActionTrace();
        float matrix[16];
        // Trails start from GetMatrix, effects and props from GetMatrix2. The two are not
        // interchangeable for a bullet: its spin angle is expected to turn the trails and leave
        // the rest as it is.
        bullet->GetMatrix(matrix, nullptr);
        if (trace == nullptr || !trace->Start(row, matrix)) return nullptr;
        GetBulletPools().m_freeTraces.Remove(trace);
        bullet->Traces().Add(trace);
        return trace;
    }

    static void KitFrame() {
        // The step is set before the update that uses it. UpdateBullets does not stand in for this
        // call: effects age and end only when a test runs kit frames.
        CBisManager::SetTimeStep(kHierFrame, kHierFrame);
        CBisManager::Update(kHierFrame);
        CBisManager::Draw(nullptr);
    }
    // Most callers read the result without a null check, so the id must belong to an instance the
    // kit still knows.
    static const CBisInstance* Instance(int64_t id) { return CBisManager::GetInstance()->FindInstance(id); }
    // The trail's newest pair of points.
    static void TracePoints(int32_t id, float a[3], float b[3]) {
        const vor::zodiv::CTraceIns* trail = vor::zodiv::CTraceCtrl::GetTraceIns(id);
        ASSERT_NE(trail, nullptr);
        // The history is a ring and the write index is the next slot to fill, so the newest pair
        // lies one before it. Adding the capacity keeps the number from going negative: index 0 of
        // 8 gives (0 + 8 - 1) % 8 = 7.
        const int32_t last = (trail->GetWriteIndex() + trail->GetCapacity() - 1) % trail->GetCapacity();
        // Points are stored four floats apart, and only the first three are coordinates.
        std::copy(trail->GetHistoryA() + 4 * last, trail->GetHistoryA() + 4 * last + 3, a);
        std::copy(trail->GetHistoryB() + 4 * last, trail->GetHistoryB() + 4 * last + 3, b);
    }

    // Point A (5, 0, 0), point B (0, 0, 20); eight points of four steps.
    static std::string TraceRow() {
        // Cells 3 to 5 and 7 to 9 hold the two points, 14 to 16 the texture numbers and 17 the
        // lag. ATrailTakesItsLookFromItsRow and the expected trail points depend on these values,
        // so change them together.
        std::map<int32_t, std::string> cells = {{3, "5.0"}, {4, "0.0"}, {5, "0.0"}, {7, "0.0"}, {8, "0.0"},
                                                 {9, "20.0"}, {10, "1"}, {11, "8"}, {12, "4"}, {13, "0"},
                                                 {14, "1"}, {15, "2"}, {16, "3"}, {17, "0.1"}};
        for (int32_t i = 18; i < 26; ++i) cells[i] = "1.0";
        cells[26] = "0.0";
        cells[27] = "0.0";
        cells[28] = "1.0";
        cells[29] = "1.0";
        return HierRow(HIER_TRACE_ROW, cells);
    }
    // The first grenade, placed (0, 5, 0) on its bullet; action cell as given.
    static std::string ModelRow(const std::string& action) {
        // Cells 5 to 7 are the offset. An action of "0" plays nothing, while "1|ATN_SPIN" puts one
        // more request in the prop's queue, which the ending test counts.
        std::map<int32_t, std::string> cells = {{0, "1"}, {1, action}, {5, "0.0"}, {6, "5.0"}, {7, "0.0"}};
        for (int32_t i = 8; i < 11; ++i) cells[i] = "0.0";
        for (int32_t i = 11; i < 14; ++i) cells[i] = "1.0";
        return HierRow(HIER_MODEL_ROW, cells);
    }

    // Static members belong to the whole suite, the others to a single test, since gtest makes a
    // new fixture object for each.
    static inline PRenderWindowDescription s_description;
    static inline testsupport::TempDir* s_dir = nullptr;
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    std::vector<std::unique_ptr<CAcnLoadDataManager>> m_data;
};

// Everything is attached while the bullet is at the origin and the pose is set afterwards, so a
// right result can only come from the update. Points are checked against numbers worked out by
// hand, full matrices against the library's rotations.
TEST_F(ActionObjects, EffectsPropsAndTrailsFollowTheirBulletAsItMovesAndTurns) {
    struct Case {
        const char* name;
        void (*pose)(CBullet&);
        Vector3 effect;  // where the effect placed (0, 0, 10) on the bullet is
        Vector3 prop;    // the prop placed (0, 5, 0)
        Vector3 traceA;  // the trail's points (5, 0, 0) and (0, 0, 20)
        Vector3 traceB;
    };
    const Case cases[] = {
        {"moved", [](CBullet& b) {
             // The offsets are simply added: (0, 0, 10) lands at z = -50 + 10 = -40 and the
             // trail's far point at -50 + 20 = -30.
             b.m_position[0] = 100.0f;
             b.m_position[2] = -50.0f;
         }, Vector3(100, 0, -40),
         Vector3(100, 5, -50), Vector3(105, 0, -50), Vector3(100, 0, -30)},
        {"turned a quarter about y",
         [](CBullet& b) {
             // The turn about y sends z to x and x to -z. The effect's (0, 0, 10) becomes (10, 0,
             // 0), at 110 in the world; the trail's (5, 0, 0) becomes (0, 0, -5). The prop's
             // offset lies on the axis and stays.
             b.m_position[0] = 100.0f;
             b.m_orientation[1] = kHierQuarter;
         },
         Vector3(110, 0, 0), Vector3(100, 5, 0), Vector3(100, 0, -5), Vector3(120, 0, 0)},
        {"spun a quarter about x", [](CBullet& b) { b.m_spin[0] = kHierQuarter; }, Vector3(0, -10, 0),
         Vector3(0, 0, 5), Vector3(5, 0, 0), Vector3(0, -20, 0)},
        {"grown twice", [](CBullet& b) { b.m_scale[0] = b.m_scale[1] = b.m_scale[2] = 2.0f; }, Vector3(0, 0, 20),
         Vector3(0, 10, 0), Vector3(10, 0, 0), Vector3(0, 0, 40)},
        {"the spin angle turns only the trails", [](CBullet& b) { b.m_spinAngle = kHierQuarter; }, Vector3(0, 0, 10),
         Vector3(0, 5, 0), Vector3(0, 5, 0), Vector3(0, 0, 20)},
    };
    // The same effect is listed twice, the second time with angles, so that row index 1 checks the
    // row's own rotation apart from the bullet's.
    const uint8_t* record = Record(HierEffectRow("fx_loop", Vector3(0, 0, 10), Vector3(0, 0, 0), 1, 0) +
                                   HierEffectRow("fx_loop", Vector3(0, 0, 10), Vector3(30, 90, 0), 1, 0) +
                                   ModelRow("0") + TraceRow());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBullet* bullet = Fire();
        ASSERT_NE(bullet, nullptr);
        CActionEffect* effect = AttachEffect(bullet, AcnFindRecordRow(record, HIER_EFFECT_ROW, 0));
        CActionEffect* turned = AttachEffect(bullet, AcnFindRecordRow(record, HIER_EFFECT_ROW, 1));
        CActionModelEffect* model = AttachModel(bullet, AcnFindRecordRow(record, HIER_MODEL_ROW, 0));
        CActionTrace* trace = AttachTrace(bullet, AcnFindRecordRow(record, HIER_TRACE_ROW, 0));
        ASSERT_TRUE(effect != nullptr && turned != nullptr && model != nullptr && trace != nullptr);
        // Before any update the effect is already at its offset, so Start has used the matrix it
        // was given.
        HierExpectPoint(Instance(effect->GetInstanceId())->m_matrix + 12, Vector3(0, 0, 10));

        c.pose(*bullet);
        UpdateBullets(kHierFrame);

        const float* placed = Instance(effect->GetInstanceId())->m_matrix;
        HierExpectPoint(placed + 12, c.effect);
        // No spin angle goes into the reference. In the last case this demands that effect and
        // prop stay unturned while point A of the trail moves from (5, 0, 0) to (0, 5, 0).
        const Matrix4 parent = HierReference(*bullet, 0.0f);
        HierExpectMatrix(parent * Matrix4::translation(Vector3(0, 0, 10)), placed);
        // The row's angles: rotations about z, y and minus x.
        const float deg = 3.141592f / 180.0f;
        // The row's 30 degrees about x enter with the sign reversed, the 90 about y as they are.
        // The rotation stands to the right of the offset, so it turns the effect in place and does
        // not swing it round the bullet.
        HierExpectMatrix(parent * Matrix4::translation(Vector3(0, 0, 10)) *
                             Matrix4::rotationZYX(Vector3(-30.0f * deg, 90.0f * deg, 0.0f)),
                         Instance(turned->GetInstanceId())->m_matrix);
        HierExpectPoint(model->GetActor()->GetBaseMatrix() + 12, c.prop);
        HierExpectMatrix(parent * Matrix4::translation(Vector3(0, 5, 0)), model->GetActor()->GetBaseMatrix());
        float a[3], b[3];
        TracePoints(trace->GetTraceId(), a, b);
        HierExpectPoint(a, c.traceA);
        HierExpectPoint(b, c.traceB);

        // There are five cases and only two props, so each case must give back what its bullet
        // carried before the next one attaches.
        StopAll();
        KitFrame();
    }
}

TEST_F(ActionObjects, ATrailTakesItsLookFromItsRow) {
    CBullet* bullet = Fire();
    const uint8_t* record = Record(TraceRow());
    CActionTrace* trace = AttachTrace(bullet, AcnFindRecordRow(record, HIER_TRACE_ROW, 0));
    ASSERT_NE(trace, nullptr);
    const vor::zodiv::CTraceIns* trail = vor::zodiv::CTraceCtrl::GetTraceIns(trace->GetTraceId());
    // These come from cells 11, 12 and 17 of TraceRow.
    EXPECT_EQ(trail->GetCapacity(), 8);
    EXPECT_EQ(trail->GetSubdivisions(), 4);
    EXPECT_TRUE(trail->IsUv1AlongU());
    EXPECT_FLOAT_EQ(trail->GetLag(), 0.1f);
    // Textures are picked by number: 1, 2, 3 -> 52, 53, 54.
    EXPECT_EQ(trail->GetTextureIds()[0], 52);
    EXPECT_EQ(trail->GetTextureIds()[1], 53);
    EXPECT_EQ(trail->GetTextureIds()[2], 54);
    EXPECT_TRUE(trace->IsAlive());
}

// Loads a bullet and a sub-bullet with one of each kind, ends the parent alone, and then expects
// every pool to be full again. It runs once for each value of the kill cell, because that cell
// decides what becomes of the kit instance.
TEST_F(ActionObjects, AnEndingBulletEndsAndReturnsAllItCarriesAndItsSubBullets) {
    struct Case {
        int32_t kill;         // cell 18
        int32_t stateAfter;   // the kit instance: -1 killed, 1 stopped and left to finish
    };
    for (const Case& c : {Case{1, -1}, Case{0, 1}}) {
        SCOPED_TRACE(c.kill);
        const uint8_t* record = Record(HierEffectRow("fx_loop", Vector3(0, 0, 10), Vector3(0, 0, 0), c.kill, 0) +
                                       ModelRow("1|ATN_SPIN") + TraceRow());
        TActor* prop = m_manager->FindActor(CHash("grenade"), 0);
        // The prop is used again by the second case and its count goes on growing, so only the
        // difference from this number is checked.
        const int32_t queued = prop->GetQueuedCount();
        CBullet* parent = Fire();
        CActionEffect* effect = AttachEffect(parent, AcnFindRecordRow(record, HIER_EFFECT_ROW, 0));
        CActionModelEffect* model = AttachModel(parent, AcnFindRecordRow(record, HIER_MODEL_ROW, 0));
        CActionTrace* trace = AttachTrace(parent, AcnFindRecordRow(record, HIER_TRACE_ROW, 0));
        ASSERT_TRUE(effect != nullptr && model != nullptr && trace != nullptr);
        ASSERT_EQ(model->GetActor(), prop) << "the first free grenade";
        EXPECT_EQ(prop->GetQueuedCount(), queued + 2) << "shown, and the row's action";
        CBulletHitRecord* hit = TakeHitRecord();
        GetBulletPools().m_freeHitRecords.Remove(hit);
        parent->m_hitRecords.Add(hit);
        // A blood drop slot is a bare integer, but it follows the same steps as the rest: take,
        // remove from the free list, add to the bullet.
        int32_t* drop = TakeBloodDropSlot();
        GetBulletPools().m_freeBloodDrops.Remove(drop);
        parent->BloodDrops().Add(drop);

        // A sub-bullet with an effect of its own, in world space.
        CBulletPools& pools = GetBulletPools();
        // Set up by hand and not by Fire, which would put it in the active list; a sub-bullet is
        // reached through its parent.
        CBullet* child = TakeBullet();
        pools.m_freeBullets.Remove(child);
        child->Reset();
        GiveBulletListStorages(child);
        for (float& s : child->m_scale) s = 1.0f;
        child->m_commandCount = 1;
        child->m_position[1] = 30.0f;
        parent->AddChild(child);
        CActionEffect* childEffect = AttachEffect(child, AcnFindRecordRow(record, HIER_EFFECT_ROW, 0));
        ASSERT_NE(childEffect, nullptr);
        // The ids are noted now because the objects drop theirs when they stop, and the kit
        // instances and the trail are looked up by id afterwards.
        const int64_t effectId = effect->GetInstanceId(), childId = childEffect->GetInstanceId();
        const int32_t traceId = trace->GetTraceId();

        // Moved after its effect has started: (8, 30, 0) plus the row's offset of 10 along z gives
        // the point expected below.
        child->m_position[0] = 8.0f;
        UpdateBullets(kHierFrame);
        {
            SCOPED_TRACE("a sub-bullet carries its own");
            HierExpectPoint(Instance(childId)->m_matrix + 12, Vector3(8, 30, 10));
        }
        // Two bullets have left the free list but only the parent counts as active.
        EXPECT_EQ(HierCount(pools.m_activeBullets), 1);
        EXPECT_EQ(HierCount(pools.m_freeBullets), BULLET_POOL_SIZE - 2);

        parent->m_programCounter = parent->m_commandCount;  // its program has ended
        UpdateBullets(kHierFrame);
        // Read before any kit frame runs, while a killed instance can still be found with its
        // state.
        EXPECT_EQ(Instance(effectId)->m_state, c.stateAfter);
        EXPECT_EQ(Instance(childId)->m_state, c.stateAfter) << "the sub-bullet's effect too";
        EXPECT_EQ(effect->GetRow(), nullptr);
        EXPECT_EQ(vor::zodiv::CTraceCtrl::GetOwner(traceId), -1) << "the trail is released";
        EXPECT_EQ(trace->GetTraceId(), -1);
        EXPECT_EQ(model->GetActor(), nullptr);
        // Two more requests than after the start, one from the stop and one from handing the prop
        // back.
        EXPECT_EQ(prop->GetQueuedCount(), queued + 4) << "hidden by the stop and by the hand-back";
        EXPECT_FALSE(child->IsAlive());
        EXPECT_EQ(HierCount(child->Effects()), 0);
        EXPECT_EQ(HierCount(parent->m_children), 0);
        // Everything is back in its free list.
        EXPECT_EQ(HierCount(pools.m_activeBullets), 0);
        EXPECT_EQ(HierCount(pools.m_freeBullets), BULLET_POOL_SIZE);
        EXPECT_EQ(HierCount(pools.m_freeEffects), ACTION_EFFECT_POOL_SIZE);
        EXPECT_EQ(HierCount(pools.m_freeModels), MODEL_EFFECT_POOL_SIZE);
        EXPECT_EQ(HierCount(pools.m_freeTraces), TRACE_POOL_SIZE);
        EXPECT_EQ(HierCount(pools.m_freeHitRecords), HIT_RECORD_POOL_SIZE);
        EXPECT_EQ(HierCount(pools.m_freeBloodDrops), BLOOD_DROP_POOL_SIZE);
        EXPECT_EQ(FindEffectModelByIndex(0, nullptr), prop) << "the prop is free again";
        // The second case again expects this prop to be the first free grenade, so it is handed
        // back before the loop goes round.
        HideEffectModel(prop);
        // With a kill cell of 0 the instances are only stopped and may still be finishing; they
        // must not run on into the next case.
        CBisManager::KillAll();
        KitFrame();
        KitFrame();
    }
}

// A prop removed while a bullet carries it (its asset released, or a script
// destroying it) is deleted two frames later: the bullet lets it go at once,
// and neither its steps nor its stop touch it again.
TEST_F(ActionObjects, APropRemovedWhileABulletCarriesItIsLetGo) {
    const uint8_t* record = Record(ModelRow("0"));
    TActor* prop = m_manager->FindActor(CHash("grenade"), 0);
    CBullet* bullet = Fire();
    CActionModelEffect* model = AttachModel(bullet, AcnFindRecordRow(record, HIER_MODEL_ROW, 0));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetActor(), prop);
    // Taken after the attach, so the request that showed the prop is already included and any
    // later one would stand out.
    const int32_t queued = prop->GetQueuedCount();

    prop->Destroy();
    EXPECT_EQ(model->GetActor(), nullptr);
    UpdateBullets(kHierFrame);
    bullet->m_programCounter = bullet->m_commandCount;
    UpdateBullets(kHierFrame);
    // The prop can still be read because its deletion is put off and no actor frame has run since
    // Destroy.
    EXPECT_EQ(prop->GetQueuedCount(), queued) << "neither moved nor hidden by the bullet";
    EXPECT_EQ(HierCount(GetBulletPools().m_freeModels), MODEL_EFFECT_POOL_SIZE);
}

// Follows a short effect past its end. Both kinds keep their place and their row in the bullet's
// list; only the loop gets a new kit instance, and that takes a second bullet update.
TEST_F(ActionObjects, AnEndedOneShotStaysIdleInItsListWhileALoopStartsAgain) {
    struct Case {
        int32_t loop;  // cell 20
        bool restarts;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.loop);
        const uint8_t* record = Record(HierEffectRow("fx_short", Vector3(0, 0, 0), Vector3(0, 0, 0), 0, c.loop));
        CBullet* bullet = Fire();
        CActionEffect* effect = AttachEffect(bullet, AcnFindRecordRow(record, HIER_EFFECT_ROW, 0));
        ASSERT_NE(effect, nullptr);
        const int64_t first = effect->GetInstanceId();
        // The limit of 30 frames keeps an effect that does not end from hanging the test; the
        // assertion after the loop then reports it.
        for (int32_t i = 0; i < 30 && !CBisManager::IsEnd(first); ++i) KitFrame();
        ASSERT_TRUE(CBisManager::IsEnd(first));
        EXPECT_FALSE(effect->IsAlive());

        // This update only clears the id, even for a loop. Moving the bullet before the next one
        // shows that the restart uses the present position and not the first one.
        UpdateBullets(kHierFrame);  // sees the end
        EXPECT_EQ(effect->GetInstanceId(), 0);
        bullet->m_position[0] = 40.0f;
        UpdateBullets(kHierFrame);
        EXPECT_EQ(effect->GetInstanceId() != 0, c.restarts);
        if (c.restarts) {
            EXPECT_NE(effect->GetInstanceId(), first);
            SCOPED_TRACE("starts again where the bullet is now");
            HierExpectPoint(Instance(effect->GetInstanceId())->m_matrix + 12, Vector3(40, 0, 0));
        }
        EXPECT_EQ(HierCount(bullet->Effects()), 1) << "still in its bullet's list";
        EXPECT_EQ(effect->GetRow(), AcnFindRecordRow(record, HIER_EFFECT_ROW, 0));
        StopAll();
        CBisManager::KillAll();
        KitFrame();
        KitFrame();
    }
}

// Empties one pool after another with a single bullet, checks that the next request gets null each
// time, and ends with a reset that must fill them all again.
TEST_F(ActionObjects, ThePoolsHandOutWhatTheyHoldThenNothing) {
    const uint8_t* record = Record(HierEffectRow("fx_loop", Vector3(0, 0, 0), Vector3(0, 0, 0), 1, 0) +
                                   HierEffectRow("no_such_effect", Vector3(0, 0, 0), Vector3(0, 0, 0), 1, 0) +
                                   ModelRow("0") + TraceRow());
    const uint8_t* good = AcnFindRecordRow(record, HIER_EFFECT_ROW, 0);
    const uint8_t* bad = AcnFindRecordRow(record, HIER_EFFECT_ROW, 1);
    CBullet* bullet = Fire();

    // A failed start leaves the object free: it is handed out again.
    CActionEffect* first = TakeActionEffect();
    // The name is unknown to the kit, so the start fails. The next two lines check that it left no
    // trace: the same object is first in line and has no instance.
    EXPECT_FALSE(first->Start(bad, nullptr, nullptr));
    EXPECT_EQ(TakeActionEffect(), first);
    EXPECT_EQ(first->GetInstanceId(), 0);

    for (int32_t i = 0; i < ACTION_EFFECT_POOL_SIZE; ++i) ASSERT_NE(AttachEffect(bullet, good), nullptr) << i;
    // Counted with the pool empty. The attach below must fail before it reaches Start, or the kit
    // would show an effect that no object owns.
    const int32_t instances = CBisManager::GetInstance()->GetInstanceCount();
    EXPECT_EQ(TakeActionEffect(), nullptr) << "the 101st";
    EXPECT_EQ(AttachEffect(bullet, good), nullptr);
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), instances) << "and it shows nothing";

    // Two props exist: the third model effect finds none and stays free.
    const uint8_t* modelRow = AcnFindRecordRow(record, HIER_MODEL_ROW, 0);
    ASSERT_NE(AttachModel(bullet, modelRow), nullptr);
    ASSERT_NE(AttachModel(bullet, modelRow), nullptr);
    // Noted before the failing attach so that the same object can be recognised as still first in
    // the free list.
    CActionModelEffect* spare = TakeActionModelEffect();
    EXPECT_EQ(AttachModel(bullet, modelRow), nullptr);
    EXPECT_EQ(TakeActionModelEffect(), spare);
    // Four trails exist.
    for (int32_t i = 0; i < 4; ++i) ASSERT_NE(AttachTrace(bullet, AcnFindRecordRow(record, HIER_TRACE_ROW, 0)), nullptr);
    // The limit here is the four trails that SetUp asked for.
    EXPECT_EQ(AttachTrace(bullet, AcnFindRecordRow(record, HIER_TRACE_ROW, 0)), nullptr);

    // All slots go to one bullet, so its list must have room for the whole pool.
    for (int32_t i = 0; i < BLOOD_DROP_POOL_SIZE; ++i) {
        int32_t* slot = TakeBloodDropSlot();
        ASSERT_NE(slot, nullptr);
        GetBulletPools().m_freeBloodDrops.Remove(slot);
        bullet->BloodDrops().Add(slot);
    }
    EXPECT_EQ(TakeBloodDropSlot(), nullptr);

    // The 201st bullet.
    for (int32_t i = 1; i < BULLET_POOL_SIZE; ++i) ASSERT_NE(Fire(), nullptr) << i;
    // The loop above starts at 1 because the bullet fired at the top has already taken one.
    EXPECT_EQ(TakeBullet(), nullptr);

    // A reset returns everything.
    ResetBulletPools();
    CBulletPools& pools = GetBulletPools();
    EXPECT_EQ(HierCount(pools.m_activeBullets), 0);
    EXPECT_EQ(HierCount(pools.m_freeBullets), BULLET_POOL_SIZE);
    EXPECT_EQ(HierCount(pools.m_freeEffects), ACTION_EFFECT_POOL_SIZE);
    EXPECT_EQ(HierCount(pools.m_freeBloodDrops), BLOOD_DROP_POOL_SIZE);
    // Pooled bullets are not freed by a reset, so the old pointer can still be read; its lists
    // must have been emptied.
    EXPECT_EQ(HierCount(bullet->Effects()), 0);
    EXPECT_EQ(GetBulletRayWorld(), nullptr);
    // Clears the kit, the trails and both props directly, through their own systems, now that no
    // bullet holds them any more.
    CBisManager::KillAll();
    vor::zodiv::CTraceCtrl::ReleaseAll();
    HideEffectModel(m_manager->FindActor(CHash("grenade"), 0));
    HideEffectModel(m_manager->FindActor(CHash("grenade"), 1));
    KitFrame();
    KitFrame();
}

// The hit pass may leave pointers to actors in bullets, and sub-bullets are not in the active
// list, so ForgetBulletActors has to go down into the children as well.
TEST_F(ActionObjects, AfterTheHitPassBulletsAndTheirSubBulletsForgetTheirActors) {
    CBullet* parent = Fire();
    CBullet* child = TakeBullet();
    GetBulletPools().m_freeBullets.Remove(child);
    child->Reset();
    GiveBulletListStorages(child);
    parent->AddChild(child);
    // Only its address is used, cast to the actor types. Nothing may follow these pointers, which
    // is why no bullet update runs in this test.
    int32_t someone = 0;
    for (CBullet* b : {parent, child}) {
        b->m_launcher = &someone;
        b->m_target = reinterpret_cast<TAcrCoreChara*>(&someone);
        b->m_owner = reinterpret_cast<TAcrCoreChara*>(&someone);
    }
    ForgetBulletActors();
    for (CBullet* b : {parent, child}) {
        EXPECT_EQ(b->m_launcher, nullptr);
        EXPECT_EQ(b->m_target, nullptr);
        EXPECT_EQ(b->m_owner, nullptr);
    }
}

TEST_F(ActionObjects, RecyclingThePoolsAllocatesNothing) {
    const uint8_t* record = Record(HierEffectRow("fx_loop", Vector3(0, 0, 10), Vector3(0, 0, 0), 1, 0) +
                                   ModelRow("1|ATN_SPIN") + TraceRow());
    const uint8_t* effectRow = AcnFindRecordRow(record, HIER_EFFECT_ROW, 0);
    const uint8_t* modelRow = AcnFindRecordRow(record, HIER_MODEL_ROW, 0);
    const uint8_t* traceRow = AcnFindRecordRow(record, HIER_TRACE_ROW, 0);
    // The kit's manager allocates each instance it starts; that is its own
    // business, so count what one start costs there first.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    // Played once before measuring, so that anything allocated only on first use does not count
    // towards the cost of one start.
    CBisManager::Kill(CBisManager::PlayColor("fx_loop", identity, white));
    int64_t before = testsupport::CountAllocations();
    CBisManager::Kill(CBisManager::PlayColor("fx_loop", identity, white));
    const int64_t perKitStart = testsupport::CountAllocations() - before;
    KitFrame();
    KitFrame();

    // Taken before the reset, so the reset itself is covered by the check too.
    before = testsupport::CountAllocations();
    ResetBulletPools();
    constexpr int32_t kRounds = 20;
    int32_t kitStarts = 0;
    for (int32_t round = 0; round < kRounds; ++round) {
        CBullet* bullet = Fire();
        // Fired like any bullet and then moved from the active list to its parent, since a bullet
        // must not be in both.
        CBullet* child = Fire();
        GetBulletPools().m_activeBullets.Remove(child);
        bullet->AddChild(child);
        ASSERT_NE(AttachEffect(bullet, effectRow), nullptr);
        ASSERT_NE(AttachEffect(child, effectRow), nullptr);
        // Two starts in each of the 20 rounds make 40, and the total allowed is 40 times the cost
        // measured above.
        kitStarts += 2;
        ASSERT_NE(AttachModel(bullet, modelRow), nullptr);
        ASSERT_NE(AttachTrace(bullet, traceRow), nullptr);
        CBulletHitRecord* hit = TakeHitRecord();
        GetBulletPools().m_freeHitRecords.Remove(hit);
        bullet->m_hitRecords.Add(hit);
        for (int32_t frame = 0; frame < 10; ++frame) {
            bullet->m_position[2] += 5.0f;
            bullet->m_orientation[1] += 0.1f;
            UpdateBullets(kHierFrame);
            ForgetBulletActors();
        }
        // Ending the bullet in each round is what makes the next one reuse the same objects;
        // without it the two props would run out in the third round.
        bullet->m_programCounter = bullet->m_commandCount;
        UpdateBullets(kHierFrame);
    }
    EXPECT_EQ(testsupport::CountAllocations() - before, kitStarts * perKitStart)
        << "only the kit's own instances: pools, lists, updates and stops allocate nothing";
    EXPECT_EQ(HierCount(GetBulletPools().m_freeBullets), BULLET_POOL_SIZE);
    // The kit's own frames are run only after the count has been read, so what they may allocate
    // is not held against the pools.
    KitFrame();
    KitFrame();
}

}  // namespace
