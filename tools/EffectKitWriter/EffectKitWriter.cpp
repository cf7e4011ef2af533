#include "EffectKitWriter.h"

#include <cstring>
#include <string>


namespace tools::effectkit {

using namespace platform::effectkit;

namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(word >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    PutWord(out, word);
}

}  // namespace

std::vector<uint8_t> WriteEffectDescription(const EffectDescription& effect) {
    std::vector<uint8_t> texts;
    auto addText = [&texts](const std::string& text) {
        const auto offset = uint32_t(texts.size());
        texts.insert(texts.end(), text.begin(), text.end());
        texts.push_back(0);
        return offset;
    };
    const uint32_t nameOffset = addText(effect.name);
    const uint32_t textureOffset = effect.texture.empty() ? kNoText : addText(effect.texture);
    std::vector<uint8_t> out;
    PutWord(out, kEffectMagic);
    PutWord(out, kEffectVersion);
    PutWord(out, uint32_t(kEffectRecordBytes));
    PutWord(out, uint32_t(texts.size()));
    PutWord(out, nameOffset);
    PutWord(out, textureOffset);
    PutWord(out, uint32_t(effect.emitFrames));
    PutWord(out, uint32_t(effect.particleFrames));
    PutWord(out, uint32_t(effect.particlesPerFrame));
    PutFloat(out, effect.size);
    for (float c : effect.colour) PutFloat(out, c);
    out.insert(out.end(), texts.begin(), texts.end());
    return out;
}

}  // namespace tools::effectkit
