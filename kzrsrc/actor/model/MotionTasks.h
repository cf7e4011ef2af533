#pragma once
// Two small tasks of the motion layer: adding a motion package to an actor's
// asset on request, and the program animations that move stage objects by a
// built-in key table (a rocking ship, a drifting background).
#include <cstdint>

#include "NameHash.h"
#include "TAcrCore.h"

class CAcrAsset;
class CCatAssetManager;
class TActor;

// Adds the package to the asset on its first frame and reports to its parent
// (event 1) on the second.
class TAcrAddMotion : public TZodivMemory {
public:
    TAcrAddMotion(CAcrAsset* asset, CCatAssetManager* package, int32_t index)
        : m_asset(asset), m_package(package), m_index(index) {}

    int32_t Init() override;
    int32_t Update() override;
    virtual const char* GetClassName() const { return "TAcrAddMotion"; }
    virtual int32_t GetSize() const { return int32_t(sizeof(TAcrAddMotion)); }

private:
    CAcrAsset* m_asset;
    CCatAssetManager* m_package;
    int32_t m_index;
};

// The built-in key table: per stage object, named animations of up to three
// tracks, each a kind (scale, rotation, position) and up to three keys.
namespace proganim {
enum Kind : int32_t { SCALE = 0, ROTATION = 1, POSITION = 2 };
enum Mode : int32_t { LINEAR = 0, EASED = 1 };
constexpr int32_t TRACK_MAX = 3;
constexpr int32_t KEY_MAX = 3;

struct Key {
    int32_t m_mode;
    float m_duration;  // milliseconds
    float m_from[3];
    float m_to[3];
};
struct Track {
    bool m_loop;
    int32_t m_kind;
    int32_t m_keyCount;
    Key m_keys[KEY_MAX];
};
struct Animation {
    const char* m_name;
    int32_t m_trackCount;
    Track m_tracks[TRACK_MAX];
};
struct Entry {
    const char* m_name;
    int32_t m_animationCount;
    const Animation* m_animations;
};

int32_t GetEntryCount();
const Entry* GetEntry(int32_t index);
// Exact name; null when none.
const Entry* FindEntry(const char* objectName);
}  // namespace proganim

class TProgAnim : public TZodivMemory {
public:
    // The entry of the stage object's name; with an animation name that
    // animation of it (else none runs). The actor's model gets its motion
    // update turned on.
    TProgAnim(const char* objectName, TActor* actor, const char* animationName);

    // Ends at once (event 0 to the parent) when the name matched no entry.
    int32_t Init() override;
    int32_t Update() override;
    // One frame of dt seconds.
    void Step(float dt);

    const proganim::Entry* GetEntry() const { return m_entry; }
    const proganim::Animation* GetAnimation() const { return m_animation; }
    int32_t GetKey(int32_t track) const { return m_key[track]; }
    float GetTime(int32_t track) const { return m_time[track]; }

private:
    const proganim::Entry* m_entry = nullptr;
    const proganim::Animation* m_animation = nullptr;
    // A script may destroy the stage object's actor while this runs: it is
    // used only while still among the live actors of its name.
    TActor* m_actor;
    NameHash m_actorName;
    int32_t m_key[proganim::TRACK_MAX] = {};
    float m_time[proganim::TRACK_MAX] = {};  // milliseconds into the key
    uint8_t m_stopped[proganim::TRACK_MAX] = {};
};
