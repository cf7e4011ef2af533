#pragma once
// A cursor that glides between stored positions: ten lists of at most fifty
// positions in layout units; moving to an entry glides there from where the
// cursor stands over the duration, on the global animation time. The owner
// calls Update once a frame; the position goes into the block it named.
#include <cstdint>

class TAvsImage;

class CCursorMover {
public:
    static constexpr int32_t LISTS = 10;
    static constexpr int32_t LIST_SIZE = 50;

    struct Position {
        int32_t m_x;
        int32_t m_y;
    };

    CCursorMover() = default;

    // Beyond fifty entries, or outside lists 0..9, nothing is stored.
    void AddPosition(int32_t list, const Position& position);
    int32_t AddPositions(int32_t list, const Position* positions, int32_t n);
    // (0, 0) outside the lists.
    const Position& GetPosition(int32_t list, int32_t index) const;
    // Only to an entry other than the current one, of a list 0..9, inside it.
    void MoveTo(int32_t list, int32_t index);
    // Within the current list; nothing for the current entry, a negative
    // index, an index outside the list or an empty list.
    void MoveToIndex(int32_t index);
    void Update();

    // out receives x then y as floats; the host's transitions fade parts.
    void SetTarget(TAvsImage* host, float* out);
    void SetDuration(float seconds) { m_duration = seconds; }
    // Jumps, no glide.
    void SetPosition(const Position& position);
    // Fades the part to alpha 1 over the time (linear, alpha only).
    void FadeInPart(int32_t nameHash, float durationMs);

    bool IsMoving() const { return m_moving; }
    int32_t GetList() const { return m_list; }
    int32_t GetIndex() const { return m_index; }
    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }

private:
    bool m_moving = false;
    int32_t m_list = 0;
    int32_t m_index = 0;
    float m_startTime = 0.0f;
    float m_duration = 1.0f;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_counts[LISTS] = {};
    Position m_positions[LISTS][LIST_SIZE] = {};
    int32_t m_fromX = 0;
    int32_t m_fromY = 0;
    int32_t m_toX = 0;
    int32_t m_toY = 0;
    TAvsImage* m_host = nullptr;
    float* m_out = nullptr;
};
