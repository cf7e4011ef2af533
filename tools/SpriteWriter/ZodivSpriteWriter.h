#pragma once
// Sprite collections, texture atlases and sprite animations written into one
// cluster: the collection with its index map, the quad mesh (one segment of
// two triangles, corners at -0.5 and 0.5), the sprite effect (its own HLSL,
// Sprite.hlsl, compiled at build time: one variant with a "Transparent" pass,
// alpha blended without depth, reading the three instance streams) with a
// material whose parameter buffer holds the atlas texture and a point
// sampler, the atlas texture with its texels, the atlas description with
// named sub-textures, animations over them and animation instances of the
// collection. Needs the engine started (the reflection lays the objects out).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ZodivResult.h"

namespace zodivtools {

struct PSpriteSource {
    // The collection as stored: its capacity, live count, free-list head and
    // index map (by ID: the slot, or for a free ID the next free one).
    uint32_t m_maxSpriteCount = 0;
    uint32_t m_currentSpriteCount = 0;
    uint32_t m_nextAvailableSpriteID = 0;
    std::vector<uint32_t> m_indexMap;
    bool m_sort = true;
    // The atlas: texels 0xAABBGGRR, the top row first.
    uint32_t m_atlasWidth = 0;
    uint32_t m_atlasHeight = 0;
    std::vector<uint32_t> m_atlasTexels;
    struct SubTexture {
        std::string m_name;
        uint32_t m_x, m_y, m_width, m_height;  // texels
    };
    std::vector<SubTexture> m_subTextures;
    struct Animation {
        std::string m_name;
        std::vector<uint32_t> m_frames;  // sub-texture indices
    };
    std::vector<Animation> m_animations;
    // Instances of animation 0 on the collection, each with a world matrix of its own.
    uint32_t m_animationInstances = 0;
    float m_interval = 0.1f;
};

// The sample atlas's sub-textures, 16 x 16 texels each side by side: "split"
// (left half red, right half green), "blue", "glass" (white, half covering).
enum : uint32_t { SAMPLE_SPLIT = 0, SAMPLE_BLUE = 1, SAMPLE_GLASS = 2, SAMPLE_CELL = 16 };

// An empty collection of capacity n: the fresh free list 0 → 1 → … → n.
void SetFreshCollection(PSpriteSource& source, uint32_t n);

// Capacity 8 (empty), the three-cell atlas, the animation "spin" over the
// cells and two instances of it.
PSpriteSource MakeSampleSprites();

// The whole cluster; 5 for a source the format cannot carry (texels that do
// not fill the atlas, a sub-texture outside it). The index map is written as
// given, whatever it says.
Zodiv::PResult WriteSpriteCluster(const PSpriteSource& source, std::vector<uint8_t>& file,
                                  bool otherByteOrder = false);

// The sample clusters in both byte orders, named for a seed folder.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SpriteSeedFiles();

}  // namespace zodivtools
