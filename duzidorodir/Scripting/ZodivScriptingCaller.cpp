// Callers of compiled methods, and the callers of the reflection's own script methods.
#include "Scripting/ZodivScriptingCaller.h"

#include <lua.hpp>

#include "Scripting/ZodivScriptingVectormath.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivNamespace.h"
#include "ZodivPrint.h"
#include "ZodivRandom.h"
#include "ZodivString.h"
#include "ZodivTimerReflect.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PScripting {

namespace PCallerDetail {

// Connects reflected C++ methods to two kinds of call: from Lua, with arguments on the script
// stack, and from the engine, with C varargs. The helpers here take one argument at a time from
// the top of the stack, or push one result, with nil standing for null. The by-name calls look up
// a method record through the class hierarchy and pass the varargs to the caller attached to it. A
// record without a caller cannot be called that way, so AttachCoreCallers has to run before the
// built-in methods it covers are used.
const char* TakeString(lua_State* state) {
    const int type = lua_type(state, -1);
    // Numbers count as text because lua_tolstring turns them into strings in place on the stack.
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        const char* text = lua_tolstring(state, -1, nullptr);
        // Moved to the bottom rather than popped: Lua may collect a string that is no longer on
        // the stack, and the text must outlast the call. From a, b, c the stack becomes c, a, b,
        // so the next read finds b on top.
        lua_insert(state, 1);
        return text;
    }
    return PopStringArgument(state);
}

Vectormath::Scalar::Aos::Vector4* PArgument<Vectormath::Scalar::Aos::Vector4&>::read(lua_State* state) {
    // Stands in for an argument that is not a vector, so the callee still gets a valid reference.
    // It is static and shared, and holds whatever was last written to it.
    static Vectormath::Scalar::Aos::Vector4 s_scratch;
    float* vector = CheckVector(state, -1);
    if (!vector) {
        // Pops the rejected value, which brings the next argument to the top.
        lua_settop(state, -2);
        return &s_scratch;
    }
    // Keeps the value on the stack while the callee works on the pointer from CheckVector, which
    // is passed on without a copy.
    lua_insert(state, 1);
    return reinterpret_cast<Vectormath::Scalar::Aos::Vector4*>(vector);
}

PType* PArgument<Vectormath::Scalar::Aos::Vector4&>::type() {
    return GetTypeDescriptor<Vectormath::Scalar::Aos::Vector4>();
}

void PushText(lua_State* state, const char* text) {
    // Lua does not grow the stack on a push, so the slot is reserved first. One value is pushed in
    // either case, which keeps the result count right.
    lua_checkstack(state, 1);
    if (text)
        lua_pushstring(state, text);
    else
        lua_pushnil(state);
}

void PushTypedObject(lua_State* state, const PTypedObject& object) {
    lua_checkstack(state, 1);
    if (object.m_object && object.m_classDescriptor)
        PushObject(state, object.m_object, object.m_classDescriptor);
    else
        lua_pushnil(state);
}

void PushBase(lua_State* state, const PBase* object) {
    lua_checkstack(state, 1);
    if (object)
        PushObject(state, const_cast<PBase*>(object), GetTypeDescriptor<PBase>());
    else
        lua_pushnil(state);
}

void WarnObjectsCannotBePassed() {
    PrintTTY(PTTY_WARNING, "Returning default instance since objects cannot be passed via varargs.\n");
}

bool StoreTypedObject(PType* requested, PCallResult* record, const PTypedObject& value) {
    const PClassDescriptor* asked = requested ? Unmarked(requested)->asClassDescriptor() : nullptr;
    // A request that is not for a class fails with the record untouched.
    if (!asked) return false;
    // A null object suits any requested class and is stored as null; a non-null one needs a
    // descriptor that derives from it.
    if (value.m_object && !(value.m_classDescriptor && value.m_classDescriptor->isTypeOf(asked))) return false;
    return Store<PBase*>(record, value.m_object);
}

}  // namespace PCallerDetail

namespace {

// An unknown name arrives as a null record and, like a record without a caller, yields false.
bool CallWithArguments(const PClassMethod* record, void* object, PType* resultType, PCallResult* result,
                       va_list arguments) {
    return record && record->m_caller && record->m_caller->callWithArguments(object, resultType, result, arguments);
}

}  // namespace

// The varargs carry no types of their own. For a method written in Lua they are read by the
// null-ended list in result->m_argumentTypes, so the values must match it in order and promoted
// type: a float travels as a double.
bool CallMethodWithArguments(void* object, PClassDescriptor* descriptor, const char* name, PType* resultType,
                             PCallResult* result, ...) {
    const PClassMethod* method = descriptor && name ? descriptor->findMethodInHierarchy(name) : nullptr;
    va_list arguments;
    va_start(arguments, result);
    // Kept in a variable because va_end must run in this function before it returns.
    const bool called = CallWithArguments(method, object, resultType, result, arguments);
    va_end(arguments);
    return called;
}

// As above for static functions: a separate lookup, and a null object.
bool CallFunctionWithArguments(PClassDescriptor* descriptor, const char* name, PType* resultType,
                               PCallResult* result, ...) {
    const PClassMethod* function = descriptor && name ? descriptor->findFunctionInHierarchy(name) : nullptr;
    va_list arguments;
    va_start(arguments, result);
    const bool called = CallWithArguments(function, nullptr, resultType, result, arguments);
    va_end(arguments);
    return called;
}

namespace {

void Attach(PClassMethod* record, PCaller* caller) {
    // The first caller attached stays, so running this again changes nothing. A name the class
    // does not have gives a null record and is passed over silently.
    if (record && !record->m_caller) record->m_caller = caller;
}

}  // namespace

void AttachCoreCallers() {
    // The callers are static because the records keep plain pointers to them.
    static PCallerFor<&PClassDescriptor::isTypeOf> s_isTypeOf;
    static PCallerFor<&PNamespace::GetGlobalNamespace> s_getGlobalNamespace;
    static PCallerFor<&PNamespace::getClassDescriptor> s_getClassDescriptor;

    PClassDescriptor* classRecord = GetTypeDescriptor<PClassDescriptor>();
    // Members must be registered before findMethod can find them; the check avoids registering
    // them twice.
    if (!classRecord->membersRegistered()) classRecord->registerMembers();
    Attach(classRecord->findMethod("isTypeOf"), &s_isTypeOf);

    // A string's "c_str": its text, or nil.
    static PCallerFor<&PString::text> s_cStr;
    PClassDescriptor* stringRecord = GetTypeDescriptor<PString>();
    if (!stringRecord->membersRegistered()) stringRecord->registerMembers();
    Attach(stringRecord->findMethod("c_str"), &s_cStr);

    PClassDescriptor* namespaceRecord = GetTypeDescriptor<PNamespace>();
    if (!namespaceRecord->membersRegistered()) namespaceRecord->registerMembers();
    // Static functions are looked up with findFunction, instance methods with findMethod.
    Attach(namespaceRecord->findFunction("GetGlobalNamespace"), &s_getGlobalNamespace);
    Attach(namespaceRecord->findMethod("getClassDescriptor"), &s_getClassDescriptor);

    // The serialization's script methods: clusters and asset references.
    static PCallerFor<&PCluster::create> s_create;
    static PCallerFor<&PCluster::deleteObject> s_deleteObject;
    static PCallerFor<&PCluster::deleteInstancesOfType> s_deleteInstancesOfType;
    static PCallerFor<&PCluster::absorb> s_absorb;
    PClassDescriptor* clusterRecord = GetTypeDescriptor<PCluster>();
    if (!clusterRecord->membersRegistered()) clusterRecord->registerMembers();
    Attach(clusterRecord->findMethod("create"), &s_create);
    Attach(clusterRecord->findMethod("deleteObject"), &s_deleteObject);
    Attach(clusterRecord->findMethod("deleteInstancesOfType"), &s_deleteInstancesOfType);
    Attach(clusterRecord->findMethod("absorb"), &s_absorb);
    static PCallerFor<&PAssetReference::getID> s_getID;
    static PCallerFor<&PAssetReference::getAsset> s_getAsset;
    static PCallerFor<&PAssetReference::getAssetType> s_getAssetType;
    static PCallerFor<&PAssetReference::GetAssetReferenceByAsset> s_byAsset;
    PClassDescriptor* referenceRecord = GetTypeDescriptor<PAssetReference>();
    if (!referenceRecord->membersRegistered()) referenceRecord->registerMembers();
    Attach(referenceRecord->findMethod("getID"), &s_getID);
    Attach(referenceRecord->findMethod("getAsset"), &s_getAsset);
    Attach(referenceRecord->findMethod("getAssetType"), &s_getAssetType);
    Attach(referenceRecord->findFunction("GetAssetReferenceByAsset"), &s_byAsset);

    static PCallerFor<&PTimer::GetTime> s_getTime;
    static PCallerFor<&PRandom::PRandomGenerator::GenerateRandomFloat01> s_random;
    PClassDescriptor* timerRecord = GetTypeDescriptor<PTimer>();
    timerRecord->registerMembers();
    Attach(timerRecord->findFunction("GetTime"), &s_getTime);
    PClassDescriptor* randomRecord = GetTypeDescriptor<PRandom::PRandomGenerator>();
    if (!randomRecord->membersRegistered()) randomRecord->registerMembers();
    Attach(randomRecord->findFunction("GenerateRandomFloat01"), &s_random);

    using namespace Vectormath::Scalar::Aos;
    static PCallerFor<&Vector2::setX> s_vector2X;
    static PCallerFor<&Vector2::setY> s_vector2Y;
    static PCallerFor<&Vector3::setX> s_vector3X;
    static PCallerFor<&Vector3::setY> s_vector3Y;
    static PCallerFor<&Vector3::setZ> s_vector3Z;
    static PCallerFor<&Vector4::setX> s_vector4X;
    static PCallerFor<&Vector4::setY> s_vector4Y;
    static PCallerFor<&Vector4::setZ> s_vector4Z;
    static PCallerFor<&Vector4::setW> s_vector4W;
    static PCallerFor<&Point3::setX> s_point3X;
    static PCallerFor<&Point3::setY> s_point3Y;
    static PCallerFor<&Point3::setZ> s_point3Z;
    static PCallerFor<&Quat::setX> s_quatX;
    static PCallerFor<&Quat::setY> s_quatY;
    static PCallerFor<&Quat::setZ> s_quatZ;
    static PCallerFor<&Quat::setW> s_quatW;
    static PCallerFor<&PMatrix4x3::setTranslation> s_setTranslation;
    // Each row ties a setter's script name to its caller; a new setter needs both a static caller
    // above and a row here.
    const struct {
        PClassDescriptor* m_class;
        const char* m_name;
        PCaller* m_caller;
    } setters[] = {
        {GetTypeDescriptor<Vector2>(), "setX", &s_vector2X},  {GetTypeDescriptor<Vector2>(), "setY", &s_vector2Y},
        {GetTypeDescriptor<Vector3>(), "setX", &s_vector3X},  {GetTypeDescriptor<Vector3>(), "setY", &s_vector3Y},
        {GetTypeDescriptor<Vector3>(), "setZ", &s_vector3Z},  {GetTypeDescriptor<Vector4>(), "setX", &s_vector4X},
        {GetTypeDescriptor<Vector4>(), "setY", &s_vector4Y},  {GetTypeDescriptor<Vector4>(), "setZ", &s_vector4Z},
        {GetTypeDescriptor<Vector4>(), "setW", &s_vector4W},  {GetTypeDescriptor<Point3>(), "setX", &s_point3X},
        {GetTypeDescriptor<Point3>(), "setY", &s_point3Y},    {GetTypeDescriptor<Point3>(), "setZ", &s_point3Z},
        {GetTypeDescriptor<Quat>(), "setX", &s_quatX},        {GetTypeDescriptor<Quat>(), "setY", &s_quatY},
        {GetTypeDescriptor<Quat>(), "setZ", &s_quatZ},        {GetTypeDescriptor<Quat>(), "setW", &s_quatW},
        {GetTypeDescriptor<PMatrix4x3>(), "setTranslation", &s_setTranslation},
    };
    for (const auto& setter : setters) {
        setter.m_class->registerMembers();
        Attach(setter.m_class->findMethod(setter.m_name), setter.m_caller);
    }
}

}  // namespace Zodiv::PScripting
