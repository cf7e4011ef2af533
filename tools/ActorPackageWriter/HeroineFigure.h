#pragma once
// The sample heroine with a skeleton of her own (game units, about 170 tall,
// standing at the origin and facing +z, so her left is +x): the joints the
// dress-up and the weapon table hang things on ("head", "neck", "thorax",
// "hand_L", ...), two hair strands of four bones hanging from the back of her head and
// a skirt of four chains of three bones round her hips, with a swing block
// that lets them swing. Her mesh has three skinned segments, each with its
// own material: the body (green), the hair (blue) and the skirt (yellow).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ActorPackageWriter.h"
#include "SwingBlockWriter.h"
#include "ZodivMeshWriter.h"

struct HeroineFigureJoint {
    const char* m_name;
    int32_t m_parent;
    float m_offset[3];  // bind translation from the parent
};

// Every joint in hierarchy order (a parent before its children).
const std::vector<HeroineFigureJoint>& HeroineFigureJoints();
// The joint's index, -1 when the figure has none of that name.
int32_t FindHeroineFigureJoint(const char* name);
// The joint's bind position in the figure's own space.
std::array<float, 3> HeroineFigureJointPosition(const char* name);

// Segment 0 the body, 1 the hair, 2 the skirt; each part a box skinned
// wholly to one joint.
zodivtools::PMeshSource MakeHeroineFigureMesh();
// Material colours of the three segments.
inline constexpr float HEROINE_BODY_COLOUR[4] = {0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr float HEROINE_HAIR_COLOUR[4] = {0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr float HEROINE_SKIRT_COLOUR[4] = {1.0f, 1.0f, 0.0f, 1.0f};

// The figure's swing: the hair strands as chains (pull mode 1, wind), the
// skirt as one group of four chains with edge wrap, a spring bone on
// "pouch", a body capsule ("hip" to "thorax", group 0) and a head sphere
// (group 1).
SwingBlockDesc MakeHeroineFigureSwingDesc();

// The heroine's package (written while the engine runs; her materials import
// the lit effect by id): model cluster "kaz_figure" with one placed instance
// of the figure, the heroine's action data, the figure's swing block, a part
// table ("body", "hair", "skirt" = segments 0, 1, 2; group "head" = "hair")
// and the sub-bone table of the strip heroine; two colour textures, "ATR_DSTCOL"
// (her normal look, white) and "ATR_SRCCOL" (her berserk look, red).
ActorPackageSource MakeSampleRiggedHeroine(bool otherByteOrder = false);
inline constexpr uint32_t HEROINE_NORMAL_TEXEL = 0xFFFFFFFFu;   // 0xAABBGGRR
inline constexpr uint32_t HEROINE_BERSERK_TEXEL = 0xFF0000FFu;
// Her motions, one clip each on "shoulder_L": "stand" keeps the left arm at
// its bind place, "reach" raises it by HEROINE_REACH_LIFT and brings it
// forward by HEROINE_REACH_FORWARD.
ActorPackageSource MakeSampleRiggedHeroineMotions(bool otherByteOrder = false);
inline constexpr float HEROINE_REACH_LIFT = 30.0f;
inline constexpr float HEROINE_REACH_FORWARD = 25.0f;
// The motions her action data plays, one clip on "shoulder_L" per action
// ("idle", "attack1".."attack3", "jump", "charge", "guard", "counter", "hop",
// "air_attack"): the blows raise and bring the arm forward as "reach" does.
ActorPackageSource MakeSampleHeroineActionMotions(bool otherByteOrder = false);
// An item to hang on a joint: a red box of the given half size round its
// origin (written while the engine runs, lit by the same effect).
ActorPackageSource MakeSampleItem(float halfSize = 4.0f, bool otherByteOrder = false);
inline constexpr float HEROINE_ITEM_COLOUR[4] = {1.0f, 0.0f, 0.0f, 1.0f};
