#pragma once
// Packages of a stage's small actors, with the file-name rows that list
// them: switchable gimmicks (two looks and their switch actions), goddess
// statues and traps.
//
// The sample gimmick is a gate across the x axis, 200 wide and 200 high,
// 20 thick, standing on z = 0 while off ("touch_off": x from -100 to 100);
// on, it has slid aside ("touch_on": x from 150 to 350). Both looks are
// field clusters (visible meshes and collision, touch material
// "touch_metal00"); published ids start with the gimmick's name.
#include <cstdint>
#include <string>
#include <vector>

#include "ActorPackageWriter.h"

namespace zodivtools {
class FnameWriter;
}

namespace gimmicktools {

inline constexpr float GATE_HALF_WIDTH = 100.0f;
inline constexpr float GATE_HEIGHT = 200.0f;
inline constexpr float GATE_OPEN_X = 250.0f;  // the open gate's centre

struct GimmickPackageSource {
    // The first model entry's name: "before_<n>" / "after_<n>" in it give
    // the gimmick its order and number.
    std::string m_firstEntry = "gate";
    // Looks named "touch_off_fix" / "touch_on_fix" (a fixed collision).
    bool m_fixed = false;
    // Action data in the gimmick's own package (else in a "_act" package).
    bool m_actions = false;
};

// The gimmick "name": model, the two looks, optionally its action data.
// Written while the engine runs.
ActorPackageSource MakeSampleGimmick(const std::string& name, const GimmickPackageSource& source = {});
// The action package of a gimmick: "ACT_BIN" of gimmick.act (a gimmick
// entity; "switch_on", "switch_off", "switch_end", "setting").
ActorPackageSource MakeSampleGimmickActions();
// The gimmick's "ACTOR" row (type = the field name) and, with an action
// package path, its "<name>_act" row.
void AddGimmickRows(zodivtools::FnameWriter& table, const std::string& field, const std::string& gimmick,
                    const std::string& path, const std::string& actionPath = "");

// The goddess statue: a box model "model" and its collision "touch".
ActorPackageSource MakeSampleStatue();
// Its "Object" row "megami".
void AddStatueRow(zodivtools::FnameWriter& table, const std::string& path);

// A trap: a box model and trap.act (a model entity in hit group 5;
// "trap_off", and "trap_on_01", which loops its motion "trap_on_01" and
// attacks in frames 0 to 10 of each cycle; the box has no motions).
ActorPackageSource MakeSampleTrap();
// Its "TRAP" row "trap_<type>".
void AddTrapRow(zodivtools::FnameWriter& table, int32_t type, const std::string& path);

}  // namespace gimmicktools
