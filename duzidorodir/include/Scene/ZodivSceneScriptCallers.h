#pragma once
// Script callers of scene methods that answer with a typed object: scripts
// see the object under its own class, or nil when it is null.
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivTypedObject.h"

namespace Zodiv::PScripting {

void PushTypedObject(lua_State* state, const PTypedObject& object);

template <auto Method>
class PTypedObjectCallerFor final : public PCaller {
    using Traits = PCallerDetail::PTraits<decltype(Method)>;

public:
    int callFromScript(lua_State* state) const override { return call(state, typename Traits::Arguments{}); }
    PType* const* getTypeSignature() const override {
        if constexpr (Traits::kMethod)
            return PCallerDetail::PSignature<typename Traits::Arguments>::template get<typename Traits::Class>();
        else
            return PCallerDetail::PSignature<typename Traits::Arguments>::getStatic();
    }

private:
    template <class... A>
    static int call(lua_State* state, PCallerDetail::PTypeList<A...>) {
        std::tuple<typename PCallerDetail::PArgument<A>::Stored...> values;
        PCallerDetail::ReadArguments<A...>(state, values, std::index_sequence_for<A...>{});
        PTypedObject result;
        if constexpr (Traits::kMethod) {
            auto* object = PScriptAccessors::PObjectAccessor<typename Traits::Class*>::Get(state);
            if (!object) return 0;  // a nil object: no call and no result
            result = std::apply([&](auto&... v) { return (object->*Method)(PCallerDetail::Pass<A>(v)...); }, values);
        } else {
            result = std::apply([&](auto&... v) { return Method(PCallerDetail::Pass<A>(v)...); }, values);
        }
        PushTypedObject(state, result);
        return 1;
    }
};

}  // namespace Zodiv::PScripting

// A method record whose caller hands the typed-object result to scripts as its object.
#define ZODIV_SCRIPT_TYPED_OBJECT_METHOD(name, ...)                                        \
    ZODIV_METHOD(name __VA_OPT__(, ) __VA_ARGS__);                                         \
    static ::Zodiv::PScripting::PTypedObjectCallerFor<&ZODIV_SELF::name> zodivCaller_##name; \
    zodivMethod_##name.m_caller = &zodivCaller_##name
