#pragma once
// Input commands: actions never look at buttons. A pad's button records and
// stick state are condensed each frame into 111 command bits; the action
// data names input commands (by name hash), each satisfied when all of its
// command bits are set in the controller's current pad frame.
#include <cstdint>

#include "NameHash.h"

class CActorPad;
class TAcrEntity;
struct CPadFrame;

enum : int32_t {
    INPUT_COMMAND_COUNT = 116,
};

struct CInputCommand {
    uint64_t m_key;
    const int32_t* m_bits;
    int32_t m_count;
    int64_t m_needed;
    int32_t m_row;
    int32_t m_stepEffect;  // 1: the releases of L2 and down are consumed
    int32_t m_windowRule;  // 1-4: press mark of square, triangle, cross, circle; 5: final weapon level

    // True once `needed` of the listed bits are set in the frame.
    bool IsSatisfied(const CPadFrame& frame) const;
    // What a combo request from a step naming this command does to the pad.
    void RunStepEffect(TAcrEntity* entity) const;
    // The inside-window answer for a step naming this command.
    bool ApplyWindowRule(TAcrEntity* entity, bool inside) const;
};

// The definition with that key, null when none; the needed counts are
// brought up to date on the first lookup.
const CInputCommand* FindInputCommand(NameHash key);
const CInputCommand* GetInputCommand(int32_t row);
void CountInputCommandBits();

// Clears the frame and computes its 111 command bits from the pad.
void EvaluatePadCommands(CPadFrame& frame, CActorPad& pad);
// Bits 80 to 88 from the pad's relative direction only.
void SetDirectionCommand(uint8_t* commands, const CActorPad& pad);

using PadCommandEvaluator = void (*)(CPadFrame& frame, CActorPad& pad);
extern const PadCommandEvaluator PadCommandEvaluators[];
extern const int32_t PadCommandEvaluatorCount;
