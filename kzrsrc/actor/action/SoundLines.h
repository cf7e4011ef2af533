#pragma once
// The lines that make an action heard: cues at a mark or looping through a
// window, voices, and footsteps chosen by the actor's kind or the ground
// under it. A line keeps its row's parameters only; a looping cue's sound id
// lives in the actor's effect component, keyed by the line.
#include <cstdint>

#include "AcnLine.h"

class TAcrCoreChara;

class CAcnLineSE : public CAcnLine {
public:
    static constexpr int32_t CUES = 3;
    explicit CAcnLineSE(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;

    int32_t GetCueCount() const { return m_count; }
    const char* GetCue(int32_t i) const { return m_cues[i]; }
    // The cue played while the actor's proxy stands in for its model; null
    // when the cue has none.
    const char* GetTransformedCue(int32_t i) const { return m_transformed[i]; }
    bool IsLooping() const { return m_loop; }
    float GetDistance() const { return m_distance; }

private:
    float m_start;
    float m_end;
    float m_distance;
    char m_cues[CUES][32] = {};
    const char* m_transformed[CUES] = {};
    int32_t m_count = 0;
    bool m_loop;
};

// At its mark the actor says one of the line's voices, heard within the
// line's distance; a plain voice (no place) for distance 0 or an actor whose
// body row asks for one.
class CAcnLineVoice : public CAcnLine {
public:
    static constexpr int32_t NAMES = 11;
    explicit CAcnLineVoice(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    int32_t GetNameCount() const { return m_count; }
    float GetDistance() const { return m_distance; }

private:
    float m_mark;
    // The asset's lines are shared: a plain voice, once asked for, holds for
    // every actor of the asset.
    mutable float m_distance;
    char m_names[NAMES][32] = {};
    const char* m_pointers[NAMES] = {};
    int32_t m_count = 0;
};

class CAcnLineFootSteps : public CAcnLine {
public:
    explicit CAcnLineFootSteps(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    float GetDistance() const { return m_distance; }
    // The cue a step of this actor makes now, or null: its kind's own list
    // or the ground's material under it.
    const char* ChooseCue(TAcrCoreChara* chara) const;

private:
    float m_mark;
    mutable float m_distance = 3000.0f;
};

// The cues of a footstep on a ground of that touch material (0 to 7); null
// for any other.
const char* const* GetFootstepCues(int32_t material);
