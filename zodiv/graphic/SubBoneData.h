#pragma once
// The base-bone clusters: up to 32 named clusters of the actor package
// "BASE_BONE", loaded at boot by TSubBoneData, in which the sub-bone motion
// code finds the nodes of a base bone by the cluster's entry name.
#include <cstdint>

#include "ZodivTask.h"

namespace Zodiv {
class PCluster;
}
struct CatEntryName;

class TSubBoneData : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t TABLE_SIZE = 32;
    static constexpr vor::TaskEventCode LOADED = 256;
    static constexpr vor::TaskEventCode LOAD_FAILED = -1;  // the package could not be read

    // Loads the package into slot 0 of the table's package manager. Without
    // a file-name entry for it the task reports the error, tells the parent 0
    // and ends with an empty table.
    int32_t Init() override;
    // On the package's success: its type-1 clusters fill the free records in
    // entry order (those past the 32nd are dropped), the parent hears 0 and
    // the task ends. On its failure the parent hears 0 and the task ends with
    // an empty table, which the boot reports. Any other event changes nothing.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The first used record whose entry name is exactly name; -1 when none.
    static int32_t FindIndex(const char* name);
    // The cluster of record index; null for a free record or an index outside 0-31.
    static Zodiv::PCluster* GetCluster(int32_t index);
    // Every record free, two empty package slots (the root task's constructor).
    static void InitTable();
    // Every record free and every package released (the root task's destructor).
    static void ReleaseTable();

private:
    struct Record {
        Zodiv::PCluster* m_cluster;
        const CatEntryName* m_name;
    };
    static Record s_records[TABLE_SIZE];
};
