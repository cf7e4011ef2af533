// The stage fields: the field parameter file with the sample records
// ("stage_field", "menu_field", "sample_last"). The fields' packages and the
// light packages are not in the folder yet: writing the light clusters in the
// builder's process leaves the effect packages' pictures unloadable.
#include "FieldDataWriter.h"
#include "SampleData.h"

namespace sampledata {

void WriteFieldData(DataFolder& folder) {
    folder.write(FIELD_PARAM_FILE, fieldtools::WriteFieldParamFile(fieldtools::MakeSampleFieldParams()));
}

}  // namespace sampledata
