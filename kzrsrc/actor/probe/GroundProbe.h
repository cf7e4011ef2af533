#pragma once
// The probe set with which a character model keeps its actor out of walls
// and standing fences, under ceilings and on the ground. Walls, fences and
// the ceiling are found with immediate tests during the movement step; side
// probes around the resolved position are queued for the next simulation
// step and push the body away from what they meet at the start of the
// following movement step.
#include <cstdint>

#include "RayProbe.h"

class CGroundProbe {
public:
    enum { PROBE_COUNT = 13, SLIDE_PROBE = 12, HEIGHT_COUNT = 3 };
    enum : uint8_t {
        OPTION_ON_GROUND = 0x1,
        OPTION_GRAVITY = 0x2,  // the actor's gravity scale is above 0
        OPTION_PLAYER = 0x4,
        OPTION_SIDE_PROBES_QUEUED = 0x8,
    };
    // The attribute masks the character model sets each frame.
    static constexpr uint32_t PLAYER_MASK = 0x1840;
    static constexpr uint32_t OTHER_MASK = 0x1880;

    CGroundProbe();
    // The body's radius and centre height, whenever its collision is rebuilt.
    void Setup(float radius, float centreHeight);
    // One movement step from start toward target (raised by the radius);
    // reach is the horizontal reach ahead, its y cleared here. Sets the stop
    // position, the wall bits, the slide vector and the ceiling point, and
    // queues the side probes around the stop position.
    void ResolveMove(const Vectormath::Aos::Vector3& start, const Vectormath::Aos::Vector3& target,
                     Vectormath::Aos::Vector3& reach);
    // Adds the queued side probes' push to the movement once their step has
    // run; nothing while any is still queued.
    void ApplySideProbes(Vectormath::Aos::Vector3& movement);
    // Drops the queued batch.
    void CancelSideProbes();
    // Asks the cache for the whole set ahead of ApplySideProbes.
    void Prefetch() const;

    // Whether a hit surface counts for this actor.
    bool Counts(uint32_t bits) const;
    // One ray from `from` along direction on the game world: the hit's
    // attribute bits when it counts and has none of the excluded bits (from,
    // out and normal then hold the contact), else 0.
    uint32_t CastClassified(Vectormath::Aos::Vector3& out, Vectormath::Aos::Vector3& normal,
                            Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& direction,
                            uint32_t excluded, int32_t castLimit) const;
    // The body's position after the walls along start -> end; reach is added
    // back to the result, which ends at most a radius in front of the wall.
    Vectormath::Aos::Vector3 ResolveWalls(const Vectormath::Aos::Vector3& start, const Vectormath::Aos::Vector3& end,
                                          const Vectormath::Aos::Vector3& reach);
    void QueueSideProbes(const Vectormath::Aos::Vector3& centre);

    CRayProbe m_probes[PROBE_COUNT];
    Vectormath::Aos::Vector3 m_probeStarts[PROBE_COUNT];
    Vectormath::Aos::Vector3 m_probeEnds[PROBE_COUNT];
    Vectormath::Aos::Vector3 m_probeHeights[HEIGHT_COUNT];
    Vectormath::Aos::Vector3 m_stopPosition{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 m_slideVector{0.0f, 0.0f, 0.0f};
    // Its y is the highest point the body may reach this frame.
    Vectormath::Aos::Vector3 m_ceilingPoint{0.0f, 0.0f, 0.0f};
    uint32_t m_wallBits = 0;
    // A surface counts only when its attributes share a bit with the mask.
    uint32_t m_attributeMask = 0;
    float m_heightList[HEIGHT_COUNT];
    float m_radius = 1.0f;
    float m_centreHeight = 1.0f;
    // The character model starts its downward ground ray this far above the body.
    float m_groundRayLift = 1.1f;
    float m_pushFactor = 0.1f;
    // How far the queued batch's side probes reach (1.5 radii for a player).
    float m_sideReach = 0.0f;
    uint8_t m_options = 0;

private:
    // Whether the stage has standing fences at all.
    static bool HasFences();
};
