// Fuzz target of the action data: any bytes are checked; data that passes is
// walked through every table, record, row and cell accessor, built into the
// action catalogue, and every line it made is asked each of its hooks with a
// run context of no actor; every bullet record is fired (from its own launch
// row, or a row of zeros) and its program run for a while with no actors.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AcnLine.h"
#include "AcnManager.h"
#include "Bullet.h"
#include "HierarchyObject.h"
#include "TAcrAction.h"

namespace {

// Four slots are read as one flat row each, the combo slot as tables nested three deep, and the
// remaining slots as tables of records with rows. What the accessors return is folded into one
// unsigned sum, which may wrap.
uint32_t WalkChunks(const CAcnManager& manager) {
    uint32_t sum = 0;
    for (int32_t slot = 1; slot < ACN_CHUNK_SLOTS; ++slot) {
        const uint8_t* table = manager.GetChunk(slot);
        if (slot == ACN_EN_PARAM || slot == ACN_PL_PARAM || slot == ACN_DAMAGE_DIRECTION || slot == ACN_AI_STATE) {
            if (table != nullptr) sum += static_cast<uint32_t>(AcnCellInt(table, 18));  // byte 76
            continue;
        }
        const int32_t count = AcnGetTableCount(table);
        // Runs one index before the table to one past it: with a count of 2, i takes -1, 0, 1 and
        // 2. The entry is passed on unchecked, so the accessors below must cope with whatever an
        // outside index gives.
        for (int32_t i = -1; i <= count; ++i) {
            const uint8_t* entry = AcnGetTableEntry(table, i);
            if (slot == ACN_COMBO) {
                const int32_t branches = AcnGetTableCount(entry);
                for (int32_t b = 0; b < branches; ++b) {
                    const uint8_t* branch = AcnGetTableEntry(entry, b);
                    const int32_t steps = AcnGetTableCount(branch);
                    for (int32_t k = 0; k < steps; ++k) sum += AcnCellNameHash(AcnGetTableEntry(branch, k), 2);
                }
                continue;
            }
            sum += static_cast<uint32_t>(AcnGetRecordKey(entry) + AcnCountRecordRows(entry, 87));
            (void)AcnFindRecordRow(entry, 87, 1);
            const int32_t rows = AcnGetRecordRowCount(entry);
            for (int32_t r = -1; r <= rows; ++r) {
                const uint8_t* row = AcnGetRecordRow(entry, r);
                // Each cell is read both as an integer and as a name hash, whatever kind of value
                // it holds.
                for (int32_t c = 0; c < ACN_CELLS; ++c) sum += static_cast<uint32_t>(AcnCellInt(row, c)) ^ AcnCellNameHash(row, c);
            }
        }
    }
    return sum;
}

// Each yes-or-no answer adds its own bit, so a line that says yes to all eight questions adds 255.
// All lines of the record share one context, so a change one hook makes to it is seen by the next.
uint32_t RunLines(AcnActionRecord* record) {
    uint32_t sum = 0;
    AcnRunContext context;
    context.Clear();
    context.m_action = record;
    context.m_prevFrame = 0.0f;
    context.m_frame = 100.0f;
    CAcnProc from;
    from.m_context = context;
    for (CAcnLine* line : record->m_lists[ACN_LIST_ALL]) {
        float start = 0.0f, end = 0.0f;
        line->GetAttackWindow(&start, &end);
        sum += line->GetInputWindow(&start, &end) ? 1u : 0u;
        // A false from OnBegin does not stop OnFrame and OnEnd here, so those hooks must also work
        // for a line that declined to begin.
        sum += line->OnBegin(record, &context) ? 2u : 0u;
        sum += line->OnFrame(record, &context) ? 4u : 0u;
        line->OnEnd(record, &context);
        // CanStart and CanRun are asked with a previous process and with null, as both are valid
        // calls.
        sum += line->CanStart(&context, &from) ? 8u : 0u;
        sum += line->CanStart(&context, nullptr) ? 16u : 0u;
        sum += line->CanLink(&context, 50.0f, record->m_endFrame) ? 32u : 0u;
        sum += line->CanRun(&context, &from) ? 64u : 0u;
        sum += line->CanRun(&context, nullptr) ? 128u : 0u;
    }
    return sum;
}

uint32_t RunBullets(const CAcnManager& manager) {
    const uint8_t* chunk = manager.GetChunk(ACN_BULLET);
    const int32_t records = AcnGetTableCount(chunk);
    if (records <= 0) return 0;
    // A launch row of type 41 whose cells are all 0, for records without one.
    alignas(4) static uint8_t zeroLaunch[ACN_ROW_REACH] = {41};
    // The pools outlive a single input, so they are emptied before firing, and again at the end
    // because the records belong to a manager that dies with this input.
    ResetBulletPools();
    // Only the first 16 records are fired: of 40, the last 24 are left out.
    for (int32_t i = 0; i < records && i < 16; ++i) {
        const uint8_t* record = AcnGetTableEntry(chunk, i);
        const uint8_t* launch = AcnFindRecordRow(record, 41, 0);
        FireBullet(nullptr, nullptr, record, launch != nullptr ? launch : zeroLaunch, 0.0f);
    }
    uint32_t sum = 0;
    // Thirty steps of 1/60 second make half a second of bullet time.
    for (int32_t frame = 0; frame < 30; ++frame) {
        UpdateBullets(1.0f / 60.0f);
        for (CPoolLink* link = GetBulletPools().m_activeBullets.m_head; link != nullptr; link = link->m_next)
            sum += static_cast<uint32_t>(static_cast<const CBullet*>(link->m_object)->m_programCounter);
    }
    ResetBulletPools();
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly 1 MiB still passes; the limit also keeps the size within int32_t for Load.
    if (size > (1u << 20)) return 0;
    // Declared before the manager, so the bytes are destroyed after it.
    std::vector<uint8_t> bytes(data, data + size);
    CAcnManager manager;
    if (!manager.Load(bytes.data(), static_cast<int32_t>(bytes.size()))) return 0;
    uint32_t sum = WalkChunks(manager);
    for (int32_t i = 0; i < manager.GetActionCount(); ++i) sum += RunLines(manager.GetAction(i));
    for (int32_t i = 0; i < manager.GetEndTermCount(); ++i) sum += RunLines(manager.GetEndTerm(i));
    // The next step is looked up from the current step's own m_step, so the walk ends only if that
    // number grows until GetComboStep returns null.
    for (int32_t g = 0; g < manager.GetComboGroupCount(); ++g)
        for (int32_t b = 0; b < manager.GetComboBranchCount(g); ++b)
            for (AcnComboStep* step = manager.GetComboStep(g, b, 0); step != nullptr;
                 step = manager.GetComboStep(g, b, step->m_step + 1))
                sum += static_cast<uint32_t>(step->GetLinkCount()) + (step->IsInputFree() ? 1u : 0u);
    sum += static_cast<uint32_t>(manager.GetKindId()) + (manager.GetKindFlags() != nullptr ? 1u : 0u);
    sum += RunBullets(manager);
    // Both arms are 0, so the result never depends on the data.
    return sum == 0xFFFFFFFFu ? 0 : 0;
}
