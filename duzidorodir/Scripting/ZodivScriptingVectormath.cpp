// "Vector" and "Matrix": script values of their own, never engine objects.
#include "Scripting/ZodivScriptingVectormath.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <iterator>

#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingNumbers.h"
#include "ZodivScriptConversions.h"

namespace Zodiv {

using Vectormath::Scalar::Aos::Matrix4;
using Vectormath::Scalar::Aos::Point3;
using Vectormath::Scalar::Aos::Vector3;
using Vectormath::Scalar::Aos::Vector4;

// Builds the matrix that places an object at eye and faces its negative z axis towards target; the
// columns are right, up, minus forward and position. With eye (0,0,5), target at the origin and up
// (0,1,0), f is (0,0,-1), right is (1,0,0) and up2 is (0,1,0), which is a plain translation by
// (0,0,5). Eye and target must differ and up must not be parallel to the line between them, or a
// zero-length vector gets normalised.
Matrix4* lookAtMatrix(Matrix4* out, const Point3* eye, const Point3* target, const Vector3* up) {
    const Vector3 f = normalize(Vector3(*target) - Vector3(*eye));
    const Vector3 n = normalize(*up);
    const Vector3 right = normalize(cross(f, n));
    // The given up need not be perpendicular to f, so it is rebuilt from right and f to keep the
    // three axes at right angles.
    const Vector3 up2 = normalize(cross(right, f));
    *out = Matrix4(Vector4(right, 0.0f), Vector4(up2, 0.0f), Vector4(-f, 0.0f), Vector4(Vector3(*eye), 1.0f));
    return out;
}

namespace PScripting {

namespace {

// Each name serves twice: as the registry key of the metatable that identifies the type and as the
// global that scripts use.
const char* const kVector = "Vector";
const char* const kMatrix = "Matrix";

// Stand-ins for a missing argument; nothing writes them.
const float kZeroVector[4] = {};
// A missing matrix therefore reads as all zeros, not as the identity.
const float kZeroMatrix[16] = {};

#define ZODIV_VECTORMATH_LOCATION(function) \
    (GetReportLocation() = {"Scripting/ZodivScriptingVectormath", __LINE__, function})

float* PushVectorOf(lua_State* state, float x, float y, float z, float w) {
    float* v = NewVector(state);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
    return v;
}

// luaL_checknumber raises a script error and does not return when the value is no number; a string
// that reads as a number is converted.
float CheckFloat(lua_State* state, int index) { return static_cast<float>(luaL_checknumber(state, index)); }

void PushFloat(lua_State* state, float value) { lua_pushnumber(state, static_cast<double>(value)); }

// Component index of a one-character key: "x".."w" or "0".."3"; -1 otherwise.
int ComponentOf(const char* key) {
    // Only the first character is looked at, so callers must first make sure that the key has
    // exactly one.
    switch (key[0]) {
    case 'x': case '0': return 0;
    case 'y': case '1': return 1;
    case 'z': case '2': return 2;
    case 'w': case '3': return 3;
    default: return -1;
    }
}

int ColumnOf(const char* key) { return (key[0] >= '0' && key[0] <= '3') ? key[0] - '0' : -1; }

// ---- Vector ----

int VectorConstructor(lua_State* state) {
    // Counted before NewVector pushes its result, which would otherwise count as an argument. A
    // missing component repeats the last one given: Vector(1, 2) gives (1, 2, 2, 2), Vector(3)
    // gives four threes and Vector() gives zeros.
    const int n = lua_gettop(state);
    float* v = NewVector(state);
    float last = 0.0f;
    for (int i = 0; i < 4; ++i) {
        if (i < n) last = CheckFloat(state, i + 1);
        v[i] = last;
    }
    return 1;
}

enum class POp { Add, Sub, Mul, Div };

float Apply(POp op, float a, float b) {
    switch (op) {
    case POp::Add: return a + b;
    case POp::Sub: return a - b;
    case POp::Mul: return a * b;
    case POp::Div: return a / b;
    }
    return 0.0f;
}

// Works component by component, w included, and spreads a number on either side over all four: 10
// / Vector(1, 2, 4, 5) gives (10, 5, 2.5, 2). Lua asks the left operand's metatable first, so
// Vector * Matrix also lands here, where CheckFloat rejects the matrix with a script error.
int VectorArithmetic(lua_State* state, POp op) {
    const float* a = CheckVector(state, 1);
    const float* b = CheckVector(state, 2);
    float left[4], right[4];
    if (a && b) {
        std::memcpy(left, a, sizeof(left));
        std::memcpy(right, b, sizeof(right));
    } else if (a) {
        std::memcpy(left, a, sizeof(left));
        const float n = CheckFloat(state, 2);
        for (float& c : right) c = n;
    } else if (b) {
        const float n = CheckFloat(state, 1);
        for (float& c : left) c = n;
        std::memcpy(right, b, sizeof(right));
    } else {
        return 0;
    }
    float* r = NewVector(state);
    for (int i = 0; i < 4; ++i) r[i] = Apply(op, left[i], right[i]);
    return 1;
}

int VectorAdd(lua_State* state) { return VectorArithmetic(state, POp::Add); }
int VectorSub(lua_State* state) { return VectorArithmetic(state, POp::Sub); }
int VectorMul(lua_State* state) { return VectorArithmetic(state, POp::Mul); }
int VectorDiv(lua_State* state) { return VectorArithmetic(state, POp::Div); }

int VectorUnm(lua_State* state) {
    const float* v = CheckVector(state, 1);
    if (!v) return 0;
    const float copy[4] = {v[0], v[1], v[2], v[3]};
    float* r = NewVector(state);
    for (int i = 0; i < 4; ++i) r[i] = -copy[i];
    return 1;
}

// Compares exactly, without tolerance, so a NaN component makes two vectors unequal. Lua answers
// for one and the same object by itself, without calling this.
int VectorEq(lua_State* state) {
    const float* a = CheckVector(state, 1);
    const float* b = CheckVector(state, 2);
    if (!a || !b) return 0;
    lua_pushboolean(state, a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]);
    return 1;
}

float Dot(const float* a, const float* b, int n) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

int VectorDot3(lua_State* state) {
    const float* a = CheckVector(state, 1);
    const float* b = CheckVector(state, 2);
    if (!a || !b) return 0;
    PushFloat(state, Dot(a, b, 3));
    return 1;
}

int VectorDot4(lua_State* state) {
    const float* a = CheckVector(state, 1);
    const float* b = CheckVector(state, 2);
    if (!a || !b) return 0;
    PushFloat(state, Dot(a, b, 4));
    return 1;
}

// The w of both inputs is ignored and the result's w is 0: x axis (1,0,0) cross y axis (0,1,0)
// gives (0,0,1,0).
int VectorCross(lua_State* state) {
    const float* a = CheckVector(state, 1);
    const float* b = CheckVector(state, 2);
    if (!a || !b) return 0;
    PushVectorOf(state, a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f);
    return 1;
}

// The variants are template arguments because the method table needs plain C functions. For (3, 4,
// 0, 12), length3 gives 5, length4 gives 13 and lengthSqr4 gives 169.
template <int N, bool Root>
int VectorLength(lua_State* state) {
    const float* v = CheckVector(state, 1);
    if (!v) return 0;
    const float squares = Dot(v, v, N);
    PushFloat(state, Root ? std::sqrt(squares) : squares);
    return 1;
}

// Scales by the length of x, y and z alone and drops w: (0, 3, 0, 4) becomes (0, 1, 0, 0). When x,
// y and z are all zero, k is infinite and those components come out as NaN.
int VectorNormalized3(lua_State* state) {
    const float* v = CheckVector(state, 1);
    if (!v) return 0;
    const float k = 1.0f / std::sqrt(Dot(v, v, 3));
    PushVectorOf(state, v[0] * k, v[1] * k, v[2] * k, 0.0f);
    return 1;
}

// Here w counts towards the length and is kept: (0, 3, 0, 4) has length 5 and becomes (0, 0.6, 0,
// 0.8).
int VectorNormalized4(lua_State* state) {
    const float* v = CheckVector(state, 1);
    if (!v) return 0;
    const float k = 1.0f / std::sqrt(Dot(v, v, 4));
    PushVectorOf(state, v[0] * k, v[1] * k, v[2] * k, v[3] * k);
    return 1;
}

// Needs no null entry at the end, since FindFunction is given the count. A method name must be
// longer than one character, because VectorIndexHandler takes single characters as components.
const luaL_Reg kVectorMethods[] = {
    {"dot3", VectorDot3},
    {"dot4", VectorDot4},
    {"cross", VectorCross},
    {"length3", VectorLength<3, true>},
    {"length4", VectorLength<4, true>},
    {"lengthSqr3", VectorLength<3, false>},
    {"lengthSqr4", VectorLength<4, false>},
    {"normalized3", VectorNormalized3},
    {"normalized4", VectorNormalized4},
};

lua_CFunction FindFunction(const luaL_Reg* table, size_t count, const char* key) {
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(table[i].name, key) == 0) return table[i].func;
    return nullptr;
}

// Lua calls this with the object at 1 and the key at 2. A method name yields the function itself,
// and the script's colon call then passes the vector as its first argument. Unknown names read as
// nil.
int VectorIndexHandler(lua_State* state) {
    // A number key is turned into text, so v[0] arrives as "0" and means the same as v.x; indices
    // start at zero. Keys that are neither string nor number give null.
    const char* key = lua_tolstring(state, 2, nullptr);
    if (!key) return 0;
    const float* v = CheckVector(state, 1);
    if (!v) {
        // The code below reads through v, so it depends on the raise leaving this function.
        ZODIV_VECTORMATH_LOCATION("Zodiv::PScripting::VectorIndexHandler");
        RaiseScriptError(state, "Trying to get member '%s' on non Vector user data object", key);
    }
    if (key[0] && !key[1]) {
        const int component = ComponentOf(key);
        if (component < 0) return 0;
        PushFloat(state, v[component]);
        return 1;
    }
    const lua_CFunction method = FindFunction(kVectorMethods, std::size(kVectorMethods), key);
    if (!method) return 0;
    lua_pushcfunction(state, method);
    return 1;
}

// Changes the vector in place, so every script variable that refers to the same object sees the
// new value. Keys that name no component are ignored without an error, which means scripts cannot
// attach fields of their own.
int VectorNewIndexHandler(lua_State* state) {
    const char* key = lua_tolstring(state, 2, nullptr);
    if (!key) return 0;
    float* v = CheckVector(state, 1);
    if (!v) {
        ZODIV_VECTORMATH_LOCATION("Zodiv::PScripting::VectorNewIndexHandler");
        RaiseScriptError(state, "Trying to set member '%s' on non Vector user data object", key);
    }
    if (key[0] && !key[1]) {
        const int component = ComponentOf(key);
        if (component >= 0) v[component] = CheckFloat(state, 3);
    }
    return 0;
}

// ---- Matrix ----

float* PushMatrixOf(lua_State* state, const Matrix4& m) {
    float* r = NewMatrix(state);
    std::memcpy(r, m.m_elements, sizeof(m.m_elements));
    return r;
}

// Copies the bare floats of a script value into a Matrix4, the type that the matrix functions
// take.
Matrix4 MatrixAt(const float* elements) {
    Matrix4 m;
    std::memcpy(m.m_elements, elements, sizeof(m.m_elements));
    return m;
}

int MatrixConstructor(lua_State* state) {
    // This runs through __call, so position 1 holds the called object and the script's own
    // arguments start at 2: sixteen numbers make n 17, one number makes it 2. Any other count
    // gives the identity without looking at the arguments.
    const int n = lua_gettop(state);
    if (n == 17) {
        float elements[16];
        // Elements are in column order: the first four numbers form the column that m[0] reads
        // back.
        for (int i = 0; i < 16; ++i) elements[i] = CheckFloat(state, i + 2);
        std::memcpy(NewMatrix(state), elements, sizeof(elements));
    } else if (n == 2) {
        PushMatrixOf(state, Matrix4(CheckFloat(state, 2)));
    } else {
        PushMatrixOf(state, Matrix4::identity());
    }
    return 1;
}

// Scripts give the three angles in degrees and MatrixFromEuler gets radians: 90 becomes about
// 1.5708. It is called with a dot, as Matrix.Rotation(x, y, z); with a colon, the Matrix table
// would take position 1 and fail the number check.
int MatrixRotation(lua_State* state) {
    const float degrees = 0.017453292f;
    const Vector3 angles(CheckFloat(state, 1) * degrees, CheckFloat(state, 2) * degrees,
                         CheckFloat(state, 3) * degrees);
    Matrix4 m;
    MatrixFromEuler(&m, &angles);
    PushMatrixOf(state, m);
    return 1;
}

// x, y and z from positions 1 to 3, or position 1 three times with fewer than two arguments.
Vector3 ThreeNumbers(lua_State* state) {
    // One number serves all three axes, so Matrix.Scale(2) is uniform. Exactly two arguments fit
    // neither form, and reading the third raises a script error.
    if (lua_gettop(state) < 2) return Vector3(CheckFloat(state, 1));
    return Vector3(CheckFloat(state, 1), CheckFloat(state, 2), CheckFloat(state, 3));
}

int MatrixScale(lua_State* state) {
    const Vector3 s = ThreeNumbers(state);
    Matrix4 m = Matrix4::identity();
    // Elements 0, 5 and 10 are the diagonal of the upper 3x3 part; element 15 keeps the identity's
    // 1, so w is not scaled.
    m.m_elements[0] = s.getX();
    m.m_elements[5] = s.getY();
    m.m_elements[10] = s.getZ();
    PushMatrixOf(state, m);
    return 1;
}

int MatrixTranslation(lua_State* state) {
    const Vector3 t = ThreeNumbers(state);
    Matrix4 m = Matrix4::identity();
    // Elements 12 to 14 are the top of the fourth column, which is multiplied by w:
    // Matrix.Translation(1, 2, 3) moves the point (0,0,0,1) to (1,2,3,1) but leaves directions
    // with w 0 as they are.
    m.m_elements[12] = t.getX();
    m.m_elements[13] = t.getY();
    m.m_elements[14] = t.getZ();
    PushMatrixOf(state, m);
    return 1;
}

// The w components are ignored. If one of the three arguments is not a Vector, the result is the
// identity and no error is raised.
int MatrixLookat(lua_State* state) {
    const float* eye = CheckVector(state, 1);
    const float* target = CheckVector(state, 2);
    const float* up = CheckVector(state, 3);
    Matrix4 m = Matrix4::identity();
    if (eye && target && up) {
        const Point3 e(eye[0], eye[1], eye[2]);
        const Point3 t(target[0], target[1], target[2]);
        const Vector3 u(up[0], up[1], up[2]);
        lookAtMatrix(&m, &e, &t, &u);
    }
    PushMatrixOf(state, m);
    return 1;
}

int MatrixInverted(lua_State* state) {
    const float* m = CheckMatrix(state, 1);
    if (!m) return 0;
    const Matrix4 source = MatrixAt(m);
    Matrix4 inverse;
    InvertMatrix(&inverse, &source);
    PushMatrixOf(state, inverse);
    return 1;
}

int MatrixTransposed(lua_State* state) {
    const float* m = CheckMatrix(state, 1);
    if (!m) return 0;
    const Matrix4 source = MatrixAt(m);
    Matrix4 transposed;
    TransposeMatrix4(&transposed, &source);
    PushMatrixOf(state, transposed);
    return 1;
}

// Multiplies all sixteen elements, the bottom row too, unlike Matrix.Scale: the identity times 2
// also has 2 in element 15.
int MatrixScaled(lua_State* state, const float* m, float n) {
    float elements[16];
    for (int i = 0; i < 16; ++i) elements[i] = m[i] * n;
    std::memcpy(NewMatrix(state), elements, sizeof(elements));
    return 1;
}

// Handles matrix * matrix, matrix * vector and a number on either side. A number on the left has
// no metamethod of its own, so Lua falls back to the matrix on the right and position 1 holds the
// number.
int MatrixMul(lua_State* state) {
    const float* a = CheckMatrix(state, 1);
    if (!a) {
        const float* b = CheckMatrix(state, 2);
        if (!b) return 0;
        return MatrixScaled(state, b, CheckFloat(state, 1));
    }
    if (const float* b = CheckMatrix(state, 2)) {
        const Matrix4 left = MatrixAt(a), right = MatrixAt(b);
        Matrix4 product;
        // The output is the middle parameter, between the two factors; the same holds for
        // Matrix4MultiplyVector4 below.
        Matrix4Multiply(&left, &product, &right);
        PushMatrixOf(state, product);
        return 1;
    }
    if (const float* v = CheckVector(state, 2)) {
        const Matrix4 left = MatrixAt(a);
        const Vector4 right(v[0], v[1], v[2], v[3]);
        Vector4 product;
        Matrix4MultiplyVector4(&left, &product, &right);
        PushVectorOf(state, product.getX(), product.getY(), product.getZ(), product.getW());
        return 1;
    }
    // Has to come last: CheckFloat raises an error for anything that is not a number, so the
    // matrix and vector cases must be ruled out first.
    return MatrixScaled(state, a, CheckFloat(state, 2));
}

int MatrixEq(lua_State* state) {
    const float* a = CheckMatrix(state, 1);
    const float* b = CheckMatrix(state, 2);
    if (!a || !b) return 0;
    bool equal = true;
    for (int i = 0; i < 16; ++i) equal = equal && a[i] == b[i];
    lua_pushboolean(state, equal);
    return 1;
}

const luaL_Reg kMatrixMethods[] = {{"inverted", MatrixInverted}, {"transposed", MatrixTransposed}};
const luaL_Reg kMatrixConstructors[] = {
    {"Rotation", MatrixRotation}, {"Scale", MatrixScale}, {"Translation", MatrixTranslation}, {"Lookat", MatrixLookat}};

// Serves both matrix values and the global Matrix table, which share one metatable. CheckMatrix
// gives null for the table, so Matrix.Rotation finds a constructor and m:inverted() a method,
// while Matrix.inverted and m.Rotation are nil.
int MatrixIndexHandler(lua_State* state) {
    const char* key = lua_tolstring(state, 2, nullptr);
    if (!key) return 0;
    const float* m = CheckMatrix(state, 1);
    lua_CFunction function;
    if (m) {
        if (key[0] && !key[1]) {
            const int column = ColumnOf(key);
            if (column < 0) return 0;
            // Columns are four floats apart, so m[3] starts at element 12, the translation. The
            // script gets a copy: m[3].x = 5 leaves the matrix alone, and the whole column has to
            // be assigned back to change it.
            const float* c = m + 4 * column;
            PushVectorOf(state, c[0], c[1], c[2], c[3]);
            return 1;
        }
        function = FindFunction(kMatrixMethods, std::size(kMatrixMethods), key);
    } else {
        function = FindFunction(kMatrixConstructors, std::size(kMatrixConstructors), key);
    }
    if (!function) return 0;
    lua_pushcfunction(state, function);
    return 1;
}

// Assigning a new key to the global Matrix table also comes here and raises the error, as the
// table is not a matrix value.
int MatrixNewIndexHandler(lua_State* state) {
    const char* key = lua_tolstring(state, 2, nullptr);
    if (!key) return 0;
    float* m = CheckMatrix(state, 1);
    if (!m) {
        ZODIV_VECTORMATH_LOCATION("Zodiv::PScripting::MatrixNewIndexHandler");
        RaiseScriptError(state, "Trying to set member '%s' on non Matrix user data object", key);
    }
    const float* v = CheckVector(state, 3);
    const int column = (key[0] && !key[1]) ? ColumnOf(key) : -1;
    // A value that is not a Vector, or a key other than "0" to "3", is ignored silently. The w is
    // copied as well, so m[3] = Vector(1, 2, 3, 0) puts 0 in element 15 too.
    if (column >= 0 && v) std::memcpy(m + 4 * column, v, 4 * sizeof(float));
    return 0;
}

// ---- The reflection's conversion entries ----

void PushVectorFloats(lua_State* state, const float* xyzw) {
    // Makes room for one value first, since a conversion cannot know how full the caller's stack
    // already is.
    lua_checkstack(state, 1);
    std::memcpy(NewVector(state), xyzw, 4 * sizeof(float));
}

void PopVectorFloats(lua_State* state, float* xyzw) { std::memcpy(xyzw, PopVectorArgument(state), 4 * sizeof(float)); }

void PushMatrixFloats(lua_State* state, const float* elements) {
    lua_checkstack(state, 1);
    std::memcpy(NewMatrix(state), elements, 16 * sizeof(float));
}

void PopMatrixFloats(lua_State* state, float* elements) {
    std::memcpy(elements, PopMatrixArgument(state), 16 * sizeof(float));
}

// A pointer argument lives for the call: the value moves to the bottom of the
// stack, out of the arguments' way, and stays there until the call returns.
float* TakeStorage(lua_State* state, float* storage, float* scratch, size_t floats) {
    if (storage) {
        // The other arguments move up one place but keep their distance from the top: a, b, v
        // becomes v, a, b, and -1 is now b. Arguments must therefore be taken from the last to the
        // first and addressed from the top.
        lua_insert(state, 1);
        return storage;
    }
    // Tested before the value is popped. Nil becomes a null pointer, while a value of another
    // wrong type gets the zeroed scratch buffer, and what a method writes there does not reach the
    // script.
    const bool nil = lua_isnoneornil(state, -1);
    lua_settop(state, -2);
    if (nil) return nullptr;
    std::memset(scratch, 0, floats * sizeof(float));  // a method may write through it
    return scratch;
}

float* TakeVectorStorage(lua_State* state) {
    // Static because the returned pointer is used after this function has returned.
    static float s_scratch[4];
    return TakeStorage(state, CheckVector(state, -1), s_scratch, 4);
}

float* TakeMatrixStorage(lua_State* state) {
    static float s_scratch[16];
    return TakeStorage(state, CheckMatrix(state, -1), s_scratch, 16);
}

}  // namespace

// Gives null instead of raising an error when the value is of another type, which lets the
// operators try one operand type after another. The pointer leads into memory owned by Lua and
// holds only while the value is still referenced.
float* CheckVector(lua_State* state, int index) { return static_cast<float*>(luaL_testudata(state, index, kVector)); }
float* CheckMatrix(lua_State* state, int index) { return static_cast<float*>(luaL_testudata(state, index, kMatrix)); }

// Pops one value whatever its type, so the arguments below stay in step. Once popped, the value
// may no longer be referenced from the stack, so the floats should be copied before Lua next
// allocates, as PopVectorFloats does.
const float* PopVectorArgument(lua_State* state) {
    const float* v = CheckVector(state, -1);
    lua_settop(state, -2);
    return v ? v : kZeroVector;
}

const float* PopMatrixArgument(lua_State* state) {
    const float* m = CheckMatrix(state, -1);
    lua_settop(state, -2);
    return m ? m : kZeroMatrix;
}

// Leaves the new value on top of the stack with its floats unset, so the caller must write all
// four. InitializeVectorBindings has to have run on this state: without the registered metatable,
// CheckVector would not recognise the value.
float* NewVector(lua_State* state) {
    float* v = static_cast<float*>(lua_newuserdata(state, 4 * sizeof(float)));
    luaL_setmetatable(state, kVector);
    return v;
}

float* NewMatrix(lua_State* state) {
    float* m = static_cast<float*>(lua_newuserdata(state, 16 * sizeof(float)));
    luaL_setmetatable(state, kMatrix);
    return m;
}

void PushVector2(lua_State* state, const Vectormath::Scalar::Aos::Vector2& v) {
    PushVectorOf(state, v.getX(), v.getY(), 0.0f, 0.0f);
}
void PushVector3(lua_State* state, const Vector3& v) { PushVectorOf(state, v.getX(), v.getY(), v.getZ(), 0.0f); }
// A point gets w 1 and a Vector3 gets w 0, so a matrix's translation moves points but not
// directions.
void PushPoint3(lua_State* state, const Point3& p) { PushVectorOf(state, p.getX(), p.getY(), p.getZ(), 1.0f); }
void PushVector4(lua_State* state, const Vector4& v) { PushVectorOf(state, v.getX(), v.getY(), v.getZ(), v.getW()); }
void PushQuat(lua_State* state, const Vectormath::Scalar::Aos::Quat& q) {
    PushVectorOf(state, q.getX(), q.getY(), q.getZ(), q.getW());
}

void PushMatrix3(lua_State* state, const Vectormath::Scalar::Aos::Matrix3& m) {
    float* r = NewMatrix(state);
    for (int column = 0; column < 3; ++column) {
        // The source columns are four floats apart as well; the fourth float of each is not read
        // and becomes 0 in the result. The last column is then filled in as (0, 0, 0, 1).
        for (int row = 0; row < 3; ++row) r[4 * column + row] = m.m_elements[4 * column + row];
        r[4 * column + 3] = 0.0f;
    }
    r[12] = r[13] = r[14] = 0.0f;
    r[15] = 1.0f;
}

void PushMatrix(lua_State* state, const Matrix4& m) { PushMatrixOf(state, m); }

void PushPMatrix4x3(lua_State* state, const PMatrix4x3& m) { PushMatrixOf(state, m.toMatrix4()); }

void InitializeVectorBindings(lua_State* state) {
    // luaL_newmetatable pushes the table whether or not it already existed, but returns true only
    // for a new one. A second call on the same state thus keeps the existing entries, and the pop
    // below is right in both cases.
    if (luaL_newmetatable(state, kVector)) {
        const luaL_Reg entries[] = {
            {"__index", VectorIndexHandler}, {"__newindex", VectorNewIndexHandler},
            {"__add", VectorAdd},            {"__sub", VectorSub},
            {"__mul", VectorMul},            {"__div", VectorDiv},
            {"__unm", VectorUnm},            {"__eq", VectorEq},
            {nullptr, nullptr},
        };
        luaL_setfuncs(state, entries, 0);
    }
    lua_settop(state, -2);
    if (luaL_newmetatable(state, kMatrix)) {
        const luaL_Reg entries[] = {
            {"__index", MatrixIndexHandler}, {"__newindex", MatrixNewIndexHandler}, {"__call", MatrixConstructor},
            {"__mul", MatrixMul},            {"__eq", MatrixEq},                    {nullptr, nullptr},
        };
        luaL_setfuncs(state, entries, 0);
        // The global Matrix is an empty table with the matrix metatable, so Matrix(...) reaches
        // __call and Matrix.Rotation reaches __index, which Lua consults only for keys the table
        // does not hold.
        lua_newtable(state);
        luaL_setmetatable(state, kMatrix);
        lua_setglobal(state, kMatrix);
    }
    lua_settop(state, -2);
    // Vector is a plain function, not a callable table, so its arguments start at position 1,
    // where MatrixConstructor's start at 2.
    lua_pushcfunction(state, VectorConstructor);
    lua_setglobal(state, kVector);
}

// The pop entries copy the floats out, while the take entries hand over a pointer into the
// script's own value, so a method writing through a pointer parameter changes what the script
// holds.
void InstallVectorConversions(PScriptConversions& conversions) {
    conversions.m_pushVector = PushVectorFloats;
    conversions.m_popVector = PopVectorFloats;
    conversions.m_pushMatrix = PushMatrixFloats;
    conversions.m_popMatrix = PopMatrixFloats;
    conversions.m_takeVectorStorage = TakeVectorStorage;
    conversions.m_takeMatrixStorage = TakeMatrixStorage;
}

}  // namespace PScripting
}  // namespace Zodiv
