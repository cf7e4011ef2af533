/*
 * Reads a placement's two blobs into checked record vectors, answers lookups on them and decides
 * the rules their fields carry. Loading runs from LoadFromPackage through LoadEnm and then LoadEv;
 * both clear their own vectors, check a local copy and only then move it in. The lookups hand out
 * pointers into those vectors, which go stale at the next load or Clear. The zone tests go from
 * event type to shape to geometry, while event conditions and fence ends are judged from the
 * progress held in a PlacementState. The last functions take chapter tags from the file-name
 * table.
 */
#include "PlacementData.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CCatAssetManager.h"
#include "FnameTable.h"
#include "PlacementState.h"
#include "ZodivPrint.h"
#include "win32/Win32Crt.h"

static_assert(std::endian::native == std::endian::little, "the blobs are read as they lie in memory");

namespace {

// Byte offsets inside the 32-byte header at which the counts lie, not counts themselves.
constexpr uint32_t ENM_GROUP_COUNT = 20;
constexpr uint32_t ENM_POINT_COUNT = 28;
constexpr uint32_t EV_EVENT_COUNT = 20;
constexpr int32_t RAW_TYPE = 9;

int32_t ReadCount(const uint8_t* bytes, uint32_t offset) {
    int32_t value;
    // Copied rather than read through a cast pointer, since the blob need not be aligned for an
    // int32.
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Always answers false, so a loader can print the reason and fail in one return statement.
bool Refuse(const char* blob, const char* source, const char* reason) {
    Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Placement data %s of %s is corrupt: %s\n", blob, source != nullptr ? source : "",
                    reason);
    return false;
}

// Positions, turns, sizes and offsets place enemies, fence walls and zones:
// each must be finite.
template <size_t N>
bool AllFinite(const float (&values)[N]) {
    for (float value : values)
        if (!std::isfinite(value)) return false;
    return true;
}
// Enemy groups and event zones alike.
template <class Placed>
bool IsFinite(const Placed& record) {
    return AllFinite(record.m_position) && std::isfinite(record.m_rotation) && AllFinite(record.m_size);
}
// Being no template, this overload is preferred for fence points, which lack the fields the
// template above reads.
bool IsFinite(const FencePointRecord& point) {
    return std::isfinite(point.m_x) && std::isfinite(point.m_y) && std::isfinite(point.m_z);
}
template <class T>
bool AllFinite(const std::vector<T>& records) {
    for (const T& record : records)
        if (!IsFinite(record)) return false;
    return true;
}

template <class T>
void CopyRecords(std::vector<T>& out, const uint8_t* bytes, uint64_t count) {
    out.resize(static_cast<size_t>(count));
    // An empty vector may give a null data pointer, which memcpy must not receive even for 0
    // bytes.
    if (count != 0) std::memcpy(out.data(), bytes, sizeof(T) * static_cast<size_t>(count));
}

}  // namespace

// The layout is header, group records, then fence points: 2 groups and 3 points need 32 + 2 x 104
// + 3 x 16 = 288 bytes. Bytes beyond that are accepted and ignored.
bool CPlacementData::LoadEnm(const uint8_t* bytes, uint32_t size, const char* source) {
    m_groups.clear();
    m_points.clear();
    if (bytes == nullptr || size < HEADER_SIZE) return Refuse("\"enm\"", source, "the header is truncated");
    const int32_t groups = ReadCount(bytes, ENM_GROUP_COUNT);
    const int32_t points = ReadCount(bytes, ENM_POINT_COUNT);
    // Must come before the unsigned casts below: -1 groups with 7 points would wrap round to a
    // need of only 40 bytes.
    if (groups < 0 || points < 0) return Refuse("\"enm\"", source, "a count is negative");
    const uint64_t needed =
        HEADER_SIZE + uint64_t(groups) * sizeof(EnemyPlaceRecord) + uint64_t(points) * sizeof(FencePointRecord);
    if (needed > size) return Refuse("\"enm\"", source, "the records run past its end");
    std::vector<EnemyPlaceRecord> records;
    CopyRecords(records, bytes + HEADER_SIZE, uint64_t(groups));
    for (const EnemyPlaceRecord& record : records) {
        // Only path fences use the point range, so other types may hold anything in those two
        // fields.
        if (record.m_groupType != 102 && record.m_groupType != 103) continue;
        // Added in 64 bits, because a first index near the 32-bit limit plus a count could wrap to
        // a small, valid-looking end.
        const uint64_t end = uint64_t(record.m_firstFencePoint) + record.m_fencePointCount;
        if (record.m_fencePointCount != 0 && end > uint64_t(points))
            return Refuse("\"enm\"", source, "a fence's points lie outside the point records");
    }
    std::vector<FencePointRecord> fencePoints;
    CopyRecords(fencePoints, bytes + HEADER_SIZE + uint64_t(groups) * sizeof(EnemyPlaceRecord), uint64_t(points));
    if (!AllFinite(records) || !AllFinite(fencePoints)) return Refuse("\"enm\"", source, "a value is not finite");
    // The members change only after the last check, so a refusal leaves both vectors empty, not
    // half filled.
    m_groups = std::move(records);
    m_points = std::move(fencePoints);
    return true;
}

bool CPlacementData::LoadEv(const uint8_t* bytes, uint32_t size, const char* source) {
    m_events.clear();
    if (bytes == nullptr || size < HEADER_SIZE) return Refuse("\"ev\"", source, "the header is truncated");
    const int32_t events = ReadCount(bytes, EV_EVENT_COUNT);
    if (events < 0) return Refuse("\"ev\"", source, "the count is negative");
    // The product is 64-bit, so a huge count cannot wrap below the size. Five events need 32 + 5 x
    // 48 = 272 bytes.
    if (HEADER_SIZE + uint64_t(events) * sizeof(EventPlaceRecord) > size)
        return Refuse("\"ev\"", source, "the records run past its end");
    std::vector<EventPlaceRecord> records;
    CopyRecords(records, bytes + HEADER_SIZE, uint64_t(events));
    if (!AllFinite(records)) return Refuse("\"ev\"", source, "a value is not finite");
    m_events = std::move(records);
    return true;
}

bool CPlacementData::LoadFromPackage(CCatAsset* package, const char* source) {
    Clear();
    const int32_t first = CCatAssetManager::GetFirstIndex(package, RAW_TYPE);
    const int32_t count = CCatAssetManager::GetCount(package, RAW_TYPE);
    uint32_t enmSize = 0, evSize = 0;
    const uint8_t* enm = CCatAssetManager::FindData(package, "enm", 0, first, count, &enmSize);
    const uint8_t* ev = CCatAssetManager::FindData(package, "ev", 0, first, count, &evSize);
    if (enm == nullptr || ev == nullptr) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Placement data of %s is missing: no \"%s\" entry\n", source != nullptr ? source : "",
                        enm == nullptr ? "enm" : "ev");
        return false;
    }
    if (LoadEnm(enm, enmSize, source) && LoadEv(ev, evSize, source)) return true;
    // The groups may already be loaded when the events are refused; dropping both keeps a
    // placement from running with half its data.
    Clear();
    return false;
}

void CPlacementData::Clear() {
    m_groups.clear();
    m_points.clear();
    m_events.clear();
}

const EnemyPlaceRecord* CPlacementData::GetGroup(int32_t index) const {
    return index >= 0 && index < GetGroupCount() ? &m_groups[static_cast<size_t>(index)] : nullptr;
}

const EnemyPlaceRecord* CPlacementData::FindGroupByCastId(int32_t castId) const {
    for (const EnemyPlaceRecord& record : m_groups)
        if (record.m_castId == castId) return &record;
    return nullptr;
}

// The point range was checked against this object's own points, so the fence must be one of its
// records. The caller may read m_fencePointCount points from the result.
const FencePointRecord* CPlacementData::GetFencePoints(const EnemyPlaceRecord& fence) const {
    if ((fence.m_groupType != 102 && fence.m_groupType != 103) || fence.m_fencePointCount == 0) return nullptr;
    // Checked when the blob was read.
    return fence.m_firstFencePoint < m_points.size() ? &m_points[fence.m_firstFencePoint] : nullptr;
}

const EventPlaceRecord* CPlacementData::GetEvent(int32_t index) const {
    return index >= 0 && index < GetEventCount() ? &m_events[static_cast<size_t>(index)] : nullptr;
}

// --- the rules of the records ---------------------------------------------------

bool IsEnemyGroupType(int32_t type) {
    return type >= GROUP_TYPE_BOX && type <= GROUP_TYPE_POINT;
}

bool IsFenceType(int32_t type) {
    return type >= GROUP_TYPE_FENCE_FIRST && type <= GROUP_TYPE_FENCE_LAST;
}

// The byte is read as two decimal digits: 24 covers difficulties 2 to 4, 5 covers 0 to 5, and 30
// covers none because its low end lies above its high end.
bool IsGroupInDifficulty(const EnemyPlaceRecord& record, int32_t difficulty) {
    const int32_t range = record.m_difficultyRange;
    return range == 0 || (range / 10 <= difficulty && difficulty <= range % 10);
}

// The flags are bits and add up: 3 excludes rows 0, 2, 4 and 6. Without any of the three bits no
// row is excluded.
bool IsExcludedByFilter(int32_t flags, int32_t characterRow) {
    if ((flags & 2) != 0 && (characterRow == 0 || characterRow == 2)) return true;
    if ((flags & 1) != 0 && (characterRow == 4 || characterRow == 6)) return true;
    return (flags & 4) != 0 && characterRow == 8;
}

// The units digit of the byte, so 26 gives mode 6; the higher digits play no part here.
int32_t GetRespawnMode(const EnemyPlaceRecord& record) {
    return record.m_filterAndRespawn % 10;
}

// Other ids return before rand() is called and so use up no draw. Id 103 becomes 123 on a draw of
// 0 to 29 and 128 on 30 to 99. Call it once per enemy and keep the result, since a second call may
// differ.
int32_t ResolveEnemyId(int32_t id) {
    if (id < 101 || id > 105) return id;
    return platform::win32::rand() % 100 < 30 ? id + 20 : id + 25;
}

// A type listed in neither case group has no shape, and IsInsideZone then answers false for every
// point. A new zone type must be added here before the player can be inside it.
ZoneShape GetEventShape(int32_t type) {
    switch (type) {
    case 900: case 902: case 904: case 906: case 1001: case 1005: case 1300:
    case 1500: case 1600: case 1900: case 3000: case 4000: return ZoneShape::Box;
    case 901: case 903: case 905: case 907: case 1000: case 1004: case 1301:
    case 1501: case 1901: return ZoneShape::Cylinder;
    default: return ZoneShape::None;
    }
}

// None of these four has a shape in GetEventShape. A type missing from both lists is not requested
// at start on account of its type; it still waits for its condition.
bool IsStartPointEvent(int32_t type) {
    return type == 700 || type == 1002 || type == 1003 || type == 1800;
}

namespace {

// The centre is at mid height: a size of 4 round a height of 10 spans 8 to 12, both ends included.
bool InHeightBand(const float centre[3], const float size[3], const float point[3]) {
    return point[1] >= centre[1] - size[1] * 0.5f && point[1] <= centre[1] + size[1] * 0.5f;
}

}  // namespace

// Turns each corner's local offset (u, v) into x = u cos + v sin and z = v cos - u sin about the
// centre. At a quarter turn, width 4 and depth 2, the first corner (-2, -1) lands at x -1, z 2.
ZoneBox MakeZoneBox(const float centre[3], float rotation, const float size[3]) {
    ZoneBox box;
    box.m_low = centre[1] - size[1] * 0.5f;
    box.m_high = centre[1] + size[1] * 0.5f;
    // The turned corners in order round the rectangle.
    const float c = std::cos(rotation), s = std::sin(rotation);
    const float halfWidth = size[0] * 0.5f, halfDepth = size[2] * 0.5f;
    // Neighbouring entries must stay neighbouring corners in this direction: IsInsideZoneBox takes
    // each pair as an edge and relies on the sign this order gives.
    const float us[4] = {-halfWidth, halfWidth, halfWidth, -halfWidth};
    const float vs[4] = {-halfDepth, -halfDepth, halfDepth, halfDepth};
    for (int i = 0; i < 4; ++i) {
        box.m_x[i] = centre[0] + us[i] * c + vs[i] * s;
        box.m_z[i] = centre[2] - us[i] * s + vs[i] * c;
    }
    return box;
}

// For each edge it takes twice the signed area of the triangle formed with the point, which is
// positive on the inner side. With corners (-1, -1) and (1, -1), the point (0, 0) gives 2, while
// one at z -1 gives 0 and is outside. A box of zero width or depth therefore holds no point.
bool IsInsideZoneBox(const ZoneBox& box, const float point[3]) {
    if (!(point[1] >= box.m_low && point[1] <= box.m_high)) return false;
    // Strictly on the inner side of every edge: a side edge is outside.
    const float xp = point[0], zp = point[2];
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        // Written as "not above 0" so that a record holding a NaN holds no point.
        if (!((zp - box.m_z[i]) * box.m_x[j] + (box.m_z[j] - zp) * box.m_x[i] + (box.m_z[i] - box.m_z[j]) * xp > 0.0f))
            return false;
    }
    return true;
}

bool IsInsideBox(const float centre[3], float rotation, const float size[3], const float point[3]) {
    return IsInsideZoneBox(MakeZoneBox(centre, rotation, size), point);
}

bool IsInsideCylinder(const float centre[3], const float size[3], const float point[3]) {
    if (!InHeightBand(centre, size, point)) return false;
    const float dx = point[0] - centre[0], dz = point[2] - centre[2];
    const float distance = std::sqrt(dx * dx + dz * dz);
    // The smaller half size acts as the radius: a width of 6 and a depth of 4 give 2, and a point
    // at exactly 2 is outside. The zone's turn has no effect on this shape.
    return distance < size[0] * 0.5f && distance < size[2] * 0.5f;
}

bool IsInsideZone(const EventPlaceRecord& zone, const float point[3]) {
    switch (GetEventShape(zone.m_type)) {
    case ZoneShape::Box: return IsInsideBox(zone.m_position, zone.m_rotation, zone.m_size, point);
    case ZoneShape::Cylinder: return IsInsideCylinder(zone.m_position, zone.m_size, point);
    default: return false;
    }
}

// Whether the player is inside comes from the context, so the caller must have tested this same
// zone before asking. The condition parameter is a kill count for kind 3 and a done-list id for
// the kinds that call IsDone.
bool IsEventConditionMet(const EventPlaceRecord& record, const PlacementState& state,
                         const EventConditionContext& context) {
    const int32_t p = record.m_conditionParam;
    switch (record.m_conditionKind) {
    case 1:
    case 9: return context.m_inside;
    case 2: return true;
    case 3: return state.m_killCount >= p;
    case 4: return state.IsDone(DONE_ENEMY_DEAD, p);
    case 5: return state.IsDone(DONE_DEMO, p);
    case 6:
    case 10: return context.m_inside && state.IsDone(DONE_ENEMY_DEAD, p);
    // Before the group appears there may be no living enemy either, so the appearance must be on
    // the done list first, or the condition could hold too early. Kind 8 needs the same pairing.
    case 7: return context.m_inside && state.IsDone(DONE_ENEMY_APPEAR, p) && context.m_noEnemyAlive;
    case 8: return state.IsDone(DONE_ENEMY_APPEAR, p) && context.m_noEnemyAlive;
    // Holds only between the group's appearance and its defeat.
    case 11: return context.m_inside && state.IsDone(DONE_ENEMY_APPEAR, p) && !state.IsDone(DONE_ENEMY_DEAD, p);
    case 12: return state.IsDone(DONE_TALK_WINDOW, p);
    case 13: return state.IsDone(DONE_FENCE_END, p);
    default: return false;
    }
}

// Needs no PlacementState, so it can be asked before there is any progress to look at.
bool IsRequestedAtStart(const EventPlaceRecord& record) {
    return record.m_conditionKind == 2 || IsStartPointEvent(record.m_type);
}

bool IsFenceEndMet(const EnemyPlaceRecord& fence, const PlacementState& state, float elapsedSeconds) {
    const int32_t p = fence.m_endParameter;
    switch (fence.m_endKind) {
    case 1:
        // The parameter says how many leading member entries must be dead. It is a byte of up to
        // 255, hence the second bound at the 12 entries there are; 0 ends the fence at once.
        for (int32_t i = 0; i < p && i < 12; ++i)
            if (!state.IsDone(DONE_ENEMY_DEAD, fence.m_members[i].m_enemyId)) return false;
        return true;
    case 2: return !state.AnyEnemyGroupRunning();
    case 3: return state.IsDone(DONE_DEMO, p);
    // The parameter is in whole seconds here, so 30 ends the fence once 30.0 seconds have passed.
    case 4: return elapsedSeconds >= static_cast<float>(p);
    case 5: return state.m_killCount >= p;
    case 6: return state.IsDone(DONE_TALK_WINDOW, p);
    default: return false;
    }
}

// --- the placement's rows --------------------------------------------------------

namespace {

constexpr const char* CAST_GROUP = "Q5CastEdit";

}  // namespace

int32_t CountPlacementPackages(const char* placement) {
    return placement != nullptr ? FnameTable::Count(CAST_GROUP, placement, nullptr) : 0;
}

// Reads leading digits and ignores what follows: "105b" gives 105. GetPlacementChapter relies on
// this for text after the chapter number. A result of 0 may also mean null, no digits or out of
// range.
int32_t GetPlacementNumber(const char* placement) {
    if (placement == nullptr) return 0;
    char* end = nullptr;
    const long value = std::strtol(placement, &end, 10);
    if (end == placement || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

const char* GetPlacementChapterTag(const char* placement) {
    if (placement == nullptr) return nullptr;
    return FnameTable::FindField(vor::CalcNameHash(CAST_GROUP), 0, true, placement);
}

int32_t GetPlacementChapter(const char* placement) {
    const char* tag = GetPlacementChapterTag(placement);
    // The search is case-sensitive and takes the first match anywhere in the tag: "X_CH03_A" gives
    // 3.
    const char* ch = tag != nullptr ? std::strstr(tag, "CH") : nullptr;
    return ch != nullptr ? GetPlacementNumber(ch + 2) : 0;
}

bool IsSameChapter(const char* placement, int32_t otherNumber) {
    char other[16];
    // Looks the other placement up under its plain decimal name, so 7 finds "7" but not "007". The
    // longest int32 takes 11 characters and the ending zero, which fits the buffer.
    std::snprintf(other, sizeof other, "%d", otherNumber);
    const char* a = GetPlacementChapterTag(placement);
    const char* b = GetPlacementChapterTag(other);
    // Compares the whole tags, not the chapter numbers in them. Two placements without a tag do
    // not count as the same chapter.
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}
