#include "ScoreManager.h"

#include <cstring>

namespace {

TScoreManager* s_liveScore = nullptr;

int32_t ReadInt(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteInt(uint8_t* p, int32_t v) {
    std::memcpy(p, &v, 4);
}

}  // namespace

TScoreManager::TScoreManager(int32_t kind) : m_kind(kind) {
    s_liveScore = this;
}

TScoreManager::~TScoreManager() {
    if (s_liveScore == this) s_liveScore = nullptr;
}

TScoreManager* TScoreManager::GetLive() {
    return s_liveScore;
}

void TScoreManager::NotifyDamage() {
    uint8_t* block = GetScoreBlock();
    if (block == nullptr) return;
    uint8_t* hits = block + SCORE_CURRENT_RECORD + SCORE_RECORD_HITS_TAKEN;
    WriteInt(hits, ReadInt(hits) + 1);
    const float zero = 0.0f;
    std::memcpy(block + SCORE_NO_DAMAGE_TIMER, &zero, 4);
}

void TScoreManager::NotifyDeath() {
    uint8_t* block = GetScoreBlock();
    if (block == nullptr) return;
    block[SCORE_CURRENT_RECORD + SCORE_RECORD_DIED] = 1;
    WriteInt(block + SCORE_CHAPTER_DEATHS, ReadInt(block + SCORE_CHAPTER_DEATHS) + 1);
}

uint8_t* GetScoreBlock() {
    return s_liveScore != nullptr ? s_liveScore->GetBlock() : nullptr;
}

void TScoreManager::AddActionCount() {
    uint8_t* block = GetScoreBlock();
    if (block == nullptr) return;
    uint8_t* count = block + SCORE_CURRENT_RECORD + SCORE_RECORD_ACTION_COUNT;
    WriteInt(count, ReadInt(count) + 1);
}

void NotifyScoreHitTaken() {
    TScoreManager::NotifyDamage();
}

void NotifyScoreDeath() {
    TScoreManager::NotifyDeath();
}

void NotifyScoreItemUse() {
    if (uint8_t* block = GetScoreBlock()) block[SCORE_CURRENT_RECORD + SCORE_RECORD_ITEM_USED] = 1;
}

void NotifyScoreTwinStart() {
    TScoreManager::AddActionCount();
}
