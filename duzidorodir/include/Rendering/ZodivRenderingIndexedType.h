#pragma once
// Small fixed sets of named records that shaders tell apart by a bit and an
// index (light types, shadow caster types). Each record is a static object
// with its own index; it joins the registry and a 32-entry table by index
// only when its slot in that table is still free and its name is new.
#include <cstdint>

#include "ZodivNamedSemantic.h"

namespace Zodiv::PRendering {

template <class T>
class PIndexedNamedType : public PNamedSemantic<T> {
public:
    enum : uint32_t { TABLE_SIZE = 32 };

    PIndexedNamedType(const char* name, uint32_t index) : PNamedSemantic<T>(name) {
        if (index >= TABLE_SIZE || Table()[index] != nullptr) return;
        // A refused record keeps mask 0 and stays out of the table.
        if (PNamedSemantic<T>::RegisterObject(this) != PE_NOERR) return;
        m_mask = 1u << index;
        m_index = index;
        Table()[index] = this;
    }
    ~PIndexedNamedType() override {
        if (m_mask == 0) return;
        PNamedSemantic<T>::UnregisterObject(this);
        Table()[m_index] = nullptr;
    }

    // Null above 31 or for an empty slot.
    static T* GetByIndex(uint32_t index) { return index < TABLE_SIZE ? static_cast<T*>(Table()[index]) : nullptr; }

    uint32_t m_mask = 0;
    uint32_t m_index = 0;

private:
    // Filled while the records are still being built, so held as this class.
    static PIndexedNamedType** Table() {
        static constinit PIndexedNamedType* s_table[TABLE_SIZE] = {};
        return s_table;
    }
};

}  // namespace Zodiv::PRendering
