#pragma once
// One picture part of a script: a picture, a text from a named text slot, or
// neither (a group node for children). The part only waits; its transitions
// run as its children. Its parameter block is its state: screens reach it
// through the picture host and apply their own changes to the picture.
#include <cstdint>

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

    CgParams m_params;
    vor::zodiv::C2DObject* m_picture = nullptr;
    CText* m_text = nullptr;
    int32_t m_key;
    TCg* m_parent;
    int32_t m_alignment = ALIGN_CENTRE;
    int32_t m_sampler = 2;  // 4 for repeating pictures
};
