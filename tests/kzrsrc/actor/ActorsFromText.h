#pragma once
// Actors of a given type code built from action data in its text form; the
// maker owns the compiled bytes, the assets and the actors and deletes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "TActor.h"

class ActorsFromText {
public:
    ActorsFromText(const char* assetName, const char* actorName) : m_assetName(assetName), m_actorName(actorName) {}
    ~ActorsFromText() { Clear(); }

    TActor* Make(int32_t code, const std::string& text) {
        std::vector<uint8_t>& bytes = m_bytes.emplace_back();
        std::string error;
        EXPECT_TRUE(CompileActionData(text, &bytes, &error)) << error;
        CAssetEntryParam param;
        param.m_name = &m_assetName;
        CAcrAsset* asset = m_assets.emplace_back(new CAcrAsset(param));
        EXPECT_TRUE(asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
        CActorEntryParam entry;
        entry.m_asset = asset;
        entry.m_typeCode = code;
        entry.m_typeFromData = 0;
        TActor* actor = m_actors.emplace_back(new TActor);
        actor->Build(m_actorName, entry);
        return actor;
    }
    // Actors first: they hold their assets' data.
    void Clear() {
        for (TActor* actor : m_actors) delete actor;
        for (CAcrAsset* asset : m_assets) delete asset;
        m_actors.clear();
        m_assets.clear();
        m_bytes.clear();
    }

private:
    CHash m_assetName;
    CHash m_actorName;
    std::vector<std::vector<uint8_t>> m_bytes;
    std::vector<CAcrAsset*> m_assets;
    std::vector<TActor*> m_actors;
};
