#pragma once
// The enemy catalogue's data: rows of the file-name group "EnemyPlaceIDQ5"
// (an id list such as "3,5-7", a kind name, a path) and the enemy parameter
// table that the catalogue's "COMMON" package holds as its first raw file.
#include <cstdint>
#include <string>
#include <vector>

#include "EnemyParam.h"

namespace zodivtools {
class FnameWriter;
}

namespace placementtools {

struct CatalogueRowSource {
    std::string m_idList;  // "3,5-7", or "COMMON" for the parameter package
    std::string m_kind;    // "BASE", "MOT", ... (any text for "COMMON")
    std::string m_path;
};

void AddCatalogueRows(zodivtools::FnameWriter& table, const std::vector<CatalogueRowSource>& rows);

// Records in enemy-id order (record i is enemy id i), little-endian.
std::vector<uint8_t> WriteEnemyParamTable(const std::vector<EnemyParamRecord>& records);
// The "COMMON" package: the table as its only raw file, named "EnemyParam".
std::vector<uint8_t> WriteEnemyCommonPackage(const std::vector<uint8_t>& table);

// The sample enemy's record: six strength values of 100, rates 1, the
// orb and item chances of a plain enemy.
EnemyParamRecord MakeSampleEnemyParam();
// A boss: quick-time stages at 60 % and 30 % health (points 0 and 1), a
// quick-time radius of 300, scale fixed at 1.
EnemyParamRecord MakeSampleBossParam();

}  // namespace placementtools
