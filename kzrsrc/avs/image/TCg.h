#pragma once
// One picture part of a script: a picture, a text from a named text slot, or
// neither (a group node for children). The part only waits; its transitions
// run as its children. Its parameter block is its state: screens reach it
// through the picture host and apply their own changes to the picture.
#include <cstdint>
#include <vector>

#include "ScriptListeners.h"
#include "ZodivTask.h"

class CText;

namespace vor::zodiv {
class C2DObject;
}

// What a layout refreshes, by the mask bits that need it.
enum : uint32_t {
    CG_LAYOUT_RECT = 0x1C0F,   // position, scale, size, rotation
    CG_LAYOUT_UV = 0xF00,      // source rectangle
    CG_LAYOUT_COLOUR = 0xF0,   // red, green, blue, alpha
    CG_LAYOUT_ALL = CG_LAYOUT_RECT | CG_LAYOUT_UV | CG_LAYOUT_COLOUR,
};

class TCgList;

class TCg : public vor::zodiv::ZodivTask {
public:
    // Text alignment codes: centred by default.
    enum : int32_t { ALIGN_LEFT = 4, ALIGN_CENTRE = 5, ALIGN_RIGHT = 6 };

    TCg(int32_t key, const CgParams& params, TCg* parent);
    // Frees the picture and gives the text back to its pool.
    ~TCg() override;

    int32_t Init() override;

    // Not ending.
    bool IsLive() const;
    // Places the picture or text from a block, as far as mask needs.
    void Layout(const CgParams& params, uint32_t mask);
    void Layout(uint32_t mask) { Layout(m_params, mask); }
    // The block as drawn: a part with a parent moves, scales, tints and
    // turns with its ancestors and takes their draw order.
    CgParams Compose() const;
    // A text part shows its slot's current text in its colour.
    void RefreshText();
    // Kept for the part's next step in its list (delivered after its
    // transitions, like any task's event).
    void PostEvent(vor::TaskEventCode code) override;

    CgParams m_params;
    vor::zodiv::C2DObject* m_picture = nullptr;
    CText* m_text = nullptr;
    int32_t m_key;
    TCg* m_parent;
    int32_t m_alignment = ALIGN_CENTRE;
    int32_t m_sampler = 2;  // 4 for repeating pictures

private:
    friend class TCgList;
    TCgList* m_list = nullptr;
    uint64_t m_serial = 0;  // creation order in the list
    bool m_queued = false;  // in the list's busy set
    bool m_partEventPending = false;
    vor::TaskEventCode m_partEventCode = 0;
};

// A host's parts in creation order, run as the children of one task would
// be: each frame every part's own step, its transitions and its event in
// that order, then the ended parts deleted, last first. A part that only
// waits with nothing below it does nothing in a run, so the list steps only
// the parts that may have something to do (new, ended, given transitions or
// an event, resumed) instead of visiting hundreds of idle parts per frame.
class TCgList : public vor::zodiv::ZodivTask {
public:
    // Deletes the parts, last first.
    ~TCgList() override;

    int32_t Init() override;
    int32_t Update() override;
    // Passed on to the host, as a task agent does.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Takes the part at the end of the list.
    void Add(TCg* part);
    // The part may have something to do: it is stepped from now on until it
    // waits again with no transitions and no event. Call after changing its
    // state or adding transitions.
    void Wake(TCg* part);
    // Clears suspension on every part and its transitions.
    void ResumeParts();
    const std::vector<TCg*>& Parts() const { return m_parts; }

private:
    static void StepPart(TCg* part);
    static bool IsIdle(const TCg* part);
    void Remove(TCg* part);

    std::vector<TCg*> m_parts;  // creation order
    std::vector<TCg*> m_busy;   // creation order
    uint64_t m_nextSerial = 1;
    size_t m_cursor = 0;  // the busy part being stepped
    bool m_stepping = false;
};
