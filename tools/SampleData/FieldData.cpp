// The stage fields and their lights: the field parameter file with the
// sample records, the sample field ("stage_field": one MODEL package of the
// field's look, drawn with the lit effect, and its collision under "touch",
// and an OTHER package), and the light names
// "stage_field_light" (a sun and a lamp following the heroine, the sample
// screen parameters with a warm filter) and "menu" (the sun alone).
#include "Engine/ZodivEngine.h"
#include "FieldDataWriter.h"
#include "FieldStageWriter.h"
#include "LightWriter.h"
#include "PackageWriter.h"
#include "SampleData.h"

namespace sampledata {

void WriteFieldData(DataFolder& folder) {
    folder.write(FIELD_PARAM_FILE, fieldtools::WriteFieldParamFile(fieldtools::MakeSampleFieldParams()));

    std::vector<uint8_t> field, look, lights, menuLights, params;
    const bool started = Zodiv::InitializeEngine() == Zodiv::PE_NOERR;
    const kzrtools::FieldSource sample = kzrtools::MakeSampleField();
    const bool fieldWritten = started && kzrtools::WriteFieldCluster(sample, field) == Zodiv::PE_NOERR &&
                              kzrtools::WriteFieldModelCluster(sample, look) == Zodiv::PE_NOERR;
    const bool lightsWritten =
        started && lighttools::WriteLightPackage({lighttools::MakeSampleFieldLights()},
                                                 {lighttools::MakeSamplePlayerLights()}, lights) == Zodiv::PE_NOERR;
    const bool menuWritten =
        started && lighttools::WriteLightPackage({lighttools::MakeSampleFieldLights()}, {}, menuLights) == Zodiv::PE_NOERR;
    const bool paramsWritten =
        started && lighttools::WriteFieldParamPackage(lighttools::MakeSampleScreenParams(), 0xFFC0E0FFu, params) ==
                       Zodiv::PE_NOERR;
    Zodiv::TerminateEngine();

    if (fieldWritten) {
        // The look first (the field's model), its collision under "touch".
        zodivtools::PackageWriter model;
        model.addFile(1, look, "model");
        model.addFile(1, field, "touch");
        folder.write("bg_model/stage_field.cat", model.write({}));
        zodivtools::PackageWriter other;
        other.addFile(9, std::vector<uint8_t>(16, 0), "bg_note");
        folder.write("bg_model/stage_field_other.cat", other.write({}));
        folder.addFname("stage", "BG", "stage_field", "OTHER", "bg_model/stage_field_other.cat");
        folder.addFname("stage", "BG", "stage_field", "MODEL", "bg_model/stage_field.cat");
    } else {
        folder.fail("bg_model/stage_field.cat");
    }
    if (lightsWritten && menuWritten) {
        folder.write("bg_model/light/stage_field_light.cat", lights);
        folder.write("bg_model/light/menu_light.cat", menuLights);
        folder.addFname("stage", "Light", "stage_field_light", "LIGHT", "bg_model/light/stage_field_light.cat");
        folder.addFname("stage", "Light", "menu", "LIGHT", "bg_model/light/menu_light.cat");
    } else {
        folder.fail("bg_model/light/stage_field_light.cat");
    }
    if (paramsWritten) {
        folder.write("bg_model/light/stage_field_param.cat", params);
        folder.addFname("stage", "FieldParam", "stage_field_light", "PARAM", "bg_model/light/stage_field_param.cat");
    } else {
        folder.fail("bg_model/light/stage_field_param.cat");
    }
}

}  // namespace sampledata
