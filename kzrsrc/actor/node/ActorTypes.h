#pragma once
// The records that create actors and steer them: the creation request handed
// to the actor manager, and the request that asks an entity to run an action
// or one of its built-in commands.
#include <cstdint>

#include "NameHash.h"

class CAcrAsset;
class TActor;
class TAcrEntity;

// Entity kinds by type code; any other code makes a cast entity.
enum : int32_t {
    ENTITY_CAST = 0,
    ENTITY_PLAYER = 1,
    ENTITY_ENEMY = 2,
    ENTITY_MODEL = 3,
    ENTITY_PARTS = 4,
    ENTITY_PHYSICS = 5,
    ENTITY_FIELD = 6,
    ENTITY_GIMMICK = 7,
    ENTITY_SUB = 8,
};

struct CActorEntryParam {
    const CHash* m_actorName = nullptr;
    const CHash* m_assetName = nullptr;
    CAcrAsset* m_asset = nullptr;  // looked up by the asset name when null
    TActor* m_createdActor = nullptr;     // out: the last actor made
    TAcrEntity* m_createdEntity = nullptr;  // out: its entity
    int32_t m_typeCode = ENTITY_CAST;
    int32_t m_count = 1;
    // -1 builds every mesh of the asset's model, n only the n-th.
    int32_t m_parameter = -1;
    int32_t m_sameNameCount = 0;  // out: live actors that already bore the name
    // When set and the asset has action data, its Param row 87 decides the kind.
    uint8_t m_typeFromData = 1;
};

enum : uint8_t {
    REQUEST_OPTION_1 = 0x01,
    REQUEST_ALWAYS = 0x06,
    REQUEST_SHOW_FIRST = 0x08,  // show a hidden actor before a non-display request
    REQUEST_OPTION_3 = 0x10,
    REQUEST_FRESH = 0x1E,
};

struct CActionRequest {
    const CHash* m_key = nullptr;
    uint64_t m_reserved0 = 0;
    float m_rate = 1.0f;
    uint32_t m_reserved1 = 0;
    int32_t m_value = 0;
    uint8_t m_flags = REQUEST_FRESH;
};
