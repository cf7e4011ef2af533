/*
 * Builds lip-sync byte blocks and the motion package for the facial clips. A lip-sync block is
 * laid out in a single buffer of known size through the Put helpers. For the motions, one walk
 * clip is encoded a single time and the resulting bytes are stored under each name from
 * FacialClipNames, so the package differs from entry to entry only in the name.
 */
#include "FacialDataWriter.h"

#include <cstdio>
#include <cstring>

#include "ModelDataWriter.h"
#include "ZodivAnimationWriter.h"

std::vector<uint8_t> WriteLipSyncData(const std::vector<std::pair<float, char>>& entries) {
    // Zero fill supplies the byte that ends the 8-byte head and the three bytes behind each
    // letter. Seven entries give 20 + 8 * 7 = 76 bytes.
    std::vector<uint8_t> out(20 + 8 * entries.size(), 0);
    std::memcpy(out.data(), "LIPSYNC", 7);
    PutInt(out.data() + 8, 16);
    PutInt(out.data() + 12, 20);
    PutInt(out.data() + 16, int32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        PutFloat(out.data() + 20 + 8 * i, entries[i].first);
        out[20 + 8 * i + 4] = uint8_t(entries[i].second);
    }
    return out;
}

std::vector<std::pair<float, char>> MakeSampleLipSyncEntries() {
    return {{4.0f, 'e'}, {12.0f, 'o'}, {20.0f, 'n'}, {28.0f, 'a'}, {36.0f, 'i'}, {44.0f, 'u'}, {52.0f, '-'}};
}

std::vector<std::string> FacialClipNames() {
    // Eye sets of the twelve expressions and the mouth sets they use.
    const int eyeSets[] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 11, 12};
    const int mouthSets[] = {0, 1, 2, 3, 4, 5, 7, 8};
    std::vector<std::string> names;
    char name[32];
    for (int set : eyeSets) {
        for (int closed = 0; closed < 2; ++closed) {
            std::snprintf(name, sizeof(name), "EXP%02d_EYE%02d", set, closed);
            names.emplace_back(name);
        }
    }
    for (int set : mouthSets) {
        for (int mouth = 0; mouth < 6; ++mouth) {
            std::snprintf(name, sizeof(name), "EXP%02d_MOUTH%02d", set, mouth);
            names.emplace_back(name);
        }
    }
    return names;
}

ActorPackageSource MakeSampleFacialMotions(bool otherByteOrder) {
    const zodivtools::PCharacterAnimationSource strip = zodivtools::MakeStripCharacterAnimation();
    zodivtools::PCharacterAnimationSource one = strip;
    one.m_clips = {strip.m_clips[0]};
    // With a single clip left, index 0 is the one valid choice for gaits and idle clips.
    for (zodivtools::PGaitSource& gait : one.m_gaits) gait.m_clip = 0;
    one.m_idleClips[0] = one.m_idleClips[1] = 0;
    std::vector<uint8_t> file;
    // On failure the names are still registered, with empty data.
    if (zodivtools::WriteCharacterAnimationCluster(one, file, otherByteOrder) != Zodiv::PE_NOERR) file.clear();
    ActorPackageSource source;
    for (const std::string& name : FacialClipNames()) source.m_motions.emplace_back(name, file);
    return source;
}
