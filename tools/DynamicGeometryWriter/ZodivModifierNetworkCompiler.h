#pragma once
// Modifier networks from a readable description of our own, compiled to a
// PModifierNetwork with its info packet. One statement per line, '#' starts
// a comment:
//
//   input <render data type> <element size> [info <n>]   a network input buffer
//   output <render data type> <element size>             an output buffer
//   state <bytes>                                         persistent state of the network
//   modifier <code> <sources> -> <outputs> [state <offset>]
//
// Sources name buffers: inK (input K) or outK (what an earlier modifier wrote
// to output K in the same batch). Outputs name outK, or '-' for an output
// the network does not keep. Buffers are numbered in the order written.
#include <cstdint>
#include <string>
#include <vector>

#include "DynamicGeometry/ZodivModifierNetwork.h"

namespace zodivtools {

struct PModifierNetworkSource {
    struct Buffer {
        std::string m_type;  // a render data type's name
        uint32_t m_elementSize = 0;
        uint32_t m_info = 0;
    };
    struct Modifier {
        std::string m_code;
        std::vector<int32_t> m_sources;  // >= 0 input buffer; < 0: output -1 - n
        std::vector<int32_t> m_outputs;  // output buffer, or -1 not kept
        uint32_t m_persistentStateOffset = 0;
    };
    std::vector<Buffer> m_inputs, m_outputs;
    std::vector<Modifier> m_modifiers;
    uint32_t m_persistentStateSize = 0;
};

// False, with a message naming the line, for text that is no description.
bool ParseModifierNetwork(const std::string& text, PModifierNetworkSource* source, std::string* error);

// A compiled network in memory: the network's arrays refer to storage of
// this object, and its packet lies in this object's 16-aligned block.
class PCompiledModifierNetwork {
public:
    PCompiledModifierNetwork() = default;
    PCompiledModifierNetwork(const PCompiledModifierNetwork&) = delete;
    PCompiledModifierNetwork& operator=(const PCompiledModifierNetwork&) = delete;
    ~PCompiledModifierNetwork();

    // 0; 19 for a code that is not registered, a render data type that does
    // not exist or a buffer that is not there; 5 when a modifier's sources or
    // outputs are not its code's count. The message says which.
    Zodiv::PResult compile(const PModifierNetworkSource& source, std::string* error = nullptr);

    Zodiv::PDynamicGeometry::PModifierNetwork& network() { return m_network; }
    const Zodiv::PDynamicGeometry::PModifierNetwork& network() const { return m_network; }
    Zodiv::PDynamicGeometry::PModifierNetworkInfoPacket* packet() {
        return reinterpret_cast<Zodiv::PDynamicGeometry::PModifierNetworkInfoPacket*>(m_packet.data());
    }
    const Zodiv::PDynamicGeometry::PModifierNetworkInfoPacket* packet() const {
        return const_cast<PCompiledModifierNetwork*>(this)->packet();
    }
    uint32_t packetSize() const { return m_packetSize; }

private:
    void clear();

    Zodiv::PDynamicGeometry::PModifierNetwork m_network;
    std::vector<Zodiv::PDynamicGeometry::PModifierAndInputs> m_modifiers;
    std::vector<std::vector<Zodiv::PDynamicGeometry::PRenderStreamInput>> m_sources;
    std::vector<Zodiv::PDynamicGeometry::PModifierNetworkBuffer> m_inputs, m_outputs;
    std::vector<Zodiv::PQWord> m_packet;
    uint32_t m_packetSize = 0;
};

}  // namespace zodivtools
