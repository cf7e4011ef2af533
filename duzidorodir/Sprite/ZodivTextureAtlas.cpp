// Texture atlases, sprite animations and animation instances.
#include "Sprite/ZodivTextureAtlas.h"

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Sprite/ZodivSpriteCollection.h"
#include "ZodivClassRegistration.h"

namespace Zodiv::PSprite {

// Origin and size are what PSpriteCollection's normalized setters take: fractions of the atlas, if
// the data follows the same convention as the sprite records.
ZODIV_CONCRETE_CLASS(PSubTextureInfo, PBase) {
    ZODIV_MEMBER(m_name);
    ZODIV_MEMBER(m_uOrigin);
    ZODIV_MEMBER(m_vOrigin);
    ZODIV_MEMBER(m_textureSizeX);
    ZODIV_MEMBER(m_textureSizeY);
}

ZODIV_CONCRETE_CLASS(PTextureAtlasInfo, PBase) {
    ZODIV_MEMBER(m_texture);
    ZODIV_MEMBER(m_subTextures);
}

// An animation is a list of indices into the m_subTextures array of its atlas info, in the order
// they were added; the same index may occur more than once. Reordering that array changes what
// existing animations show.
ZODIV_CONCRETE_CLASS(PSpriteAnimationInfo, PBase) {
    ZODIV_MEMBER(m_name);
    ZODIV_MEMBER(m_textureAtlasInfo);
    ZODIV_MEMBER(m_subTextureIDs);
    ZODIV_SCRIPT_METHOD(addSubTextureID);
    ZODIV_SCRIPT_METHOD(addSubTextureByName);
    ZODIV_SCRIPT_METHOD(setName);
    ZODIV_SCRIPT_METHOD(getSubTextureCount);
}

ZODIV_CONCRETE_CLASS(PSpriteAnimationInfoInstance, PBase) {
    ZODIV_MEMBER(m_localToWorldMatrix);
    ZODIV_MEMBER(m_spriteCollection);
    ZODIV_MEMBER(m_spriteAnimInfo);
    ZODIV_MEMBER(m_interval);
    ZODIV_MEMBER(m_flipX);
    ZODIV_MEMBER(m_flipY);
    ZODIV_SCRIPT_METHOD(getSpriteID);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
}

PResult PSpriteAnimationInfo::addSubTextureID(uint32_t index) {
    // The index is not compared with the atlas, so it can be added before an atlas info is set. A
    // failed append is reported as lack of memory, whatever its cause.
    return m_subTextureIDs.append(index) == PE_NOERR ? PE_NOERR : PE_OUT_OF_MEMORY;
}

// Looks the name up once and stores only the index, so a later renaming of the sub-texture does
// not affect the animation. The first match wins: if entries 2 and 5 share a name, 2 is added.
PResult PSpriteAnimationInfo::addSubTextureByName(const char* name) {
    if (name == nullptr) return PE_NULL_POINTER;
    if (m_textureAtlasInfo == nullptr) return PE_NOT_INITIALIZED;
    const PArray<PSubTextureInfo, 8>& subTextures = m_textureAtlasInfo->m_subTextures;
    if (subTextures.getCount() == 0) return PE_NOT_FOUND;
    for (uint32_t i = 0; i < subTextures.getCount(); ++i) {
        // The same text pointer (ownership bit ignored), or the same characters.
        if (subTextures[i].m_name == name) return addSubTextureID(i);
    }
    return PE_NOT_FOUND;
}

void PSpriteAnimationInfo::setName(const char* name) { AssignDuplicateString(m_name, name); }

void RegisterTextureAtlasClasses() {
    RegisterClasses({GetTypeDescriptor<PSubTextureInfo>(), GetTypeDescriptor<PTextureAtlasInfo>(),
                     GetTypeDescriptor<PSpriteAnimationInfo>(), GetTypeDescriptor<PSpriteAnimationInfoInstance>()});
}

}  // namespace Zodiv::PSprite
