/*
 * Turns a field's model packages into actors and keeps one pointer per package entry in m_actors.
 * MakeModels finds or registers the asset, enters the actor and gives it an animation task.
 * ShowModels and ReleaseModels later reach the actors through LiveModel, since they can be gone by
 * then. The package name links the steps: the asset is registered under it, and its hash releases
 * the asset again.
 */
#include "StageField.h"

#include <cstring>
#include <set>
#include <string>

#include "ActorAsset.h"
#include "CSmartCatAsset.h"
#include "GameControl.h"
#include "MotionTasks.h"
#include "NameHash.h"
#include "TAcrAssetManager.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "AtAnimList.h"

namespace {

// Assets keep their name's text: a field's model names live for the run.
const char* StableModelName(const char* name) {
    static std::set<std::string> names;
    // Set nodes do not move when others are added, so the returned pointer stays valid; a repeated
    // name gives the first copy's text.
    return names.insert(name).first->c_str();
}

}  // namespace

TStageField::TStageField(CGameWorld* world, const char* name, vor::TaskEventCode doneCode)
    : TField(world, name, doneCode) {}

// Called here because virtual calls stop reaching this class's ReleaseModels once this destructor
// has ended.
TStageField::~TStageField() { ReleasePackages(); }

void TStageField::MakeModels() {
    TAcrManager* manager = GetLiveActorManager();
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (manager == nullptr || cache == nullptr || manager->GetAssetManager() == nullptr) return;
    const int32_t motionEntry = GetMotionEntry();
    bool first = true;
    for (int32_t i = 0; i < PACKAGE_COUNT; ++i) {
        const FieldPackage& package = GetPackage(i);
        if (package.m_kind != FIELD_PACKAGE_MODEL) continue;
        const CHash name(StableModelName(package.m_name));
        CAcrAsset* asset = manager->FindAsset(name);
        if (asset == nullptr) {
            CAssetEntryParam param;
            param.m_name = &name;
            param.m_package = &cache->GetManager();
            param.m_packageIndex = package.m_slot;
            param.m_copyFlags = 0;
            // Scenery stays where it stands: the mark of fixed collision.
            param.m_fixedCollision = 1;
            // The first model carries the field's touch collision.
            if (first) param.m_physicsCluster = GetTouchCluster();
            asset = manager->GetAssetManager()->Register(param);
            if (asset != nullptr && motionEntry >= 0)
                asset->AddChildAsset(&cache->GetManager(), GetPackage(motionEntry).m_slot);
        }
        // Cleared after the first model package even if its asset already existed or failed to
        // register, so no later model takes the touch cluster.
        first = false;
        if (asset == nullptr) continue;
        TActor* actor = manager->EntryField(name, name, 1, 0);
        m_actors[i] = actor;
        if (actor == nullptr) continue;
        if (TAcrEntity* entity = actor->GetEntity())
            if (TAcrModel* model = entity->GetModel()) model->SetMotionUpdate(motionEntry >= 0);
        AddChild(new TProgAnim(package.m_name, actor, "default"));
    }
}

TActor* TStageField::LiveModel(int32_t entry) const {
    // A script may release the model's asset, and its actors with it.
    TAcrManager* manager = GetLiveActorManager();
    // The stored pointer may be stale, so it is looked up here and not followed. The entry must
    // lie between 0 and PACKAGE_COUNT - 1.
    return manager != nullptr && manager->HoldsActor(m_actors[entry]) ? m_actors[entry] : nullptr;
}

void TStageField::ShowModels(bool show) {
    const int32_t motionEntry = GetMotionEntry();
    const char* motion = motionEntry >= 0 ? GetPackage(motionEntry).m_name : nullptr;
    static const CHash kShow("ATN_SHOW");
    static const CHash kHide("ATN_HIDE");
    for (int32_t i = 0; i < PACKAGE_COUNT; ++i) {
        TActor* actor = LiveModel(i);
        if (actor == nullptr) continue;
        actor->SendAction(show ? &kShow : &kHide, false, true, 1.0f, true);
        if (!show || motion == nullptr) continue;
        TAcrModel* model = actor->GetEntity() != nullptr ? actor->GetEntity()->GetModel() : nullptr;
        if (model == nullptr) continue;
        const CHash key(motion);
        CMotionRequest request;
        request.m_motion0 = &key;
        request.m_speed = 1.0f;
        request.m_flags = CMotionRequest::FLAG_QUEUED_DEFAULT;
        // Only this exact name loops; other motions get the queued default flag by itself.
        if (std::strcmp(motion, "bg_motion_loop") == 0) request.m_flags |= CMotionRequest::FLAG_LOOP;
        model->PlayMotion(request);
    }
}

void TStageField::ReleaseModels(uint32_t releasedEntries) {
    TAcrManager* manager = GetLiveActorManager();
    static const CHash kDisappear("ATN_DISAPPEAR");
    // The live models are told to disappear before any asset goes, since releasing an asset takes
    // its actors with it.
    for (int32_t i = 0; i < PACKAGE_COUNT; ++i)
        if (TActor* actor = LiveModel(i)) actor->PostAction(&kDisappear, false, true, 1.0f);
    for (int32_t i = 0; i < PACKAGE_COUNT; ++i) {
        // Bit i stands for entry i: a value of 5 releases entries 0 and 2, if they are models. The
        // pointers of all entries are cleared, released or not.
        if (((releasedEntries >> i) & 1u) != 0 && GetPackage(i).m_kind == FIELD_PACKAGE_MODEL && manager != nullptr)
            manager->ReleaseAsset(vor::CalcNameHash(GetPackage(i).m_name));
        m_actors[i] = nullptr;
    }
}
