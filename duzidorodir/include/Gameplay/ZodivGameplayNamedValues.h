#pragma once
// Named values as scripts see them: a member holding one reads as its name
// (nil for none), and takes a name (or nil) when written. A name the type
// cannot find or make is refused with a script error and the member is kept.
#include "ZodivNamedSemantic.h"

namespace Zodiv::PGameplay {

namespace PNamedValueScript {
// Pushes the name, or nil for a null text.
void PushName(lua_State* state, const char* name);
// Pops the top value: true with *text null for nil, true with the text of a
// string, false for anything else.
bool PopName(lua_State* state, const char** text);
// Raises "%s '%s' not found (%d)" with the type, the name and 19.
[[noreturn]] void RefuseName(lua_State* state, const char* typeName, const char* name);
}  // namespace PNamedValueScript

template <class Base>
class PNamedValueScriptDescriptor final : public Base {
public:
    using Base::Base;

    void putPointerToScriptContext(lua_State* state, const void* pointerAddress) const override {
        PNamedValueScript::PushName(state, this->getObjectName(*static_cast<const void* const*>(pointerAddress)));
    }
    void getPointerFromScriptContext(lua_State* state, void* pointerAddress) const override {
        const char* text = nullptr;
        if (!PNamedValueScript::PopName(state, &text)) PNamedValueScript::RefuseName(state, this->m_name, "?");
        void* object = text ? this->findObject(text) : nullptr;
        if (text && !object) PNamedValueScript::RefuseName(state, this->m_name, text);
        *static_cast<void**>(pointerAddress) = object;
    }
};

}  // namespace Zodiv::PGameplay
