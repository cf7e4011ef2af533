// The actor manager: the services it makes as its children, in order and
// with their ids; the global pointer and the marker it leaves; the party
// group made once and deleted with it; its frames with nothing in them.
#include <gtest/gtest.h>

#include <cstdint>

#include "ActorAsset.h"
#include "ActorThread.h"
#include "EffectRequest.h"
#include "FieldDataManager.h"
#include "GameWorld.h"
#include "PlayerGroup.h"
#include "TAcrAssetManager.h"
#include "TAcrCamManager.h"
#include "TAcrManager.h"
#include "TAcrTreeManager.h"
#include "TTwinCombination.h"
#include "TaskTestSupport.h"

namespace {

// Serves for comparison only and must not be dereferenced. The unsigned constant is widened with
// zeros, so where pointers have 64 bits the upper half is 0.
TAcrManager* const kMarker = reinterpret_cast<TAcrManager*>(static_cast<uintptr_t>(0xCDCDCDCDu));

// Walks the sibling list from the first child. Each dynamic_cast gives null for another type, so a
// service added, dropped or moved fails here, and the null sibling at the end fixes their number
// at four. The tree manager alone has id 1; the others have 0.
TEST(ActorManager, MakesItsServicesAsChildrenInOrder) {
    TAcrManager* manager = TAcrManager::Create();
    ASSERT_NE(manager, nullptr);
    vor::Task* child = manager->GetFirstChild();
    ASSERT_NE(dynamic_cast<TAcrTreeManager*>(child), nullptr);
    EXPECT_EQ(child->GetId(), 1);
    EXPECT_EQ(manager->GetTreeManager(), child);
    child = child->GetNextSibling();
    ASSERT_NE(dynamic_cast<TAcrAssetManager*>(child), nullptr);
    EXPECT_EQ(child->GetId(), 0);
    EXPECT_EQ(GetAcrAssetManager(), child);
    child = child->GetNextSibling();
    auto* cameraTask = dynamic_cast<TAcrCamManager*>(child);
    ASSERT_NE(cameraTask, nullptr);
    EXPECT_EQ(child->GetId(), 0);
    // The manager's camera is the very object held by the camera task, not a second one.
    EXPECT_EQ(cameraTask->GetGameCamera(), manager->GetCamera());
    child = child->GetNextSibling();
    ASSERT_NE(dynamic_cast<TEffectReqManager*>(child), nullptr);
    EXPECT_EQ(child->GetId(), 0);
    EXPECT_EQ(GetEffectReqManager(), child);
    EXPECT_EQ(child->GetNextSibling(), nullptr);

    ASSERT_NE(manager->GetFieldDataManager(), nullptr);
    EXPECT_STREQ(manager->GetFieldDataManager()->GetClassName(), "CFieldDataManager");
    // The camera starts switched off and waits for SetCameraActive.
    EXPECT_FALSE(manager->GetCamera()->IsActive());
    // This manager was never given a parent, so the test deletes it itself, and its children go
    // with it.
    delete manager;
}

TEST(ActorManager, TheGlobalPointerKeepsAMarkerOnceTheManagerHasGone) {
    TAcrManager* manager = TAcrManager::Create();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetActorManager(), manager);
    EXPECT_TRUE(IsActorManagerAlive());
    delete manager;
    // A null check on GetActorManager therefore does not tell whether a manager lives;
    // IsActorManagerAlive does. The asset and effect managers' pointers, checked below, do return
    // to null.
    EXPECT_EQ(GetActorManager(), kMarker) << "the pointer is not null, yet no manager lives";
    EXPECT_FALSE(IsActorManagerAlive());
    EXPECT_EQ(GetAcrAssetManager(), nullptr);
    EXPECT_EQ(GetEffectReqManager(), nullptr);

    manager = TAcrManager::Create();  // a later scene makes a new one
    EXPECT_TRUE(IsActorManagerAlive());
    delete manager;
    EXPECT_FALSE(IsActorManagerAlive());
}

TEST(ActorManager, ThePlayerGroupIsMadeOnceAndDeletedWithTheManager) {
    // The test needs a clean start: a group left behind would be kept by Create and the defaults
    // below would not be those of a new one.
    ASSERT_EQ(GetPlayerGroup(), nullptr);
    TAcrManager* manager = TAcrManager::Create();
    CPlayerRotationGroup* group = GetPlayerGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetSwitchStep(), 1);
    EXPECT_TRUE(group->GetLeaderFlag());
    EXPECT_FALSE(group->HasRotation());
    delete manager;
    EXPECT_EQ(GetPlayerGroup(), nullptr);

    // A group that already exists is kept, and still goes with the manager.
    CPlayerRotationGroup* earlier = CreatePlayerGroup();
    // Marks the group: a new one has switch step 1, this one now -1, so the value read after
    // Create shows that it was neither replaced nor reset.
    earlier->SetSwitchPrev();
    manager = TAcrManager::Create();
    EXPECT_EQ(GetPlayerGroup(), earlier);
    EXPECT_EQ(earlier->GetSwitchStep(), -1);
    delete manager;
    EXPECT_EQ(GetPlayerGroup(), nullptr);
}

// The party's start of a twin combination goes under the manager, once;
// the combination goes with it.
TEST(ActorManager, TheTwinCombinationStartsUnderIt) {
    ASSERT_FALSE(TTwinCombination::IsActive());
    // Starting needs a living manager to hang the task under; without one the call does nothing.
    TTwinCombination::StartIfNone();
    EXPECT_FALSE(TTwinCombination::IsActive()) << "no manager";
    TAcrManager* manager = TAcrManager::Create();
    TTwinCombination::StartIfNone();
    ASSERT_TRUE(TTwinCombination::IsActive());
    TTwinCombination* twin = TTwinCombination::GetLive();
    EXPECT_EQ(twin->GetParent(), manager);
    // Neither a restart nor a second start through the manager may add a task while one is live;
    // the walk over the children counts them.
    TTwinCombination::Restart();
    manager->StartTwinCombination();
    int32_t twins = 0;
    for (vor::Task* child = manager->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        twins += dynamic_cast<TTwinCombination*>(child) != nullptr ? 1 : 0;
    EXPECT_EQ(twins, 1);
    EXPECT_TRUE(TTwinCombination::IsTimerRunning());
    delete manager;
    // The combination is a child of the manager, so deleting the manager ends it and clears the
    // live one.
    EXPECT_FALSE(TTwinCombination::IsActive());
}

TEST(ActorManager, RunsItsFramesWithNothingInThem) {
    // The manager runs under a root here because its end is tested too: a finished task is removed
    // by the run of the tree above it.
    auto* root = new testsupport::EventRecorder;
    auto* manager = static_cast<TAcrManager*>(root->AddChild(TAcrManager::Create()));
    ASSERT_NE(manager, nullptr);
    for (int frame = 0; frame < 5; ++frame) root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(manager->GetState(), vor::TASK_RUNNING);
    for (vor::Task* child = manager->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        EXPECT_EQ(child->GetState(), vor::TASK_RUNNING);
    // The tree manager's collision thread exists by now, although there are no actors for it to
    // work on.
    EXPECT_TRUE(manager->GetTreeManager()->GetCollisionThread()->HasThread());
    ASSERT_NE(GetPlayerGroup(), nullptr);
    EXPECT_EQ(GetPlayerGroup()->GetMemberCount(), 0);
    EXPECT_EQ(GetPlayerGroup()->GetFlags(), 0);
    EXPECT_TRUE(root->m_events.empty()) << "the manager reports nothing to its parent";

    // Setting the state deletes nothing yet; the manager and its children go in the RunRoot that
    // follows, after which the pointer must not be used.
    manager->SetState(vor::TASK_FINISHED);  // the scene ends: the subtree goes
    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(root->GetFirstChild(), nullptr);
    EXPECT_FALSE(IsActorManagerAlive());
    EXPECT_EQ(GetPlayerGroup(), nullptr);
    delete root;
}

TEST(ActorManager, AssetsAreRegisteredOncePerNameAndGoWithTheManager) {
    TAcrManager* manager = TAcrManager::Create();
    const CHash name("pl_kazerin");
    EXPECT_FALSE(manager->HasAsset(name));
    EXPECT_EQ(manager->FindAsset(name), nullptr);
    CAcrAsset* asset = manager->EntryAsset(name, 1);
    ASSERT_NE(asset, nullptr);
    // The name is hashed afresh, so the match is by hash and not by object. The flags 3 of this
    // call are dropped: the asset keeps the 1 of its first registration, as the next check shows.
    EXPECT_EQ(manager->EntryAsset(CHash("pl_kazerin"), 3), asset) << "the second registration changes nothing";
    EXPECT_EQ(asset->GetCopyFlags(), 1);
    EXPECT_TRUE(manager->HasAsset(name));
    EXPECT_EQ(manager->FindAsset(name), asset);
    EXPECT_FALSE(manager->HasAsset(CHash("en_other")));
    delete manager;  // the table deletes what it holds
}

TEST(ActorManager, TheGameplayCameraIsBuiltOverTheWorldsCamera) {
    {
        // The camera object exists even without a game world, but it has no camera to drive.
        TAcrManager* manager = TAcrManager::Create();
        EXPECT_EQ(manager->GetCamera()->GetCamera(), nullptr) << "no game world, no camera to drive";
        delete manager;
    }
    // Declared before the manager and living until the end of the test, so the camera the manager
    // points at outlives it.
    CGameWorld world;
    TAcrManager* manager = TAcrManager::Create();
    EXPECT_EQ(manager->GetCamera()->GetCamera(), &world.m_camera);
    // Switched on it drives the world's camera, switched off it gives it back.
    const Zodiv::PWorldMatrix* own = world.m_camera.getLocalToWorldMatrix();
    manager->SetCameraActive(true);
    EXPECT_TRUE(manager->GetCamera()->IsActive());
    EXPECT_EQ(world.m_camera.getLocalToWorldMatrix(), &manager->GetCamera()->GetState().m_fly.getControlledMatrix());
    manager->SetCameraActive(false);
    EXPECT_FALSE(manager->GetCamera()->IsActive());
    EXPECT_EQ(world.m_camera.getLocalToWorldMatrix(), own);
    // Without actors the camera sees nobody.
    CameraSubjects subjects;
    // With no actors entered, each of the subject flags must stay false.
    ReadCameraSubjects(&subjects);
    EXPECT_FALSE(subjects.m_player || subjects.m_lockOn || subjects.m_boss8 || subjects.m_boss9);
    // Switched on again so that the deletion meets an active camera. Had it not given the matrix
    // back, the world's camera would be left pointing into the deleted manager's camera.
    manager->SetCameraActive(true);
    delete manager;  // stops the camera first
    EXPECT_EQ(world.m_camera.getLocalToWorldMatrix(), own);
}

}  // namespace
