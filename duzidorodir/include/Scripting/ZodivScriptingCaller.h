#pragma once
// Callers: what performs a call of a reflected method or function from a
// script. A compiled method gets a PCallerFor<&T::method>, attached to its
// record in the class's reflection block:
//
//   ZODIV_CONCRETE_CLASS(PFoo, PBase) {
//       ZODIV_SCRIPT_METHOD(reset);
//       ZODIV_SCRIPT_FUNCTION(Create);
//   }
//
// Arguments are read from the top of the stack down (the last argument
// first) through their type records; the object of a method comes first on
// the stack, and a nil object makes no call and no result. A static
// function of the form int f(lua_State*) is called as it stands and takes
// any number of arguments.
//
// Engine code calls the same methods with a variable argument list
// (CallMethodWithArguments). Every argument the list can carry takes one
// 8-byte slot, in parameter order: numbers as C promotes them (int, 64-bit
// integers, double), texts and other pointers, and engine objects (classes
// derived from PBase, by pointer or by reference) as their base address.
// Values such as vectors, matrices, strings and typed objects cannot cross a
// list: they take no slot, and the method receives a zeroed value after a
// warning. The result is delivered only when the caller asked for its type.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Scripting/ZodivScripting.h"
#include "ZodivReflect.h"
#include "ZodivTypedObject.h"
#include "ZodivVectormath.h"

namespace Zodiv {

// The result record of a call with a variable argument list. On entry the
// first word is the null-terminated list of argument types (an entry with
// its lowest bit set means a pointer to objects of that class); on success
// it becomes 0 and the second word holds the result, sized by its type.
struct PCallResult {
    PType* const* m_argumentTypes;
    uint64_t m_value;
};
static_assert(sizeof(PCallResult) == 16, "a call result record is two words");

class PCaller {
public:
    virtual ~PCaller() = default;
    // Performs the call with the values on the stack; returns the number of results pushed.
    virtual int callFromScript(lua_State* state) const = 0;
    // Calls from engine code: object is a base address (or null), every
    // argument takes one 8-byte slot of the list. True when the call ran and
    // its result was stored.
    virtual bool callWithArguments(void* /*object*/, PType* /*resultType*/, PCallResult* /*result*/,
                                   va_list /*arguments*/) const {
        return false;
    }
    // Null-terminated, one entry per stack argument (the object first for a
    // method); a pointer argument has the entry's lowest bit set. Null: none.
    virtual PType* const* getTypeSignature() const { return nullptr; }
};

}  // namespace Zodiv

namespace Zodiv::PScripting {

// Calls the method of that name of the object's class (or a parent) with a
// variable argument list; true when it ran and delivered the result asked for.
bool CallMethodWithArguments(void* object, PClassDescriptor* descriptor, const char* name, PType* resultType,
                             PCallResult* result, ...);
// The same for a static function of the class (or a parent).
bool CallFunctionWithArguments(PClassDescriptor* descriptor, const char* name, PType* resultType,
                               PCallResult* result, ...);

// Attaches the callers of the reflection's own script methods ("isTypeOf", ...),
// whose records the core declares without them.
void AttachCoreCallers();

namespace PCallerDetail {

template <class A>
using Bare = std::remove_cv_t<std::remove_reference_t<A>>;

template <class... A>
struct PTypeList {};

// Moves the string at the top under everything else: taken off the top like a
// pop, but kept alive until the call returns.
const char* TakeString(lua_State* state);
// The text as a script string; nil for null.
void PushText(lua_State* state, const char* text);
// The object under its own class; nil when it has none.
void PushTypedObject(lua_State* state, const PTypedObject& object);
// An object known only by its PBase part, as an object of the PBase class
// (whose record has no script conversions of its own); nil for null.
void PushBase(lua_State* state, const PBase* object);

template <class A>
struct PArgument {
    using Stored = Bare<A>;
    // A value (or const reference): numbers, truth values, vector types, copies of objects.
    static Stored read(lua_State* state) {
        Stored value{};
        GetTypeDescriptor<Stored>()->getValueFromScriptContext(state, &value);
        return value;
    }
    static PType* type() { return GetTypeDescriptor<Stored>(); }
};

// A non-const reference: the object itself.
template <class A>
    requires std::is_lvalue_reference_v<A> && (!std::is_const_v<std::remove_reference_t<A>>)
struct PArgument<A> {
    using Stored = Bare<A>*;
    static Stored read(lua_State* state) { return &PScriptAccessors::PObjectAccessor<Bare<A>&>::Get(state); }
    static PType* type() { return GetTypeDescriptor<Bare<A>>(); }
};

template <class P>
struct PArgument<P*> {
    using Stored = P*;
    static Stored read(lua_State* state) {
        Stored value = nullptr;
        GetTypeDescriptor<std::remove_cv_t<P>>()->getPointerFromScriptContext(state, &value);
        return value;
    }
    static PType* type() {
        return reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(GetTypeDescriptor<std::remove_cv_t<P>>()) | 1);
    }
};

template <>
struct PArgument<const char*> {
    using Stored = const char*;
    static Stored read(lua_State* state) { return TakeString(state); }
    static PType* type() { return reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(GetTypeDescriptor<char>()) | 1); }
};

// Any engine object, untyped or by its PBase part: its base address; nil gives null.
template <class P>
    requires std::is_void_v<std::remove_cv_t<P>> || std::is_same_v<std::remove_cv_t<P>, PBase>
struct PArgument<P*> {
    using Stored = P*;
    static Stored read(lua_State* state) {
        return static_cast<Stored>(PScriptAccessors::GetObjectPointer(state, GetTypeDescriptor<PBase>()));
    }
    static PType* type() { return reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(GetTypeDescriptor<PBase>()) | 1); }
};

// A vector reference is an out-parameter: the script vector itself, kept
// alive until the call returns and filled in place. Any other value gives a
// scratch vector that no script sees.
template <>
struct PArgument<Vectormath::Scalar::Aos::Vector4&> {
    using Stored = Vectormath::Scalar::Aos::Vector4*;
    static Stored read(lua_State* state);
    static PType* type();
};

// An object pointer that the method cannot do without: read as a reference
// is, so nil raises the accessor's error instead of reaching the method.
template <class A, bool kRequired>
struct PScriptArgument {
    using Type = PArgument<A>;
};
template <class P>
    requires std::is_base_of_v<PBase, std::remove_cv_t<P>>
struct PRequiredObjectArgument {
    using Stored = P*;
    static Stored read(lua_State* state) {
        return &PScriptAccessors::PObjectAccessor<std::remove_cv_t<P>&>::Get(state);
    }
};
template <class P>
    requires std::is_base_of_v<PBase, std::remove_cv_t<P>>
struct PScriptArgument<P*, true> {
    using Type = PRequiredObjectArgument<P>;
};

template <class A>
decltype(auto) Pass(typename PArgument<A>::Stored& stored) {
    if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>)
        return *stored;
    else
        return (stored);
}

template <class List>
struct PFirst;
template <class A>
struct PFirst<PTypeList<A>> {
    using Type = A;
};

// Reads the arguments last to first.
template <bool kRequired, class... A, size_t... I>
void ReadArguments([[maybe_unused]] lua_State* state, std::tuple<typename PArgument<A>::Stored...>& values, std::index_sequence<I...>) {
    constexpr size_t n = sizeof...(A);
    using Types = std::tuple<PTypeList<A>...>;  // wrapped: the argument types may be references
    ((std::get<n - 1 - I>(values) =
          PScriptArgument<typename PFirst<std::tuple_element_t<n - 1 - I, Types>>::Type, kRequired>::Type::read(state)),
     ...);
}

template <class R>
int PushResult(lua_State* state, R&& result) {
    using B = Bare<R>;
    if constexpr (std::is_same_v<B, const char*> || std::is_same_v<B, char*>) {
        PushText(state, result);
    } else if constexpr (std::is_same_v<B, PTypedObject>) {
        PushTypedObject(state, result);
    } else if constexpr (std::is_pointer_v<B>) {
        using P = std::remove_cv_t<std::remove_pointer_t<B>>;
        const B pointer = result;
        if constexpr (std::is_same_v<P, PBase>)
            PushBase(state, pointer);
        else
            GetTypeDescriptor<P>()->putPointerToScriptContext(state, &pointer);
    } else if constexpr (std::is_lvalue_reference_v<R>) {
        // A reference result is the object itself.
        const B* object = &result;
        if constexpr (std::is_same_v<B, PBase>)
            PushBase(state, object);
        else
            GetTypeDescriptor<B>()->putPointerToScriptContext(state, &object);
    } else {
        // Values: numbers, truth values and the vector and matrix types.
        static_assert(!std::is_class_v<B> || std::is_trivially_copyable_v<B>,
                      "a script call cannot return an engine object by value");
        const B value = result;
        GetTypeDescriptor<B>()->putValueToScriptContext(state, &value);
    }
    return 1;
}

template <class R, class Call>
int CallAndPush(lua_State* state, Call&& call) {
    if constexpr (std::is_void_v<R>) {
        call();
        return 0;
    } else {
        return PushResult<R>(state, call());
    }
}

template <class Signature>
struct PTraits;

template <class R, class T, class... A>
struct PTraits<R (T::*)(A...)> {
    using Result = R;
    using Class = T;
    using Arguments = PTypeList<A...>;
    static constexpr bool kMethod = true;
};
template <class R, class T, class... A>
struct PTraits<R (T::*)(A...) const> : PTraits<R (T::*)(A...)> {};
template <class R, class... A>
struct PTraits<R (*)(A...)> {
    using Result = R;
    using Class = void;
    using Arguments = PTypeList<A...>;
    static constexpr bool kMethod = false;
};

template <class Tuple>
struct PSignature;
template <class... A>
struct PSignature<PTypeList<A...>> {
    template <class Self>
    static PType* const* get() {
        static PType* const s_types[] = {GetTypeDescriptor<Self>(), PArgument<A>::type()..., nullptr};
        return s_types;
    }
    static PType* const* getStatic() {
        static PType* const s_types[] = {PArgument<A>::type()..., nullptr};
        return s_types;
    }
};

// ---- Calls with a variable argument list ----

// "Returning default instance since objects cannot be passed via varargs.\n" at level 1.
void WarnObjectsCannotBePassed();

// The object whose base address is given.
template <class T>
T* FromBase(void* base) {
    return base ? reinterpret_cast<T*>(static_cast<uint8_t*>(base) - GetTypeDescriptor<T>()->m_offsetToBase) : nullptr;
}
template <class T>
PBase* ToBase(T* object) {
    return object ? reinterpret_cast<PBase*>(reinterpret_cast<uint8_t*>(const_cast<std::remove_cv_t<T>*>(object)) +
                                             GetTypeDescriptor<std::remove_cv_t<T>>()->m_offsetToBase)
                  : nullptr;
}

enum class PListKind { Number, Pointer, Object, Value, None };

template <class A>
constexpr PListKind ListKindOf() {
    using B = Bare<A>;
    constexpr bool writable = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
    if constexpr (std::is_pointer_v<B>)
        return PListKind::Pointer;
    else if constexpr (std::is_base_of_v<PBase, B> && !std::is_same_v<B, PTypedObject>)
        return PListKind::Object;  // a typed object is a value: an object with its class
    else if constexpr ((std::is_arithmetic_v<B> || std::is_enum_v<B>) && !writable)
        return PListKind::Number;
    else if constexpr (std::is_default_constructible_v<B>)
        return PListKind::Value;
    else
        return PListKind::None;
}

// One argument taken from the list; get() is what the method receives.
template <class A, PListKind K = ListKindOf<A>()>
struct PListArgument;

template <class A>
struct PListArgument<A, PListKind::Number> {
    using B = Bare<A>;
    bool read(va_list& list) {
        if constexpr (std::is_floating_point_v<B>)
            m_value = static_cast<B>(va_arg(list, double));
        else if constexpr (sizeof(B) > sizeof(int))
            m_value = static_cast<B>(va_arg(list, long long));
        else
            m_value = static_cast<B>(va_arg(list, int));
        return true;
    }
    B& get() { return m_value; }
    B m_value{};
};

template <class A>
struct PListArgument<A, PListKind::Pointer> {
    using B = Bare<A>;
    using P = std::remove_cv_t<std::remove_pointer_t<B>>;
    bool read(va_list& list) {
        void* pointer = va_arg(list, void*);
        if constexpr (std::is_base_of_v<PBase, P>)
            m_value = FromBase<P>(pointer);
        else
            m_value = static_cast<B>(pointer);
        return true;
    }
    B& get() { return m_value; }
    B m_value = nullptr;
};

// A reference to an engine object needs one: a null address refuses the call.
template <class A>
struct PListArgument<A, PListKind::Object> {
    using B = Bare<A>;
    bool read(va_list& list) {
        m_object = FromBase<B>(va_arg(list, void*));
        return m_object != nullptr;
    }
    B& get() { return *m_object; }
    B* m_object = nullptr;
};

template <class A>
struct PListArgument<A, PListKind::Value> {
    using B = Bare<A>;
    PListArgument() {
        if constexpr (std::is_trivially_copyable_v<B>) std::memset(static_cast<void*>(&m_value), 0, sizeof(B));
    }
    bool read(va_list&) {
        WarnObjectsCannotBePassed();
        return true;
    }
    B& get() { return m_value; }
    B m_value{};
};

// A value with no default to give: the call is not made.
template <class A>
struct PListArgument<A, PListKind::None> {
    using B = Bare<A>;
    bool read(va_list&) {
        WarnObjectsCannotBePassed();
        return false;
    }
    B& get() { return *m_none; }
    B* m_none = nullptr;
};

template <class... A, size_t... I>
bool ReadList(std::tuple<PListArgument<A>...>& values, va_list& list, std::index_sequence<I...>) {
    bool complete = true;
    ((complete = complete && std::get<I>(values).read(list)), ...);
    return complete;
}

inline PType* Unmarked(PType* type) {
    return reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(type) & ~uintptr_t(1));
}

template <class V>
bool Store(PCallResult* record, V value) {
    record->m_value = 0;
    std::memcpy(&record->m_value, &value, sizeof(V));
    record->m_argumentTypes = nullptr;
    return true;
}

// A void call delivers when no result was asked for.
inline bool StoreNothing(PType* requested, PCallResult* record) {
    if (requested) return false;
    record->m_argumentTypes = nullptr;
    return true;
}

// An object with its class: its base address when the class is the one asked for or derives from it.
bool StoreTypedObject(PType* requested, PCallResult* record, const PTypedObject& value);

// Numbers of exactly the type asked for; texts when characters are asked
// for; objects (by pointer or reference) when their class is the one asked
// for or derives from it. Anything else is not delivered.
template <class R>
bool StoreResult(PType* requested, PCallResult* record, R&& value) {
    using B = Bare<R>;
    if (!requested) return false;
    PType* const asked = Unmarked(requested);
    if constexpr (std::is_arithmetic_v<B>) {
        return asked == GetTypeDescriptor<B>() && Store<B>(record, value);
    } else if constexpr (std::is_same_v<B, PTypedObject>) {
        return StoreTypedObject(requested, record, value);
    } else if constexpr (std::is_pointer_v<B> || (std::is_lvalue_reference_v<R> && std::is_class_v<B>)) {
        using P = std::remove_cv_t<std::conditional_t<std::is_pointer_v<B>, std::remove_pointer_t<B>, B>>;
        P* pointer;
        if constexpr (std::is_pointer_v<B>)
            pointer = const_cast<P*>(value);
        else
            pointer = const_cast<P*>(&value);
        if constexpr (std::is_class_v<P>) {
            const PClassDescriptor* askedClass = asked->asClassDescriptor();
            return askedClass && GetTypeDescriptor<P>()->isTypeOf(askedClass) && Store<PBase*>(record, ToBase(pointer));
        } else {
            return asked == GetTypeDescriptor<P>() && Store<P*>(record, pointer);
        }
    } else {
        return false;
    }
}

// Reads the arguments from the list, calls, and hands the result (nothing
// for void) to deliver, whose answer is the call's. A method needs its object.
template <auto Callable, class Deliver, class... A>
bool CallWithList(void* object, va_list arguments, Deliver&& deliver, PTypeList<A...>) {
    using Traits = PTraits<decltype(Callable)>;
    using R = typename Traits::Result;
    [[maybe_unused]] typename Traits::Class* self = nullptr;
    if constexpr (Traits::kMethod) {
        self = FromBase<typename Traits::Class>(object);
        if (!self) return false;
    }
    std::tuple<PListArgument<A>...> values;
    va_list list;
    va_copy(list, arguments);
    const bool complete = ReadList<A...>(values, list, std::index_sequence_for<A...>{});
    va_end(list);
    if (!complete) return false;
    const auto call = [&]() -> R {
        return std::apply(
            [&](auto&... v) -> R {
                if constexpr (Traits::kMethod)
                    return (self->*Callable)(v.get()...);
                else
                    return Callable(v.get()...);
            },
            values);
    };
    if constexpr (std::is_void_v<R>) {
        call();
        return deliver();
    } else {
        return deliver(call());
    }
}

}  // namespace PCallerDetail

// kObjectsRequired: nil for an object-pointer argument is refused with the
// accessor's error (the method dereferences it).
template <auto Callable, bool kObjectsRequired = false>
class PCallerFor final : public PCaller {
    using Traits = PCallerDetail::PTraits<decltype(Callable)>;

public:
    int callFromScript(lua_State* state) const override { return call(state, typename Traits::Arguments{}); }

    bool callWithArguments(void* object, PType* resultType, PCallResult* result, va_list arguments) const override {
        if (!result) return false;
        return PCallerDetail::CallWithList<Callable>(
            object, arguments,
            [&](auto&&... value) {
                if constexpr (sizeof...(value) == 0)
                    return PCallerDetail::StoreNothing(resultType, result);
                else
                    return PCallerDetail::StoreResult(resultType, result, std::forward<decltype(value)>(value)...);
            },
            typename Traits::Arguments{});
    }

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
        PCallerDetail::ReadArguments<kObjectsRequired, A...>(state, values, std::index_sequence_for<A...>{});
        using R = typename Traits::Result;
        if constexpr (Traits::kMethod) {
            // A nil object: no call and no result.
            auto* object = PScriptAccessors::PObjectAccessor<typename Traits::Class*>::Get(state);
            if (!object) return 0;
            return PCallerDetail::CallAndPush<R>(state, [&]() -> R {
                return std::apply(
                    [&](auto&... v) -> R { return (object->*Callable)(PCallerDetail::Pass<A>(v)...); }, values);
            });
        } else {
            return PCallerDetail::CallAndPush<R>(state, [&]() -> R {
                return std::apply([&](auto&... v) -> R { return Callable(PCallerDetail::Pass<A>(v)...); }, values);
            });
        }
    }
};

// A static function that works the Lua stack itself: int f(lua_State*).
template <int (*Function)(lua_State*)>
class PCallerFor<Function> final : public PCaller {
public:
    int callFromScript(lua_State* state) const override { return Function(state); }
};

}  // namespace Zodiv::PScripting

// A method record with its compiled caller; flags as for ZODIV_METHOD.
#define ZODIV_SCRIPT_METHOD(name, ...)                                                   \
    ZODIV_METHOD(name __VA_OPT__(, ) __VA_ARGS__);                                       \
    static ::Zodiv::PScripting::PCallerFor<&ZODIV_SELF::name> zodivCaller_##name;        \
    zodivMethod_##name.m_caller = &zodivCaller_##name
// The same for a method that needs every object it is given: nil is refused.
#define ZODIV_SCRIPT_METHOD_NEEDING_OBJECTS(name, ...)                                   \
    ZODIV_METHOD(name __VA_OPT__(, ) __VA_ARGS__);                                       \
    static ::Zodiv::PScripting::PCallerFor<&ZODIV_SELF::name, true> zodivCaller_##name;  \
    zodivMethod_##name.m_caller = &zodivCaller_##name
#define ZODIV_SCRIPT_FUNCTION(name, ...)                                                 \
    ZODIV_FUNCTION(name __VA_OPT__(, ) __VA_ARGS__);                                     \
    static ::Zodiv::PScripting::PCallerFor<&ZODIV_SELF::name> zodivCaller_##name;        \
    zodivFunction_##name.m_caller = &zodivCaller_##name
// A static function int f(lua_State*) takes any number of arguments.
#define ZODIV_SCRIPT_LUA_FUNCTION(name)                                                  \
    ZODIV_SCRIPT_FUNCTION(name, ::Zodiv::PCLASSMEMBER_VARARGS)
