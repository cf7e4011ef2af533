// Reflection of the vector-maths value types. Their values cross into scripts
// as "Vector" and "Matrix" values, not as objects.
#include "ZodivVectormathReflect.h"

#include <cstring>

#include "ZodivScriptConversions.h"

namespace Zodiv {

namespace {

using namespace Vectormath::Scalar::Aos;

// Pads the type's floats into a "Vector" (four floats) or "Matrix" (sixteen).
template <class T>
void ToScriptFloats(const T& value, float* out) {
    // out must have room for sixteen floats for the matrix types and four for the others, which
    // putValueToScriptContext covers with one array of sixteen.
    if constexpr (std::is_same_v<T, Vector2>) {
        const float v[4] = {value.m_elements[0], value.m_elements[1], 0.0f, 0.0f};
        std::memcpy(out, v, sizeof(v));
    } else if constexpr (std::is_same_v<T, Vector3>) {
        const float v[4] = {value.m_elements[0], value.m_elements[1], value.m_elements[2], 0.0f};
        std::memcpy(out, v, sizeof(v));
    } else if constexpr (std::is_same_v<T, Point3>) {
        // A point carries 1 in its fourth float and a vector 0, so a 4x4 matrix applied to the
        // script value moves the point by its translation and leaves the direction unmoved.
        const float v[4] = {value.m_elements[0], value.m_elements[1], value.m_elements[2], 1.0f};
        std::memcpy(out, v, sizeof(v));
    } else if constexpr (std::is_same_v<T, Matrix3>) {
        // Matrix3 stores each column in four floats, so an element is at 4 * column + row. The
        // fourth one is padding: it is replaced by 0 rather than copied, and with the last column
        // below the result is a 4x4 matrix without translation.
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 3; ++row) out[4 * column + row] = value.m_elements[4 * column + row];
            out[4 * column + 3] = 0.0f;
        }
        const float last[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(out + 12, last, sizeof(last));
    } else if constexpr (std::is_same_v<T, PMatrix4x3>) {
        // The packed type has another layout, so it is expanded to sixteen floats first.
        const Matrix4 m = value.toMatrix4();
        std::memcpy(out, m.m_elements, sizeof(m.m_elements));
    } else {
        std::memcpy(out, value.m_elements, sizeof(value.m_elements));  // Vector4, Quat, Matrix4, PMatrix4
    }
}

// Takes what the type holds out of a script value's floats.
template <class T>
void FromScriptFloats(const float* in, T& value) {
    if constexpr (std::is_same_v<T, Vector2>) {
        std::memcpy(value.m_elements, in, 2 * sizeof(float));
    } else if constexpr (std::is_same_v<T, Vector3> || std::is_same_v<T, Point3>) {
        std::memcpy(value.m_elements, in, 3 * sizeof(float));
        // The fourth float is dropped, whatever the script put there. The point (1, 2, 3) goes out
        // as (1, 2, 3, 1) and comes back with 0 in the padding.
        value.m_elements[3] = 0.0f;
    } else if constexpr (std::is_same_v<T, Matrix3>) {
        // Only the upper 3x3 part is kept: a translation in the script's matrix is lost.
        for (int column = 0; column < 3; ++column) {
            std::memcpy(value.m_elements + 4 * column, in + 4 * column, 3 * sizeof(float));
            value.m_elements[4 * column + 3] = 0.0f;
        }
    } else {
        // The sizes must agree with the script value here. PMatrix4x3 does not arrive at this
        // branch, because getValueFromScriptContext handles it before.
        std::memcpy(value.m_elements, in, sizeof(value.m_elements));  // Vector4, Quat, Matrix4, PMatrix4
    }
}

// Chooses between the matrix and vector conversions; reflected types not named here, Quat and
// Point3 among them, cross as a vector.
template <class T>
constexpr bool kIsMatrix = std::is_same_v<T, Matrix3> || std::is_same_v<T, Matrix4> || std::is_same_v<T, PMatrix4> ||
                           std::is_same_v<T, PMatrix4x3>;

// Replaces the wrapper's script crossings with conversions to plain script values. Until the
// script conversions are installed, values fall back to PType's own versions.
template <class T>
class PClassDescriptorVectormath final : public PClassDescriptorWrapper<T> {
public:
    using PClassDescriptorWrapper<T>::PClassDescriptorWrapper;

    void getValueFromScriptContext(lua_State* state, void* value) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::getValueFromScriptContext(state, value);
        if constexpr (std::is_same_v<T, PMatrix4x3>) {
            // The packed matrix is an engine object to scripts.
            this->copyValueFromScript(state, value);
        } else {
            // Sixteen floats hold either kind; FromScriptFloats reads no more than the first four
            // for a vector type.
            float floats[16];
            if constexpr (kIsMatrix<T>)
                script.m_popMatrix(state, floats);
            else
                script.m_popVector(state, floats);
            FromScriptFloats(floats, *static_cast<T*>(value));
        }
    }
    void putValueToScriptContext(lua_State* state, const void* value) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::putValueToScriptContext(state, value);
        float floats[16];
        ToScriptFloats(*static_cast<const T*>(value), floats);
        if constexpr (kIsMatrix<T>)
            script.m_pushMatrix(state, floats);
        else
            script.m_pushVector(state, floats);
    }
    void putPointerToScriptContext(lua_State* state, const void* pointerAddress) const override {
        const PScriptConversions& script = GetScriptConversions();
        if (!script.isInstalled()) return PType::putPointerToScriptContext(state, pointerAddress);
        // pointerAddress is the address of a pointer, so one load gives the object. A null pointer
        // becomes nil; otherwise the object's value goes out, not its address.
        const void* value = *static_cast<const void* const*>(pointerAddress);
        if (value)
            putValueToScriptContext(state, value);
        else
            script.m_pushNil(state);
    }
    // The argument's own storage: all these types lay their floats out as the
    // script value does (columns of four), so the method reads them in place.
    void getPointerFromScriptContext(lua_State* state, void* pointerAddress) const override {
        if constexpr (std::is_same_v<T, PMatrix4x3>) {
            PClassDescriptorWrapper<T>::getPointerFromScriptContext(state, pointerAddress);
        } else {
            const PScriptConversions& script = GetScriptConversions();
            if (!script.isInstalled() || !script.m_takeVectorStorage)
                return PType::getPointerFromScriptContext(state, pointerAddress);
            // Unlike getValueFromScriptContext, this makes no copy: a method that writes through
            // the pointer changes the script's own storage.
            float* storage = kIsMatrix<T> ? script.m_takeMatrixStorage(state) : script.m_takeVectorStorage(state);
            *static_cast<T**>(pointerAddress) = reinterpret_cast<T*>(storage);
        }
    }
};

}  // namespace

// Defines the descriptor function, whose static is built on the first call, and ends with the head
// of the registration body, so the braces after each use are that body. The macro names
// PClassDescriptor unqualified, which is why uses outside Zodiv need the using-declarations.
#define ZODIV_VECTORMATH_CLASS(T)                                                                  \
    PClassDescriptor* ZodivClassDescriptorOf(const T*) {                                           \
        static PClassDescriptorVectormath<T> s_descriptor(#T, ZODIV_REGISTER_FUNCTION(T));         \
        return &s_descriptor;                                                                      \
    }                                                                                              \
    ZODIV_REGISTRATION_BODY(T)

}  // namespace Zodiv

namespace Vectormath::Scalar::Aos {

using Zodiv::PClassDescriptor;
using Zodiv::PClassDescriptorVectormath;

ZODIV_VECTORMATH_CLASS(Vector2) {
    ZODIV_MEMBER(m_elements);
    ZODIV_METHOD(setX);
    ZODIV_METHOD(setY);
}

ZODIV_VECTORMATH_CLASS(Vector3) {
    ZODIV_MEMBER(m_elements);
    ZODIV_METHOD(setX);
    ZODIV_METHOD(setY);
    ZODIV_METHOD(setZ);
}

ZODIV_VECTORMATH_CLASS(Vector4) {
    ZODIV_MEMBER(m_elements);
    ZODIV_METHOD(setX);
    ZODIV_METHOD(setY);
    ZODIV_METHOD(setZ);
    ZODIV_METHOD(setW);
}

ZODIV_VECTORMATH_CLASS(Point3) {
    ZODIV_MEMBER(m_elements);
    ZODIV_METHOD(setX);
    ZODIV_METHOD(setY);
    ZODIV_METHOD(setZ);
}

ZODIV_VECTORMATH_CLASS(Quat) {
    ZODIV_MEMBER(m_elements);
    ZODIV_METHOD(setX);
    ZODIV_METHOD(setY);
    ZODIV_METHOD(setZ);
    ZODIV_METHOD(setW);
}

ZODIV_VECTORMATH_CLASS(Matrix3) { ZODIV_MEMBER(m_elements); }

ZODIV_VECTORMATH_CLASS(Matrix4) { ZODIV_MEMBER(m_elements); }

}  // namespace Vectormath::Scalar::Aos

namespace Zodiv {

ZODIV_VECTORMATH_CLASS(PMatrix4) {
    // The storage is Matrix4's.
    static auto zodivMember_m_elements = PMemberOf<float[16]>::make(zodivClass, "m_elements", 0, 0);
}

ZODIV_VECTORMATH_CLASS(PMatrix4x3) {
    ZODIV_MEMBER(m_elements);
    ZODIV_METHOD(setTranslation);
}

void RegisterVectormathTypes() {
    using namespace Vectormath::Scalar::Aos;
    // The array is complete before the loop starts, so all nine descriptors have been obtained
    // when the first registerMembers runs.
    PClassDescriptor* const types[] = {
        GetTypeDescriptor<Vector2>(), GetTypeDescriptor<Vector3>(), GetTypeDescriptor<Vector4>(),
        GetTypeDescriptor<Quat>(),    GetTypeDescriptor<Point3>(),  GetTypeDescriptor<Matrix3>(),
        GetTypeDescriptor<Matrix4>(), GetTypeDescriptor<PMatrix4>(), GetTypeDescriptor<PMatrix4x3>(),
    };
    for (PClassDescriptor* type : types) type->registerMembers();
}

}  // namespace Zodiv
