#pragma once
// A test arena for hits: actor kinds compiled from the action-data text form
// and characters placed, turned and handed to the hit tables like a stage
// does it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "NameHash.h"
#include "TAcrLogic.h"
#include "TAcrPhysics.h"
#include "TActor.h"

// A row of the text form from the cells it sets; the others are 0.
inline std::string HitArenaRow(int32_t type, const std::map<int32_t, std::string>& cells) {
    int32_t last = -1;
    for (const auto& [index, text] : cells) last = index > last ? index : last;
    std::string row = "row " + std::to_string(type);
    for (int32_t i = 0; i <= last; ++i) {
        auto it = cells.find(i);
        row += " " + (it != cells.end() ? it->second : std::string("0"));
    }
    return row + "\n";
}

// The Param chunk of a kind: record 0 with its body row (radius, height, hit
// group, kind id) and record 1 with the kind's own hit groups (type 85).
inline std::string HitArenaParam(int32_t radius, int32_t height, int32_t hitGroup, int32_t kindId,
                                 const std::vector<int32_t>& ownGroups = {}) {
    std::string text = "chunk Param\nrecord Param\n";
    text += "row 0 " + std::to_string(radius) + " " + std::to_string(height) + " " + std::to_string(hitGroup) + " " +
            std::to_string(kindId) + "\n";
    text += "record Param2\n";
    for (int32_t group : ownGroups) text += "row 85 0 " + std::to_string(group) + "\n";
    return text;
}

class HitArenaKind {
public:
    // With a package slot the kind's model is that package's.
    HitArenaKind(const char* name, const std::string& text, CCatAssetManager* package = nullptr,
                 int32_t packageIndex = 0)
        : m_name(name) {
        CAssetEntryParam param;
        param.m_name = &m_name;
        param.m_package = package;
        param.m_packageIndex = packageIndex;
        m_asset.reset(new CAcrAsset(param));
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(CompileActionData(text, &bytes, &error)) << error;
        EXPECT_TRUE(m_asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    CAcrAsset* GetAsset() const { return m_asset.get(); }
    CAcnManager* GetData() const {
        CAcnManager* data = nullptr;
        m_asset->GetActionData(&data);
        return data;
    }
    // The n-th row of that type in the action of that name.
    const uint8_t* FindRow(const char* action, int32_t type, int32_t n = 0) const {
        return AcnFindRecordRow(GetData()->FindRecordByName(action), type, n);
    }

private:
    CHash m_name;
    std::unique_ptr<CAcrAsset> m_asset;
};

// The arena owns its actors and deletes them (leaving the hit tables) at the
// end of the test.
class HitArena {
public:
    // With healthy enemies every enemy placed gets a spawn record with
    // health for every hit of a test; otherwise an enemy has no health and
    // its first hit taken kills it.
    explicit HitArena(bool healthyEnemies = false) : m_healthyEnemies(healthyEnemies) {}
    ~HitArena() {
        for (TActor* actor : m_actors) delete actor;
    }

    // A character of the kind at (x, y, z) facing yaw; entity type 2 is an
    // enemy, 1 a heroine, unless the kind's data names its type and fromData
    // is set.
    TAcrCoreChara* Place(const HitArenaKind& kind, int32_t entityType, float x, float y, float z, float yaw = 0.0f,
                         bool fromData = true, const char* actorName = "arena_actor") {
        const CHash name(actorName);
        CActorEntryParam param;
        param.m_asset = kind.GetAsset();
        param.m_typeCode = entityType;
        param.m_typeFromData = fromData ? 1 : 0;
        TActor* actor = new TActor;
        actor->Build(name, param);
        m_actors.push_back(actor);
        TAcrEntity* entity = actor->GetEntity();
        EXPECT_TRUE(entity != nullptr && entity->IsChara());
        auto* chara = static_cast<TAcrCoreChara*>(entity);
        Move(chara, x, y, z, yaw);
        if (m_healthyEnemies && chara->IsEnemy()) {
            m_records.push_back(std::make_unique<EnemySpawnRecord>());
            m_records.back()->m_maxHp = m_records.back()->m_hp = 1.0e9f;
            chara->SetSpawnRecord(m_records.back().get());
        }
        // Heroines take part on the field.
        if (chara->GetState() != nullptr) chara->GetState()->SetSwitchedOut(false);
        // Shown and in the AI's free control (its alternate look on): in the
        // hit lists and able to take hits.
        chara->RequestShow();
        chara->SetAlternateLook(true);
        chara->SetControlPhase(CONTROL_AI);
        return chara;
    }

    // An entity of that type that is no character (a field, a gimmick), at
    // (x, y, z) facing yaw and shown, so that its hit group lists it.
    TAcrEntity* PlaceObject(const HitArenaKind& kind, int32_t entityType, float x, float y, float z, float yaw = 0.0f,
                            const char* actorName = "arena_object") {
        const CHash name(actorName);
        CActorEntryParam param;
        param.m_asset = kind.GetAsset();
        param.m_typeCode = entityType;
        param.m_typeFromData = 0;
        TActor* actor = new TActor;
        actor->Build(name, param);
        m_actors.push_back(actor);
        TAcrEntity* entity = actor->GetEntity();
        EXPECT_TRUE(entity != nullptr && !entity->IsChara());
        Move(entity, x, y, z, yaw);
        entity->RequestShow();
        return entity;
    }

    static void Move(TAcrEntity* chara, float x, float y, float z, float yaw = 0.0f) {
        TAcrPhysics* physics = chara->GetPhysics();
        physics->SetPosition(x, y, z);
        physics->SetRotation(0.0f, yaw, 0.0f);
        physics->UpdateWorldMatrix();
    }

    // Deletes the actor of an entity placed here, as a stage's end does.
    void Delete(TAcrEntity* entity) {
        auto it = std::find(m_actors.begin(), m_actors.end(), entity->GetActor());
        ASSERT_NE(it, m_actors.end());
        delete *it;
        m_actors.erase(it);
    }

private:
    std::vector<TActor*> m_actors;
    std::vector<std::unique_ptr<EnemySpawnRecord>> m_records;
    bool m_healthyEnemies;
};
