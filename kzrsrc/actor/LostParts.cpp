#include "EnemyLostParts.h"
#include "LostPartsSet.h"

#include "DrawingUtility.h"

namespace {

const LostPartEntry kLostPartEntries[LOST_PART_FLAGS] = {
    {"PARTS_HEAD", 1},      {"PARTS_ARML", 2},     {"PARTS_ARMR", 4},      {"PARAM_FOOT", 8},
    {"PARAM_WAIST", 16},    {"PARAM_HALF", 32},    {"PARAM_L_HAND", 64},   {"PARAM_R_HAND", 128},
    {"PARTS_TOPS", 256},    {"PARTS_WINGR1", 512}, {"PARTS_WINGR2", 1024}, {"PARTS_WINGL1", 2048},
    {"PARTS_WINGL2", 4096},
};

CLostPartsSet::PieceMaker s_pieceMaker = nullptr;

}  // namespace

const LostPartEntry* FindLostPartEntry(const CHash* name) {
    if (name == nullptr) return nullptr;
    for (const LostPartEntry& entry : kLostPartEntries)
        if (name->IsEqual(vor::CalcNameHash(entry.m_name))) return &entry;
    return nullptr;
}

void CLostPartsSet::SetPieceMaker(PieceMaker maker) {
    s_pieceMaker = maker;
}

CLostPartsSet::CLostPartsSet() {
    for (int32_t& position : m_table) position = -1;
}

void CLostPartsSet::SetListPosition(int32_t index, int32_t position) {
    if (index >= 0 && index < LOST_PART_INDICES) m_table[index] = position;
}

int32_t CLostPartsSet::GetListPosition(int32_t index) const {
    return index >= 0 && index < LOST_PART_INDICES ? m_table[index] : -1;
}

TActor* CLostPartsSet::CreatePiece(int32_t index, const float position[3], float scale, int32_t) const {
    const int32_t listPosition = GetListPosition(index);
    if (listPosition < 0 || s_pieceMaker == nullptr) return nullptr;
    return s_pieceMaker(this, listPosition, position, scale);
}

TEnemyLostParts::TEnemyLostParts(TActor* piece, const float position[3], int32_t index, bool shortLife,
                                 TAcrEntity* enemy)
    : m_piece(piece), m_enemy(enemy), m_index(index) {
    for (int32_t i = 0; i < 3; ++i) m_start[i] = m_current[i] = m_previous[i] = position[i];
    m_life = shortLife ? 30.0f : vor::zodiv::RandRange(60.0f, 240.0f);
}

void TEnemyLostParts::SetImpulse(const float impulse[3]) {
    for (int32_t i = 0; i < 3; ++i) m_impulse[i] = impulse[i];
}
