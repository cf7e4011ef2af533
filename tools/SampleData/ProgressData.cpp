// The progress catalogues and prize tables, read by their fixed paths below
// "System" when the title starts.
#include "ProgressTables.h"
#include "SampleData.h"

namespace sampledata {

void WriteProgressTables(DataFolder& folder) {
    for (const progresstools::SampleFile& file : progresstools::SampleProgressFiles()) folder.write(file.m_name, file.m_bytes);
}

}  // namespace sampledata
