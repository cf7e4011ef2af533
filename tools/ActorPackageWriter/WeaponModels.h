#pragma once
// The sample heroine's weapon models: the models her rows of the weapon
// table name (heroine 0, "pl00_wep00" to "pl00_wep02"), each a package with
// one model cluster that holds one placed mesh per instance number its rows
// use, so that each weapon actor builds its own mesh. "pl00_wep01" is her
// returning weapon: part 4, in the hand (instance 0) or on her back
// (instance 2, the throwable one that flies as "throw_boom").
#include <cstdint>
#include <vector>

#include "ActorPackageWriter.h"

struct SampleWeaponModel {
    const char* m_name;
    int32_t m_meshes;     // instances 0 .. m_meshes - 1
    float m_colour[4];
};

inline constexpr char SAMPLE_RETURNING_WEAPON[] = "pl00_wep01";

// The three models in table order.
const std::vector<SampleWeaponModel>& SampleHeroineWeaponModels();
// The weapon's package (written while the engine runs; its materials import
// the lit effect by id like the figure's); empty for a name not among them.
// A sword is a long box with its blade down from the grip (-y), the returning
// weapon a flat V of two arms in the xz plane.
ActorPackageSource MakeSampleHeroineWeapon(const char* model, bool otherByteOrder = false);
