#pragma once
// A bullet program over the stage: the program (record 0) and a launch row
// (record 1, row 0) that places the bullet at a point turned by yaw and
// pitch; its cell 15 names the surfaces its segment tests stop at (0 none,
// 1 walls, 2 ground).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcnData.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "Bullet.h"

class GroundProgram {
public:
    GroundProgram(const std::string& program, const float at[3], float yaw, float pitch, int32_t surfaces) {
        const std::string text = "chunk Bullet\nrecord shot 1\n" + program + "\nrecord launch 99\nrow bullet 1=1 2=0 4=" +
                                 std::to_string(at[0]) + " 5=" + std::to_string(at[1]) + " 6=" + std::to_string(at[2]) +
                                 " 7=" + std::to_string(pitch) + " 8=" + std::to_string(yaw) +
                                 " 15=" + std::to_string(surfaces) + "\n";
        std::string error;
        EXPECT_TRUE(CompileActionData(text, &m_bytes, &error)) << error;
        EXPECT_TRUE(m_data.Load(m_bytes.data(), static_cast<int32_t>(m_bytes.size())));
    }
    CBullet* Fire() const {
        const uint8_t* chunk = m_data.GetChunk(ACN_BULLET);
        return FireBullet(nullptr, nullptr, AcnGetTableEntry(chunk, 0), AcnGetRecordRow(AcnGetTableEntry(chunk, 1), 0), 0.0f);
    }

private:
    std::vector<uint8_t> m_bytes;
    CAcnManager m_data;
};
