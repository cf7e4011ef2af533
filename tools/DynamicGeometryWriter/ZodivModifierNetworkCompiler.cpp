// The network description's parser and compiler.
#include "ZodivModifierNetworkCompiler.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PDynamicGeometry;

namespace {

// Returns false whatever happens, so that a parser can report and leave in one statement; a null
// error drops the message.
bool Fail(std::string* error, uint32_t line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// "inK" -> K, "outK" -> -1 - K; false for anything else.
bool ParseBuffer(const std::string& word, int32_t* value) {
    // A bare "in" or "out" is refused for want of a number. Inputs and outputs share one signed
    // value: in0 is 0, in2 is 2, out0 is -1 and out2 is -3, so the sign tells them apart.
    const bool input = word.rfind("in", 0) == 0 && word.size() > 2;
    const bool output = word.rfind("out", 0) == 0 && word.size() > 3;
    if (!input && !output) return false;
    const std::string digits = word.substr(input ? 2 : 3);
    // Up to four digits and nothing else, which also keeps stoi from throwing on a number that is
    // too large.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 4) return false;
    const int32_t n = std::stoi(digits);
    *value = input ? n : -1 - n;
    return true;
}

}  // namespace

// Reads one statement per line, split at white space. Only the form is checked here; whether
// buffers, types and codes exist is left to compile. The source is reset first, and after a
// failure it holds the statements before the bad line.
bool ParseModifierNetwork(const std::string& text, PModifierNetworkSource* source, std::string* error) {
    *source = PModifierNetworkSource();
    std::istringstream lines(text);
    std::string line;
    for (uint32_t number = 1; std::getline(lines, line); ++number) {
        // Drops a comment. Without a '#', find gives npos and substr keeps the whole line. Blank
        // lines are skipped but still counted, so messages carry the line number of the text.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        if (keyword == "input" || keyword == "output") {
            PModifierNetworkSource::Buffer buffer;
            if (!(words >> buffer.m_type >> buffer.m_elementSize))
                return Fail(error, number, "a buffer needs a render data type and an element size");
            std::string extra;
            if (words >> extra) {
                // Accepts a line such as "input Vertex 12 info 1"; an output with an extra word
                // fails at the first test.
                if (keyword != "input" || extra != "info" || !(words >> buffer.m_info))
                    return Fail(error, number, "only an input takes 'info <n>'");
            }
            (keyword == "input" ? source->m_inputs : source->m_outputs).push_back(buffer);
        } else if (keyword == "state") {
            if (!(words >> source->m_persistentStateSize)) return Fail(error, number, "'state' needs a byte count");
        } else if (keyword == "modifier") {
            PModifierNetworkSource::Modifier modifier;
            if (!(words >> modifier.m_code)) return Fail(error, number, "a modifier needs a code");
            std::string word;
            bool arrow = false;
            // Words before the arrow are sources and words after it are outputs. A "state
            // <offset>" pair may stand on either side.
            while (words >> word) {
                if (word == "->") {
                    arrow = true;
                    continue;
                }
                if (word == "state") {
                    if (!(words >> modifier.m_persistentStateOffset)) return Fail(error, number, "'state' needs an offset");
                    continue;
                }
                int32_t buffer = 0;
                // A dash keeps the place of an output that goes nowhere, so the outputs after it
                // keep their positions and the count still fits the code.
                if (arrow && word == "-") {
                    modifier.m_outputs.push_back(-1);
                } else if (!ParseBuffer(word, &buffer) || (arrow && buffer >= 0)) {
                    return Fail(error, number, "'" + word + "' names no buffer");
                } else if (arrow) {
                    // Undoes ParseBuffer's encoding: out1 came back as -2 and is stored as 1.
                    // Inputs were refused just above, so the result is 0 or more and cannot be
                    // taken for the -1 of a dash.
                    modifier.m_outputs.push_back(-1 - buffer);
                } else {
                    // Sources keep the signed form, since a modifier may read an input or an
                    // output buffer; compile tells them apart by the sign.
                    modifier.m_sources.push_back(buffer);
                }
            }
            if (!arrow) return Fail(error, number, "a modifier needs '->' before its outputs");
            source->m_modifiers.push_back(modifier);
        } else {
            return Fail(error, number, "unknown statement '" + keyword + "'");
        }
    }
    return true;
}

PCompiledModifierNetwork::~PCompiledModifierNetwork() { clear(); }

// The network's arrays are views onto the vectors here and do not own them. They are detached
// first, so that none is left pointing at elements that the vectors then release.
void PCompiledModifierNetwork::clear() {
    m_network.m_modifiers.setArray(nullptr, 0);
    m_network.m_inputs.setArray(nullptr, 0);
    m_network.m_outputs.setArray(nullptr, 0);
    for (PModifierAndInputs& modifier : m_modifiers) modifier.m_inputs.setArray(nullptr, 0);
    m_modifiers.clear();
    m_sources.clear();
    m_inputs.clear();
    m_outputs.clear();
    m_packet.clear();
    m_network.m_infoPacket = nullptr;
}

// Checks the source and fills the vectors, then lays out the packet, and ties both to the network
// at the very end. The checks all come before the packet is built, so a failed compile leaves
// m_packet empty and the network detached.
PResult PCompiledModifierNetwork::compile(const PModifierNetworkSource& source, std::string* error) {
    clear();
    auto fail = [error](PResult result, const std::string& what) {
        if (error) *error = what;
        return result;
    };
    const uint32_t ni = uint32_t(source.m_inputs.size()), no = uint32_t(source.m_outputs.size());
    if (ni + no > 256 || source.m_modifiers.size() > 0xFFFF) return fail(PE_INVALID, "too many buffers or modifiers");
    for (const auto* list : {&source.m_inputs, &source.m_outputs}) {
        for (const PModifierNetworkSource::Buffer& in : *list) {
            PModifierNetworkBuffer buffer;
            buffer.m_type = PGeometry::GetRenderDataTypeObject(in.m_type.c_str());
            if (!buffer.m_type) return fail(PE_NOT_FOUND, "no render data type '" + in.m_type + "'");
            buffer.m_elementSize = in.m_elementSize;
            buffer.m_info = in.m_info;
            (list == &source.m_inputs ? m_inputs : m_outputs).push_back(buffer);
        }
    }
    // Code records in order of first use.
    std::vector<PModifier*> codes;
    // Instance records are collected here first, because the size of the packet depends on the
    // number of distinct codes, known only after the loop.
    std::vector<PModifierNetworkInfoPacket::ModifierInstance> records(source.m_modifiers.size());
    m_sources.resize(source.m_modifiers.size());
    for (uint32_t k = 0; k < source.m_modifiers.size(); ++k) {
        const PModifierNetworkSource::Modifier& in = source.m_modifiers[k];
        PModifier* code = PModifier::FindObject(in.m_code.c_str());
        if (!code) return fail(PE_NOT_FOUND, "no modifier code '" + in.m_code + "'");
        // The counts must match exactly; an unused output is written as a dash and not left out.
        if (in.m_sources.size() != code->getInputCount() || in.m_outputs.size() != code->getOutputCount())
            return fail(PE_INVALID, "modifier " + std::to_string(k) + " (" + in.m_code + ") needs " +
                                        std::to_string(code->getInputCount()) + " sources and " +
                                        std::to_string(code->getOutputCount()) + " outputs");
        // Modifiers with the same code share one code record, and the index is its place in codes:
        // the codes A, B, A give the indices 0, 1, 0.
        auto found = std::find(codes.begin(), codes.end(), code);
        if (found == codes.end()) found = codes.insert(codes.end(), code);
        PModifierNetworkInfoPacket::ModifierInstance& record = records[k];
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        record.m_persistentStateOffset = in.m_persistentStateOffset;
        record.m_codeIndex = uint8_t(found - codes.begin());
        // Slots are filled with the sources first and the outputs after them. Buffers have one
        // numbering, inputs from 0 and outputs from ni on: with two inputs and one output, "in0
        // in1 -> out0" is stored as 0, 1, 2.
        uint32_t slot = 0;
        for (int32_t s : in.m_sources) {
            PRenderStreamInput input;
            if (s >= 0) {
                if (uint32_t(s) >= ni) return fail(PE_NOT_FOUND, "in" + std::to_string(s) + " does not exist");
                input.m_source = -1;
                input.m_stream = s;
                record.m_inputOutputIndices[slot++] = uint8_t(s);
            } else {
                const uint32_t output = uint32_t(-1 - s);
                if (output >= no) return fail(PE_NOT_FOUND, "out" + std::to_string(output) + " does not exist");
                input.m_source = int32_t(k);  // another modifier's result
                input.m_stream = int32_t(output);
                record.m_inputOutputIndices[slot++] = uint8_t(ni + output);
            }
            m_sources[k].push_back(input);
        }
        for (int32_t o : in.m_outputs) {
            if (o >= int32_t(no)) return fail(PE_NOT_FOUND, "out" + std::to_string(o) + " does not exist");
            // An output that goes nowhere gets the number just past the last buffer: 3 with two
            // inputs and one output.
            record.m_inputOutputIndices[slot++] = o < 0 ? uint8_t(ni + no) : uint8_t(ni + uint32_t(o));
        }
        PModifierAndInputs modifier;
        modifier.m_modifier = code;
        modifier.m_persistentStateOffset = in.m_persistentStateOffset;
        m_modifiers.push_back(modifier);
    }
    // Attached after the loop, when the source vectors have stopped growing; a push_back may move
    // the elements a view points at.
    for (uint32_t k = 0; k < m_modifiers.size(); ++k)
        m_modifiers[k].m_inputs.setArray(m_sources[k].data(), uint32_t(m_sources[k].size()) | PARRAY_NOT_OWNED);

    const uint32_t c = uint32_t(codes.size()), instances = uint32_t(records.size());
    m_packetSize = PModifierNetworkInfoPacket::PacketSize(c, instances, ni + no);
    // Storage comes in 16-byte units, rounded up, while m_packetSize keeps the exact size: 100
    // bytes take 7 units. The zeros cover what is not set below.
    m_packet.assign((m_packetSize + 15) / 16, PQWord{0, 0});
    PModifierNetworkInfoPacket* header = packet();
    header->m_size = m_packetSize;
    // The counts go in before the records, as the place of each group in the packet follows from
    // how many records precede it.
    header->m_modifierCodeCount = c;
    header->m_modifierInstanceCount = instances;
    header->m_inputCount = uint16_t(ni);
    header->m_outputCount = uint16_t(no);
    header->m_streamingStrategy = 0;
    header->m_totalPersistentStateSize = source.m_persistentStateSize;
    header->m_totalStateBlockSize = 0;
    header->m_kernelModifierCodeSize = 0;
    for (uint32_t i = 0; i < c; ++i) {
        PModifierNetworkInfoPacket::ModifierCode& record = header->codes()[i];
        record.m_modifier = codes[i];
        record.m_inputCount = codes[i]->getInputCount();
        record.m_outputCount = codes[i]->getOutputCount();
    }
    // Instance records are 32 bytes each and go in as one block, in the order of the source's
    // modifiers.
    std::memcpy(static_cast<void*>(header->instances()), records.data(), 32ull * instances);
    uint32_t totalOutput = 0;
    for (uint32_t b = 0; b < ni + no; ++b) {
        // Inputs first, then outputs, which is the numbering the instance records use. Only
        // outputs add to the total: three outputs of 12 bytes give 36.
        const PModifierNetworkBuffer& buffer = b < ni ? m_inputs[b] : m_outputs[b - ni];
        header->buffers()[b].m_elementSize = uint16_t(buffer.m_elementSize);
        if (b >= ni) totalOutput += buffer.m_elementSize;
    }

    // From here on the network refers to this object's own vectors, so it is usable until the next
    // clear, compile or destruction.
    m_network.m_modifiers.setArray(m_modifiers.data(), instances | PARRAY_NOT_OWNED);
    m_network.m_inputs.setArray(m_inputs.data(), ni | PARRAY_NOT_OWNED);
    m_network.m_outputs.setArray(m_outputs.data(), no | PARRAY_NOT_OWNED);
    m_network.m_totalInputCount = ni;
    m_network.m_totalOutputElementSize = totalOutput;
    m_network.m_infoPacket = header;
    m_network.m_totalPersistentStateSize = source.m_persistentStateSize;
    m_network.m_isCompiled = true;
    return PE_NOERR;
}

}  // namespace zodivtools
