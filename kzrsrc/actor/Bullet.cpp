#include "Bullet.h"

#include <cmath>

#include "AcnData.h"
#include "ScreenEffects.h"

void GetBulletPosition(const CBullet* bullet, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = bullet->m_position[i];
}

void GetBulletDirection(const CBullet* bullet, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = bullet->m_direction[i];
}

void GetBulletScale(const CBullet* bullet, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = bullet->m_scaleFactors[i];
    const uint8_t* row = bullet->m_launchRow;
    if (row == nullptr || AcnCellInt(row, 18) == 0) return;
    for (int32_t i = 0; i < 3; ++i) out[i] *= AcnCellFloat(row, 10 + i);
}

void GetBulletAxes(const CBullet* bullet, float out[9]) {
    const float x = bullet->m_orientation[0], y = bullet->m_orientation[1], z = bullet->m_orientation[2];
    const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
    const float cz = std::cos(z), sz = std::sin(z);
    const float rows[9] = {cz * cy, sz * cy, -sy,
                           cz * sy * sx - sz * cx, cz * cx + sz * sy * sx, cy * sx,
                           cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx};
    for (int32_t i = 0; i < 9; ++i) out[i] = rows[i];
}

int32_t GetBulletLaunchValue(const CBullet* bullet) {
    return bullet->m_launchRow != nullptr ? AcnCellInt(bullet->m_launchRow, 1) : 0;
}

void OnBulletHit(CBullet* bullet, const CBulletHitBlock*, TAcrCoreChara* struck) {
    if (bullet->m_commandRow == nullptr || bullet->m_record == nullptr) return;
    const uint8_t* reaction = AcnFindRecordRow(bullet->m_record, 49, AcnCellInt(bullet->m_commandRow, 26));
    if (reaction == nullptr) return;
    switch (AcnCellInt(reaction, 0)) {
    case 1:
        bullet->m_programCounter = bullet->m_commandCount;
        break;
    case 2:
        ++bullet->m_programCounter;
        break;
    case 5:
        if (struck != nullptr && struck == bullet->m_followTarget) ++bullet->m_programCounter;
        break;
    default:
        break;
    }
}

void StartBulletAttachSquare(CBullet* bullet, const float matrix[16]) {
    bullet->m_attachSquare = vor::zodiv::CreateAttachSquare(matrix);
}

void StrikeBulletAttachSquare(CBullet*) { vor::zodiv::StrikeAttachSquare(); }

void EndBulletAttachSquare(CBullet* bullet) {
    vor::zodiv::EndAttachSquare();
    bullet->m_attachSquare = -1;
}

void MoveBulletAttachSquare(CBullet* bullet, const float matrix[16]) {
    if (bullet->m_attachSquare >= 0) vor::zodiv::MoveAttachSquare(matrix);
}
