#pragma once
// The sample field (kzrtools::MakeSampleField: plateau, slope, step, wall,
// cliff, lowland and the camera's screen) put up as a stage does it: its
// cluster written by the field writer and loaded, an actor asset over it
// (the cluster is the model and the collision), a field actor made and
// shown, so that its field model's copy of the collision lies in the game
// world's physics world with every body's touch word. It needs the engine with a running physics back
// end and a game world, and goes before both.
#include <memory>
#include <vector>

#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EntityKinds.h"
#include "FieldStageWriter.h"
#include "NameHash.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAtMdl.h"
#include "Serialization/ZodivCluster.h"

class SampleFieldStage {
public:
    // Shown: the field enters the scene, its collision the physics world.
    explicit SampleFieldStage(bool show = true, bool otherByteOrder = false,
                              const kzrtools::FieldSource& source = kzrtools::MakeSampleField()) {
        std::vector<uint8_t> file;
        m_result = kzrtools::WriteFieldCluster(source, file, otherByteOrder);
        if (m_result != Zodiv::PE_NOERR) return;
        m_cluster = kzrtools::LoadFieldCluster(file, &m_result);
        if (m_cluster == nullptr) return;
        CAssetEntryParam asset;
        asset.m_name = &m_name;
        asset.m_cluster = m_cluster.get();
        asset.m_physicsCluster = m_cluster.get();
        asset.m_copyFlags = 0;
        m_asset = std::make_unique<CAcrAsset>(asset);
        CActorEntryParam param;
        param.m_asset = m_asset.get();
        param.m_typeCode = ENTITY_FIELD;
        param.m_typeFromData = 0;
        m_actor = new TActor;
        m_actor->Build(m_name, param);
        if (show && m_actor->GetEntity() != nullptr) m_actor->GetEntity()->RequestShow();
    }
    ~SampleFieldStage() {
        delete m_actor;
        m_asset.reset();
        m_cluster.reset();
    }
    SampleFieldStage(const SampleFieldStage&) = delete;
    SampleFieldStage& operator=(const SampleFieldStage&) = delete;

    // The writer's or the loader's error; 0 when the stage stands.
    Zodiv::PResult GetResult() const { return m_result; }
    TActor* GetActor() const { return m_actor; }
    TAtFieldMdl* GetFieldModel() const {
        TAcrEntity* entity = m_actor != nullptr ? m_actor->GetEntity() : nullptr;
        TAcrModel* model = entity != nullptr ? entity->GetModel() : nullptr;
        return model != nullptr ? static_cast<TAtFieldMdl*>(model->GetAtModel()) : nullptr;
    }
    // The loaded field cluster (the asset's model and collision).
    Zodiv::PCluster* GetCluster() const { return m_cluster.get(); }
    CAcrAsset* GetAsset() const { return m_asset.get(); }

private:
    CHash m_name{"sample_field"};
    Zodiv::PResult m_result = Zodiv::PE_NOERR;
    std::unique_ptr<Zodiv::PCluster> m_cluster;
    std::unique_ptr<CAcrAsset> m_asset;
    TActor* m_actor = nullptr;
};
