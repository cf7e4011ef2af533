#pragma once
// A row of chains side by side, such as a skirt: each chain swings on its
// own, neighbouring chains are held within a distance of each other, and the
// edges between neighbouring nodes are pushed out of the body's capsules.
#include <cstdint>

#include "SwingChain.h"

// One chain of a group as its record gives it.
struct CSwingGroupChainDesc {
    const int16_t* m_bones;
    const float* m_radii;
    int32_t m_boneCount;
    int32_t m_subdivisions;
};

class CSwingChainGroup : public Zodiv::PMemoryBase {
public:
    enum State : uint8_t { STATE_CREATED = 1, STATE_READY = 2, STATE_RUNNING = 3 };

    CSwingChainGroup();
    ~CSwingChainGroup();
    CSwingChainGroup(const CSwingChainGroup&) = delete;
    CSwingChainGroup& operator=(const CSwingChainGroup&) = delete;

    // The group profile given to the group and each of its chains; null for
    // the built-in one.
    void SetProfile(CSwingGroupProfile* profile);
    const CSwingGroupProfile* GetProfile() const { return m_profile; }
    // Builds the chains (guarded horizontally) and the rest distances between
    // neighbours. Only once.
    void Setup(const Zodiv::PMatrix4* bind, const int32_t* parents, uint32_t jointCount,
               const CSwingGroupChainDesc* chains, int32_t count);
    void Step(const Vectormath::Aos::Matrix4& parentInput, const float position[3], const float rotation[3],
              const Vectormath::Aos::Matrix4* paletteMatrix);

    void Pause();
    void Resume();
    void RequestReset();

    uint8_t GetState() const { return m_state; }
    int32_t GetChainCount() const { return m_chainCount; }
    CSwingChain& GetChain(int32_t index) { return m_chains[index]; }
    const CSwingChain& GetChain(int32_t index) const { return m_chains[index]; }
    // Rest distance of node l of chain k to node l of the next chain.
    float GetRestDistance(int32_t chain, int32_t node) const { return m_restDistances[chain][node]; }

private:
    // Whether a node's position changed.
    bool EdgeCollisions(int32_t chain, int32_t neighbour);
    void SideLink(int32_t chain, int32_t neighbour);

    CSwingGroupProfile* m_profile;
    CSwingChain* m_chains = nullptr;
    int32_t m_chainCount = 0;
    float (*m_restDistances)[CSwingChain::MAX_NODES] = nullptr;
    uint8_t m_state = STATE_CREATED;
    CSwingGroupProfile m_defaultProfile;
};
