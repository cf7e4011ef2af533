#pragma once
// What a sprite shows: a texture atlas (one texture, named rectangles in it),
// a sprite animation (a named run of rectangle indices of one atlas, built by
// scripts) and an animation instance that ties one sprite of a collection to
// a world matrix, an animation, a frame interval and two flip flags. Plain
// data: they change only through their script methods and the reflection.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv {
class PWorldMatrix;
}

namespace Zodiv::PRendering {
class PTexture2D;
}

namespace Zodiv::PSprite {

class PSpriteCollection;

// One rectangle of the atlas, in texture-size units (0 to 1 spans the texture).
class PSubTextureInfo : public PBase {
    ZODIV_CLASS(PSubTextureInfo);

public:
    PString m_name;
    float m_uOrigin = 0.0f;  // left edge
    float m_vOrigin = 0.0f;  // top edge
    float m_textureSizeX = 1.0f;
    float m_textureSizeY = 1.0f;
};

class PTextureAtlasInfo : public PBase {
    ZODIV_CLASS(PTextureAtlasInfo);

public:
    PRendering::PTexture2D* m_texture = nullptr;
    PArray<PSubTextureInfo, 8> m_subTextures;  // positions are the sub-texture indices
};

class PSpriteAnimationInfo : public PBase {
    ZODIV_CLASS(PSpriteAnimationInfo);

public:
    // Appends an index without testing it against the atlas. 0, or 13.
    PResult addSubTextureID(uint32_t index);
    // Appends the index of the atlas's first sub-texture of that name: 1 for a
    // null name, 21 without an atlas, 19 when none has it, 13 out of memory.
    PResult addSubTextureByName(const char* name);
    // A copy of the text (null clears); the old name stays when the copy fails.
    void setName(const char* name);
    uint32_t getSubTextureCount() const { return m_subTextureIDs.getCount(); }

    PString m_name;
    PTextureAtlasInfo* m_textureAtlasInfo = nullptr;
    PArray<uint32_t> m_subTextureIDs;  // the frames, in the order they were added
};

class PSpriteAnimationInfoInstance : public PBase {
    ZODIV_CLASS(PSpriteAnimationInfoInstance);

public:
    int32_t getSpriteID() const { return m_spriteID; }
    PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }

    PWorldMatrix* m_localToWorldMatrix = nullptr;
    PSpriteCollection* m_spriteCollection = nullptr;
    PSpriteAnimationInfo* m_spriteAnimInfo = nullptr;
    int32_t m_spriteID = -1;  // stored by whoever adds the sprite
    uint32_t m_unused0 = 0;
    float m_interval = 0.033f;  // seconds a frame
    uint64_t m_unused1 = 0;
    bool m_flipX = false;
    bool m_flipY = false;
};

// Member registration of the atlas and animation classes, once (the engine's start).
void RegisterTextureAtlasClasses();

}  // namespace Zodiv::PSprite
