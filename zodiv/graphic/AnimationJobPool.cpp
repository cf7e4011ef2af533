#include "AnimationJobPool.h"

#include "Animation/ZodivAnimationNetwork.h"

namespace vor::zodiv {

namespace {

// The engine's job record; the free list links free records through their first word.
struct alignas(8) AnimationJobRecord {
    unsigned char m_bytes[sizeof(Zodiv::PAnimation::PANIThreadPoolJob)];
};

AnimationJobRecord s_animationJobPool[ANIMATION_JOB_POOL_SIZE];

}  // namespace

bool InstallAnimationJobPool() {
    return Zodiv::PAnimation::PAnimationNetworkInstance::InstallJobRecords(s_animationJobPool,
                                                                          ANIMATION_JOB_POOL_SIZE) == Zodiv::PE_NOERR;
}

}  // namespace vor::zodiv
