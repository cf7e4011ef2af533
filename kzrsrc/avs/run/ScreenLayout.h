#pragma once
// A screen's layout script: the runner a screen starts as its child and the
// picture host that runner made. The parts belong to the runner: once it has
// ended they are gone, and from then on the layout answers no image and no
// part. A screen that keeps parts it found asks HasEnded before it uses them.
#include <cstdint>

class TAvsImage;
class TAvsRun;
struct CgParams;

namespace vor {
class Task;
}

namespace vor::zodiv {
class C2DObject;
}

class ScreenLayout {
public:
    ScreenLayout() = default;
    // The runner clears the slot inside the layout when it ends: no copies.
    ScreenLayout(const ScreenLayout&) = delete;
    ScreenLayout& operator=(const ScreenLayout&) = delete;

    // Adds the runner of the script folder/name as the owner's last child;
    // its picture host is there at once.
    void Start(vor::Task* owner, const char* folder, const char* name);
    // The runner while it lives, else null.
    TAvsRun* GetRunner() const { return m_run; }
    // The picture host while the runner lives, else null.
    TAvsImage* GetImage() const;
    // Started, and the runner has ended: every part found is gone.
    bool HasEnded() const { return m_started && m_run == nullptr; }
    // The script's name, for messages.
    const char* GetName() const { return m_name; }
    // A part's parameter block by name (and its picture, when asked) while
    // the layout lives; null otherwise, or when the script made no such part.
    CgParams* Part(const char* name, vor::zodiv::C2DObject** picture = nullptr) const;
    // The part named by a format with one number.
    CgParams* Part(const char* format, int32_t n) const;
    // Says that the layout ended before the screen had found its parts.
    void ReportEndedEarly() const;

private:
    TAvsRun* m_run = nullptr;  // cleared by the runner as it ends
    TAvsImage* m_image = nullptr;
    char m_name[32] = {};
    bool m_started = false;
};

// A part of a picture host by name; null for no host or no such part. For
// screens that draw into a host they borrow and the layout above.
CgParams* FindLayoutPart(TAvsImage* image, const char* name, vor::zodiv::C2DObject** picture = nullptr);
