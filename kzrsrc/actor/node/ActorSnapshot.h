#pragma once
// An actor's place, pose and running action kept across a change of its
// model (a costume's rebuild of the asset, or a new actor in the old one's
// place), so that it goes on where it stood, in the same action at the same
// frame.
#include <cstdint>

class TActor;

class CActorSnapshot {
public:
    // Position, rotation, base matrix, the running action (its record, the
    // name of its first motion and its frame), the control phase and the
    // caller's flag value.
    void Capture(const TActor* actor, int32_t flag);
    // Puts the record back: the transform, the action by name at the
    // recorded frame, state flag 7 from the flag value, the phase request;
    // then the recorded motion at that frame.
    void Restore(TActor* actor) const;
    // The same record onto another actor (one made to replace the captured one).
    void Apply(TActor* actor) const { Restore(actor); }

    const float* GetPosition() const { return m_position; }
    const float* GetRotation() const { return m_rotation; }
    const float* GetBaseMatrix() const { return m_base; }
    const uint8_t* GetActionRecord() const { return m_record; }
    const char* GetActionName() const { return m_actionName; }
    const char* GetMotionName() const { return m_motionName; }
    int32_t GetFrame() const { return m_frame; }
    int32_t GetStateValue() const { return m_stateValue; }
    int32_t GetFlag() const { return m_flag; }

private:
    void RestoreMotion(TActor* actor) const;

    float m_position[3] = {};
    float m_rotation[3] = {};
    float m_base[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint8_t* m_record = nullptr;
    // The names are copied: the record may not outlive a release of the asset.
    char m_actionName[32] = {};
    char m_motionName[32] = {};
    bool m_motionLoops = false;
    int32_t m_frame = 0;
    int32_t m_stateValue = 0;
    int32_t m_flag = 0;
};
