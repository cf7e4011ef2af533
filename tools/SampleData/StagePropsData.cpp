// The stage's small actors: the goddess statue ("Object" row "megami"), a
// package per trap type ("TRAP" rows "trap_1100" to "trap_1102") and the
// sample field's gate gimmick with its action package ("ACTOR" rows of the
// field "stage_field").
#include "Engine/ZodivEngine.h"
#include "GimmickWriter.h"
#include "SampleData.h"

#include <string>

namespace sampledata {

void WriteStagePropsData(DataFolder& folder) {
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        folder.fail("Object/megami.cat");
        return;
    }
    folder.write("Object/megami.cat", WriteActorPackage(gimmicktools::MakeSampleStatue(), false));
    folder.addFname("stage", "Object", "megami", "OBJ", "Object/megami.cat");
    const std::vector<uint8_t> trap = WriteActorPackage(gimmicktools::MakeSampleTrap(), false);
    for (int32_t type : {1100, 1101, 1102}) {
        const std::string name = "trap_" + std::to_string(type);
        const std::string path = "Object/trap/" + name + ".cat";
        folder.write(path, trap);
        folder.addFname("stage", "TRAP", name, "TRAP", path);
    }
    gimmicktools::GimmickPackageSource gate;
    gate.m_firstEntry = "stage_gate_after_1";
    folder.write("Stage/Gimmick/stage_gate.cat", WriteActorPackage(gimmicktools::MakeSampleGimmick("stage_gate", gate), false));
    folder.write("Stage/Gimmick/stage_gate_act.cat", WriteActorPackage(gimmicktools::MakeSampleGimmickActions(), false));
    folder.addFname("stage", "ACTOR", "stage_gate", "stage_field", "Stage/Gimmick/stage_gate.cat");
    folder.addFname("stage", "ACTOR", "stage_gate_act", "stage_field", "Stage/Gimmick/stage_gate_act.cat");
}

}  // namespace sampledata
