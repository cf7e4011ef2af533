#pragma once
// Reflected classes and a Lua context shared by the scripting suites.
#include <lua.hpp>

#include <string>

#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivVectormathReflect.h"

namespace scriptingtest {

using Zodiv::PBase;

struct PTestInner : PBase {
    ZODIV_CLASS(PTestInner);
    int32_t m_value = 3;
};

// A virtual-table pointer in front: the base address is not the object's start.
class PTestThing : public PBase {
    ZODIV_CLASS(PTestThing);

public:
    virtual ~PTestThing() = default;

    float scale(float k) { return m_float *= k; }
    int32_t sum(int32_t a, int32_t b) const { return a + b; }
    PTestInner& inner() { return m_inner; }
    void adopt(PTestInner& other) { m_inner = other; }
    bool isLinked(const PTestInner* other) const { return m_link == other; }
    void moveTo(const Vectormath::Scalar::Aos::Vector3& p) { m_position = p; }
    static int32_t Twice(int32_t x) { return 2 * x; }
    static const char* Greeting(const char* name);
    static int Count(lua_State* state);

    bool m_flag = false;
    char m_char = 0;
    uint8_t m_byte = 0;
    int16_t m_short = 0;
    uint16_t m_ushort = 0;
    int32_t m_int = 0;
    uint32_t m_uint = 0;
    float m_float = 1.0f;
    double m_double = 0.0;
    int64_t m_long = 0;
    uint64_t m_ulong = 0;
    Zodiv::PQWord m_wide = {};
    PTestInner m_inner;
    PTestInner* m_link = nullptr;
    float m_array[3] = {1.0f, 2.0f, 3.0f};
    Vectormath::Scalar::Aos::Vector3 m_position{0.0f, 0.0f, 0.0f};
    Vectormath::Scalar::Aos::Point3 m_point{0.0f, 0.0f, 0.0f};
    Vectormath::Scalar::Aos::Matrix3 m_rotation = Vectormath::Scalar::Aos::Matrix3::identity();
    Vectormath::Scalar::Aos::Matrix4 m_transform = Vectormath::Scalar::Aos::Matrix4::identity();
    int32_t m_secret = 11;
    int32_t m_fixed = 12;
};

struct PTestSpecialThing : PTestThing {
    ZODIV_CLASS(PTestSpecialThing);
    int32_t m_extra = 4;
};

// A class that registers nothing.
struct PTestBare : PBase {
    ZODIV_CLASS(PTestBare);
    int32_t m_unlisted = 0;
};

// Registers the test classes and initialises the global namespace once.
void StartReflection();

// A context with the libraries, the bindings and the engine globals.
class ScriptContext {
public:
    ScriptContext();
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    lua_State* state() const { return m_state; }
    void setGlobalObject(const char* name, void* object, Zodiv::PClassDescriptor* descriptor);
    // Runs the chunk; "" on success, else the error text. Results stay on the stack.
    std::string run(const char* chunk);
    // Runs the chunk returning one value; its tostring text, or "error: <text>".
    std::string eval(const char* chunk);

private:
    lua_State* m_state;
};

template <class T>
void* BaseOf(T* object) {
    return reinterpret_cast<uint8_t*>(object) + Zodiv::GetTypeDescriptor<T>()->m_offsetToBase;
}

}  // namespace scriptingtest
