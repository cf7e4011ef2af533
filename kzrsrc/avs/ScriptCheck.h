#pragma once
// The check a script buffer passes before an engine walks it. The walk reads
// in place without bounds checks, so everything it can reach is checked
// here once: node headers and pairs inside the buffer, every child chain
// ending at its own parent, no node reached twice or overlapping another,
// every text offset inside the buffer and terminated by a NUL, and every
// node that a state reads the first pair of holds one.
#include <cstdint>

namespace avs {

struct ScriptCheckError {
    char m_message[160];
};

// True when the buffer is a well-formed script. Otherwise false with the
// reason in error (when given).
bool CheckScript(const void* data, uint32_t size, ScriptCheckError* error);

// True when offset is a command node of that kind in the tree of a checked script.
bool IsNodeOfKind(const uint8_t* script, uint32_t offset, int32_t kind);

}  // namespace avs
