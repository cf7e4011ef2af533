#include "Rendering/ZodivRenderingMaterialSwitch.h"

#include <cstring>

namespace Zodiv::PRendering {

ZODIV_CONCRETE_CLASS(PMaterialSwitch, PBase) {
    ZODIV_MEMBER(m_name);
    ZODIV_MEMBER(m_value);
}

namespace {

// The same text, or both texts with the same bytes; null equals only null.
bool TextsEqual(const PString& a, const PString& b) {
    const char* x = a.text();
    const char* y = b.text();
    if (x == y) return true;
    if (x == nullptr || y == nullptr) return false;
    return std::strcmp(x, y) == 0;
}

}  // namespace

bool PMaterialSwitch::operator==(const PMaterialSwitch& other) const {
    return TextsEqual(m_value, other.m_value) && TextsEqual(m_name, other.m_name);
}

}  // namespace Zodiv::PRendering
