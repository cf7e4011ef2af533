/*
 * Parses a line-based text of groups, fences, points and events into record arrays, then writes
 * them as two blobs, each a zeroed header with counts patched in and the records behind it. The
 * first word of a line picks the record type, and Fields hands the remaining tokens to the field
 * function for that type. Points belong to the latest fence, which keeps their first index and
 * their count, so the order of lines matters.
 */
#include "PlacementWriter.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "FnameWriter.h"
#include "PackageWriter.h"

static_assert(std::endian::native == std::endian::little, "records are written as they lie in memory");

namespace placementtools {

namespace {

// A trailing separator adds no part: "1,2," gives two, while "1,,2" gives three with an empty
// middle one. Empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

// The whole text has to be used up, so "12x" fails. Empty text needs its own test, because there
// the end pointer also equals the end of the text.
bool ToNumber(const std::string& text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// Values of a comma list into out (count of them must match).
bool Floats(const std::string& text, float* out, size_t count) {
    const std::vector<std::string> parts = Split(text, ',');
    if (parts.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        double value;
        if (!ToNumber(parts[i], &value)) return false;
        out[i] = static_cast<float>(value);
    }
    return true;
}

// Reads through a double, so a fraction is cut towards zero (2.7 gives 2) and hexadecimal text
// works too: "0x10" gives 16.
template <class T>
bool Integer(const std::string& text, T* out) {
    double value;
    if (!ToNumber(text, &value)) return false;
    *out = static_cast<T>(static_cast<int64_t>(value));
    return true;
}

template <class T>
bool IntegerPair(const std::string& text, T* a, T* b) {
    const std::vector<std::string> parts = Split(text, ',');
    return parts.size() == 2 && Integer(parts[0], a) && Integer(parts[1], b);
}

bool GroupField(EnemyPlaceRecord& record, const std::string& key, const std::string& value) {
    uint8_t tens = 0, units = 0;
    if (key == "type") return Integer(value, &record.m_groupType);
    if (key == "cast") return Integer(value, &record.m_castId);
    if (key == "pos") return Floats(value, record.m_position, 3);
    if (key == "rot") return Floats(value, &record.m_rotation, 1);
    if (key == "size") return Floats(value, record.m_size, 3);
    if (key == "filter" && Integer(value, &tens)) {
        // One byte holds two values as decimal digits, and each key replaces its own digit: with
        // 23 stored, filter=4 gives 4 * 10 + 3 = 43, and respawn=1 then gives 43 / 10 * 10 + 1 =
        // 41. The two keys can therefore come in either order.
        record.m_filterAndRespawn = static_cast<uint8_t>(tens * 10 + record.m_filterAndRespawn % 10);
        return true;
    }
    if (key == "respawn" && Integer(value, &units)) {
        record.m_filterAndRespawn = static_cast<uint8_t>(record.m_filterAndRespawn / 10 * 10 + units);
        return true;
    }
    if (key == "difficulty") return Integer(value, &record.m_difficultyRange);
    if (key == "end") return IntegerPair(value, &record.m_endKind, &record.m_endParameter);
    // The second number shares its field with the "result" key below, so whichever key comes later
    // on the line wins.
    if (key == "demo") return IntegerPair(value, &record.m_demoRequest, &record.m_demoOrResultMode);
    if (key == "result") return Integer(value, &record.m_demoOrResultMode);
    if (key == "ai" || key == "sound") return Integer(value, &record.m_aiOrSoundFlags);
    if (key == "members") {
        const std::vector<std::string> members = Split(value, ',');
        // Checked before the loop, since the index goes straight into m_members.
        if (members.size() > 12) return false;
        for (size_t i = 0; i < members.size(); ++i) {
            const std::vector<std::string> pair = Split(members[i], ':');
            EnemyPlaceRecord::Member& member = record.m_members[i];
            if (pair.empty() || pair.size() > 2 || !Integer(pair[0], &member.m_enemyId)) return false;
            // The count is optional: "5:3,7" gives enemy 5 three times and enemy 7 once.
            member.m_count = 1;
            if (pair.size() == 2 && !Integer(pair[1], &member.m_count)) return false;
        }
        return true;
    }
    return false;
}

bool EventField(EventPlaceRecord& record, const std::string& key, const std::string& value) {
    if (key == "type") return Integer(value, &record.m_type);
    if (key == "pos") return Floats(value, record.m_position, 3);
    if (key == "rot") return Floats(value, &record.m_rotation, 1);
    if (key == "size") return Floats(value, record.m_size, 3);
    if (key == "id") return Integer(value, &record.m_id);
    if (key == "p1") return Integer(value, &record.m_param1);
    if (key == "cond") return IntegerPair(value, &record.m_conditionKind, &record.m_conditionParam);
    if (key == "p4") return Integer(value, &record.m_param4);
    if (key == "p5") return Integer(value, &record.m_param5);
    if (key == "p6") return Integer(value, &record.m_param6);
    return false;
}

bool PointField(FencePointRecord& point, const std::string& key, const std::string& value) {
    if (key == "top") return Integer(value, &point.m_top);
    if (key == "bottom") return Integer(value, &point.m_bottom);
    return false;
}

// key=value tokens after the first word; the point line's first token is its position.
template <class Record, class Field>
bool Fields(std::istringstream& line, Record& record, Field field, std::string* bad) {
    std::string token;
    while (line >> token) {
        const size_t equals = token.find('=');
        // Splits at the first equals sign. Tokens are cut at white space, so a value can't contain
        // blanks, not even after a comma.
        if (equals == std::string::npos || !field(record, token.substr(0, equals), token.substr(equals + 1))) {
            *bad = token;
            return false;
        }
    }
    return true;
}

template <class T>
void Append(std::vector<uint8_t>& bytes, const T* records, size_t count) {
    // The old size is taken before the resize, because it is where the new records begin.
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T) * count);
    if (count != 0) std::memcpy(bytes.data() + at, records, sizeof(T) * count);
}

void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

bool ParsePlacementText(const std::string& text, PlacementSource* out, std::string* error) {
    *out = PlacementSource{};
    std::istringstream lines(text);
    std::string raw;
    // Points into out->m_groups, whose storage may move on push_back. It is therefore set anew
    // after each push, and is null whenever the latest group or event line was not a fence.
    EnemyPlaceRecord* fence = nullptr;
    for (int32_t number = 1; std::getline(lines, raw); ++number) {
        // Without a '#', find returns npos and substr keeps the whole line.
        const std::string content = raw.substr(0, raw.find('#'));
        std::istringstream line(content);
        std::string word, bad;
        // Blank and comment-only lines are skipped but still counted, so the number in an error
        // matches the text.
        if (!(line >> word)) continue;
        bool ok = true;
        if (word == "group" || word == "fence") {
            EnemyPlaceRecord record{};
            ok = Fields(line, record, GroupField, &bad);
            out->m_groups.push_back(record);
            fence = word == "fence" ? &out->m_groups.back() : nullptr;
            // The fence's points start at the current end of the shared list: with three points
            // already read, its first index is 3. They stay contiguous because a point can only
            // join the latest fence.
            if (fence != nullptr) fence->m_firstFencePoint = static_cast<uint32_t>(out->m_points.size());
        } else if (word == "point") {
            FencePointRecord point{};
            std::string position;
            // The position is written through m_x as three floats in a row, so the record must
            // keep its coordinates side by side and in order.
            ok = fence != nullptr && (line >> position) && Floats(position, &point.m_x, 3) &&
                 Fields(line, point, PointField, &bad);
            if (fence == nullptr) bad = "a point without a fence before it";
            if (ok) {
                out->m_points.push_back(point);
                ++fence->m_fencePointCount;
            }
        } else if (word == "event") {
            EventPlaceRecord record{};
            ok = Fields(line, record, EventField, &bad);
            out->m_events.push_back(record);
            fence = nullptr;
        } else {
            ok = false;
            bad = word;
        }
        // The first bad line ends the parse. By then out holds the earlier lines, and also the
        // failing record if it was a group, fence or event, so callers should use it only on
        // success.
        if (!ok) {
            if (error != nullptr) *error = "line " + std::to_string(number) + ": cannot read '" + bad + "'";
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> WriteEnmBlob(const PlacementSource& source) {
    std::vector<uint8_t> bytes(CPlacementData::HEADER_SIZE, 0);
    // The group count goes at byte 20 and the point count at byte 28. Points follow the last group
    // directly, so their start depends on the group count and record size.
    PutInt(bytes, 20, static_cast<int32_t>(source.m_groups.size()));
    PutInt(bytes, 28, static_cast<int32_t>(source.m_points.size()));
    Append(bytes, source.m_groups.data(), source.m_groups.size());
    Append(bytes, source.m_points.data(), source.m_points.size());
    return bytes;
}

std::vector<uint8_t> WriteEvBlob(const PlacementSource& source) {
    std::vector<uint8_t> bytes(CPlacementData::HEADER_SIZE, 0);
    // Events use the same header size and the same count offset, 20, as groups do in the other
    // blob.
    PutInt(bytes, 20, static_cast<int32_t>(source.m_events.size()));
    Append(bytes, source.m_events.data(), source.m_events.size());
    return bytes;
}

std::vector<uint8_t> WritePlacementPackage(const PlacementSource& source) {
    zodivtools::PackageWriter package;
    package.addFile(9, WriteEnmBlob(source), "enm");
    package.addFile(9, WriteEvBlob(source), "ev");
    return package.write({});
}

void AddPlacementRows(zodivtools::FnameWriter& table, const std::string& placement, const std::string& chapterTag,
                      const std::vector<std::string>& packagePaths) {
    // One row per package, all sharing the placement and chapter tag, in the order given.
    for (const std::string& path : packagePaths) table.add("Q5CastEdit", placement, chapterTag, path);
}

PlacementSource MakeSamplePlacement() { return MakeSamplePlacement("12"); }

PlacementSource MakeSamplePlacement(const std::string& name) {
    std::ifstream file(std::string(KZR_PLACEMENT_SOURCE_DIR) + "/placement_" + name + ".txt");
    std::stringstream text;
    text << file.rdbuf();
    PlacementSource source;
    std::string error;
    // A file that can't be opened leaves the text empty, which parses as no records; a malformed
    // one is dropped whole. Either way the caller gets an empty placement and no error message.
    if (!ParsePlacementText(text.str(), &source, &error)) return PlacementSource{};
    return source;
}

}  // namespace placementtools
