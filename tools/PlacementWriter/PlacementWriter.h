#pragma once
// A placement's "enm" and "ev" blobs from a readable text form, and the
// placement packages and "Q5CastEdit" rows that list them.
//
// Text form, one record per line ('#' starts a comment; fields are key=value,
// lists comma-separated; unnamed fields keep 0):
//   group type=1 cast=10 pos=0,0,0 rot=0 size=400,100,400 filter=0 respawn=5
//         difficulty=13 end=3,4 demo=1,35 ai=0 members=3:2,103:1
//   fence type=103 cast=20 pos=... end=1,2 members=10,11 result=2 sound=1
//   point 10,0,0 top=30 bottom=0          (a fence point of the fence above)
//   event type=1000 pos=0,0,0 rot=0 size=100,50,100 id=1 p1=2 cond=2,0 p4=12 p5=0 p6=0
// "difficulty=13" is the byte as the data holds it (tens: lowest, units:
// highest); "demo=1,35" asks for demo 35 when the group is cleared.
#include <cstdint>
#include <string>
#include <vector>

#include "PlacementData.h"

namespace zodivtools {
class FnameWriter;
}

namespace placementtools {

struct PlacementSource {
    std::vector<EnemyPlaceRecord> m_groups;
    std::vector<FencePointRecord> m_points;
    std::vector<EventPlaceRecord> m_events;
};

// False with the line and reason in error.
bool ParsePlacementText(const std::string& text, PlacementSource* out, std::string* error);

std::vector<uint8_t> WriteEnmBlob(const PlacementSource& source);
std::vector<uint8_t> WriteEvBlob(const PlacementSource& source);
// A package whose raw files are the two blobs, named "enm" and "ev".
std::vector<uint8_t> WritePlacementPackage(const PlacementSource& source);

// One "Q5CastEdit" row per package of the placement, in load order; the
// chapter tag ("CH3") is every row's type.
void AddPlacementRows(zodivtools::FnameWriter& table, const std::string& placement, const std::string& chapterTag,
                      const std::vector<std::string>& packagePaths);

// The sample placement: tools/PlacementWriter/samples/placement_12.txt.
PlacementSource MakeSamplePlacement();
// The sample placement of that name (placement_<name>.txt); empty when the
// file is missing or faulty. "12" is chapter 1's; "21" (every event type)
// and "22" are chapter 2's.
PlacementSource MakeSamplePlacement(const std::string& name);

}  // namespace placementtools
