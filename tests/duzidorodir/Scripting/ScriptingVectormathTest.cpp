// "Vector" and "Matrix" against the engine's own vector maths.
#include <gtest/gtest.h>

#include <cmath>

#include "Scripting/ZodivScriptingVectormath.h"
#include "ScriptingTestSupport.h"

namespace scriptingtest {
namespace {

using namespace Zodiv;
using Vectormath::Scalar::Aos::Matrix4;
using Vectormath::Scalar::Aos::Point3;
using Vectormath::Scalar::Aos::Vector3;
using Vectormath::Scalar::Aos::Vector4;

// There is no SetUp: constructing the context starts reflection. GoogleTest builds a new fixture
// for each test, so globals set in one test do not show up in another.
class ScriptingVectormathTest : public ::testing::Test {
protected:
    std::string eval(const char* chunk) { return context.eval(chunk); }

    // Runs a chunk returning one Matrix (Vector) and copies its floats out.
    void matrixOf(const char* chunk, float* out, int count) {
        // Clears the stack so that the chunk's value lands at index 1. A failed ASSERT leaves this
        // helper but not the calling test, which then goes on with the old contents of out.
        lua_settop(context.state(), 0);
        ASSERT_EQ(context.run(chunk), "");
        // A count of 16 selects the matrix check, any other the vector check, so callers pass 16
        // or 4 and a buffer at least that long.
        const float* values = count == 16 ? PScripting::CheckMatrix(context.state(), 1)
                                          : PScripting::CheckVector(context.state(), 1);
        ASSERT_NE(values, nullptr) << chunk;
        // The floats lie inside a userdata owned by Lua; they are copied while the stack still
        // keeps it alive.
        for (int i = 0; i < count; ++i) out[i] = values[i];
        lua_settop(context.state(), 0);
    }

    ScriptContext context;
};

// The constructor repeats the last number given, so Vector(1, 2) is 1, 2, 2, 2, and without
// arguments all components are 0. Components go by letter or by index 0 to 3, also as a string.
// Reading an unknown field gives nil and writing one is ignored.
TEST_F(ScriptingVectormathTest, VectorConstructionFieldsAndOperators) {
    // Results are joined as text: 2 - Vector(1, 2, 3, 4) is 1, 0, -1, -2 and reads "10-1-2". The 9
    // in w shows that the functions ending in 3 leave w out: dot3 is 4 + 10 + 18 = 32. Negating 0
    // must give -0, seen as 1 / v.x = -inf. The 0.6 has a long tail because components are floats
    // printed as doubles.
    struct Case {
        const char* chunk;
        const char* result;
    } const cases[] = {
        {"return Vector(1, 2, 3).w", "3"},
        {"return Vector().w", "0"},
        {"return Vector(7).y", "7"},
        {"local v = Vector(1, 2); return v.z .. v.w", "22"},
        {"local v = Vector(5, 6, 7, 8); return v[0] == v.x and v['3'] == v.w", "true"},
        {"return Vector(1, 2).q", "nil"},
        {"return Vector(1, 2).xy", "nil"},
        {"local v = Vector(1); v.q = 1; v[2] = 9; return v.z", "9"},
        {"local v = 2 - Vector(1, 2, 3, 4); return v.x .. v.y .. v.z .. v.w", "10-1-2"},
        {"local v = Vector(1, 2, 3, 4) * Vector(2); return v.w", "8"},
        {"local v = 8 / Vector(1, 2, 4, 8); return v.x .. v.w", "81"},
        {"local v = Vector(1, 0, 0, 0) / 0; return tostring(v.x) .. tostring(v.y)", "inf-nan"},
        {"local v = -Vector(0, 1, 2, 3); return 1 / v.x", "-inf"},
        {"return Vector(1, 2, 3, 4) == Vector(1, 2, 3, 4)", "true"},
        {"return Vector(1, 2, 3, 4) == Vector(1, 2, 3, 5)", "false"},
        {"return Vector(1) == Matrix()", "false"},
        {"return Vector(1, 2, 3, 9):dot3(Vector(4, 5, 6, 9))", "32"},
        {"return Vector(1, 2, 3, 4):dot4(Vector(1, 1, 1, 1))", "10"},
        {"local c = Vector(1, 0, 0, 5):cross(Vector(0, 1, 0, 5)); return c.z .. c.w", "10"},
        {"return Vector(3, 4, 0, 9):length3()", "5"},
        {"return Vector(1, 1, 1, 1):length4()", "2"},
        {"return Vector(1, 2, 3, 4):lengthSqr4()", "30"},
        {"local n = Vector(0, 3, 4, 7):normalized3(); return n.y .. n.w", "0.60000002384186" "0"},
        {"return select('#', Vector(1):dot3(5))", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.chunk), c.result) << c.chunk;
    // Unlike an unknown field, a known component given a non-number raises an error, and so does
    // arithmetic with a table.
    EXPECT_NE(eval("local v = Vector(1); v.x = 'a'").find("number expected"), std::string::npos);
    EXPECT_NE(eval("return Vector(1) + {}").find("number expected"), std::string::npos);
}

// One number fills all 16 elements, while two or three give the same matrix as no arguments.
// Sixteen numbers fill it four at a time: m[2].y is element 4 * 2 + 1 = 9 and m[3].w is element
// 15, hence "915".
TEST_F(ScriptingVectormathTest, MatrixConstructionFieldsAndErrors) {
    // Scale and Translation accept a single number for all three axes and keep the last element at
    // 1. Constructors such as Rotation belong to the Matrix table and inverted to the values, so
    // each is nil on the other side. Assigning a row anything but a Vector changes nothing.
    struct Case {
        const char* chunk;
        const char* result;
    } const cases[] = {
        {"local m = Matrix(2); return m[1].x .. m[3].w", "22"},
        {"return Matrix(1, 2) == Matrix()", "true"},
        {"return Matrix(1, 2, 3) == Matrix()", "true"},
        {"local m = Matrix(0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15); return m[2].y .. m[3].w", "915"},
        {"local m = Matrix.Scale(2); return m[0].x .. m[1].y .. m[2].z .. m[3].w", "2221"},
        {"local m = Matrix.Translation(4); return m[3].x .. m[3].z .. m[3].w", "441"},
        {"return Matrix().Rotation", "nil"},
        {"return Matrix.inverted", "nil"},
        {"return Matrix()['4']", "nil"},
        {"local m = Matrix(); m['1'] = 5; return m[1].y", "1"},
        {"local m = Matrix(); m['1'] = Vector(1, 2, 3, 4); return m[1].w", "4"},
        {"return Matrix.Lookat(Vector(1), Vector(2), 5) == Matrix()", "true"},
        {"return Matrix() == Vector(1)", "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.chunk), c.result) << c.chunk;
    EXPECT_NE(eval("return Matrix.Scale(1, 2)").find("number expected"), std::string::npos);
    // Calling the metamethods directly passes them a userdata of the other type, which ordinary
    // indexing never does. Each must recognise it and name the member in its error.
    EXPECT_NE(eval("local v = Vector(1); getmetatable(Matrix()).__newindex(v, '1', 2)")
                  .find("Trying to set member '1' on non Matrix user data object"),
              std::string::npos);
    EXPECT_NE(eval("getmetatable(Vector()).__index(Matrix(), 'x')")
                  .find("Trying to get member 'x' on non Vector user data object"),
              std::string::npos);
}

TEST_F(ScriptingVectormathTest, ArithmeticMatchesTheEngine) {
    // Scripts give angles in degrees and the engine takes radians; 0.017453292 is pi / 180.
    const Vector3 angles(10.0f * 0.017453292f, 20.0f * 0.017453292f, 30.0f * 0.017453292f);
    Matrix4 rotation;
    MatrixFromEuler(&rotation, &angles);
    float script[16];

    matrixOf("return Matrix.Rotation(10, 20, 30)", script, 16);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(script[i], rotation.m_elements[i]) << i;

    Matrix4 translation = Matrix4::identity();
    // Elements 12 to 14 hold the translation, the same place scripts reach as m[3].x to m[3].z.
    translation.m_elements[12] = 1.0f;
    translation.m_elements[13] = 2.0f;
    translation.m_elements[14] = 3.0f;
    Matrix4 product;
    // The output is the middle argument: this computes rotation * translation, the order written
    // in the chunk below. Swapping the operands would give another matrix.
    Matrix4Multiply(&rotation, &product, &translation);
    matrixOf("return Matrix.Rotation(10, 20, 30) * Matrix.Translation(1, 2, 3)", script, 16);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(script[i], product.m_elements[i]) << i;

    Matrix4 inverse;
    InvertMatrix(&inverse, &product);
    matrixOf("return (Matrix.Rotation(10, 20, 30) * Matrix.Translation(1, 2, 3)):inverted()", script, 16);
    // An absolute tolerance, because elements near zero may differ by many float steps after an
    // inversion although the error is tiny.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(script[i], inverse.m_elements[i], 1e-6f) << i;

    Matrix4 transposed;
    TransposeMatrix4(&transposed, &product);
    matrixOf("return (Matrix.Rotation(10, 20, 30) * Matrix.Translation(1, 2, 3)):transposed()", script, 16);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(script[i], transposed.m_elements[i]) << i;

    // With w = 1 the translation takes part in the product. The chunk multiplies from left to
    // right, so it also forms the matrix product first and then applies it to the vector.
    const Vector4 v(1.0f, -2.0f, 0.5f, 1.0f);
    Vector4 moved;
    Matrix4MultiplyVector4(&product, &moved, &v);
    matrixOf("return Matrix.Rotation(10, 20, 30) * Matrix.Translation(1, 2, 3) * Vector(1, -2, 0.5, 1)", script, 4);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(script[i], moved.m_elements[i]) << i;

    // A scalar scales all elements, the last one included: element 13 is 2 * 2 = 4 and element 15
    // is 2 * 1 = 2.
    matrixOf("return 2 * Matrix.Translation(1, 2, 3)", script, 16);
    EXPECT_EQ(script[13], 4.0f);
    EXPECT_EQ(script[15], 2.0f);

    // Rotation(0, 90, 0) maps the x axis to -z.
    matrixOf("return Matrix.Rotation(0, 90, 0) * Vector(1, 0, 0, 0)", script, 4);
    EXPECT_NEAR(script[0], 0.0f, 1e-6f);
    EXPECT_NEAR(script[2], -1.0f, 1e-6f);

    const Point3 eye(1.0f, 2.0f, 3.0f), target(0.0f, 0.0f, 0.0f);
    const Vector3 up(0.0f, 1.0f, 0.0f);
    Matrix4 look;
    lookAtMatrix(&look, &eye, &target, &up);
    // Element 12 equals the eye's x, so the matrix places the camera in the world; a view matrix
    // would hold the inverse.
    matrixOf("return Matrix.Lookat(Vector(1, 2, 3), Vector(0), Vector(0, 1, 0))", script, 16);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(script[i], look.m_elements[i]) << i;
    EXPECT_FLOAT_EQ(look.m_elements[12], 1.0f);
    EXPECT_FLOAT_EQ(look.m_elements[15], 1.0f);
}

// The first three pushes stay on the stack, so the checks read them at indices 1, 2 and 3. The
// later eval calls clear the stack, so the float pointers must not be used after them.
TEST_F(ScriptingVectormathTest, EngineValuesPushedAsScriptValues) {
    lua_State* state = context.state();
    lua_settop(state, 0);
    PScripting::PushPoint3(state, Point3(1.0f, 2.0f, 3.0f));
    // A point gets w = 1, so a matrix product moves it by the translation.
    EXPECT_EQ(PScripting::CheckVector(state, 1)[3], 1.0f);
    PScripting::PushMatrix3(state, Vectormath::Scalar::Aos::Matrix3(2.0f));
    const float* m = PScripting::CheckMatrix(state, 2);
    // Widening a 3x3 matrix filled with 2 keeps its values, as in element 4 * 2 + 2 = 10, and
    // completes the rest like an identity matrix: 0 in elements 3 and 12, 1 in element 15.
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[10], 2.0f);

    // A packed world matrix comes back as the matrix it was packed from.
    Matrix4 start;
    const Vector3 angles(0.3f, 0.2f, 0.1f);
    MatrixFromEuler(&start, &angles);
    start.m_elements[12] = 5.0f;
    PMatrix4x3 packed;
    Matrix4ToMatrix4x3(&packed, &start);
    PScripting::PushPMatrix4x3(state, packed);
    const float* back = PScripting::CheckMatrix(state, 3);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(back[i], start.m_elements[i]) << i;

    // The value types' script methods set a component and give the value back.
    Vectormath::Scalar::Aos::Vector2 v2(1.0f, 2.0f);
    // The object is pushed by address, so setY called from Lua changes the local v2 itself, as the
    // check after the eval shows. The local must therefore outlive its use by scripts. The missing
    // z and w read as 0, giving "1500".
    PScripting::PushObject(state, &v2, GetTypeDescriptor<Vectormath::Scalar::Aos::Vector2>());
    lua_setglobal(state, "v2");
    EXPECT_EQ(eval("local v = v2:setY(5); return v.x .. v.y .. v.z .. v.w"), "1500");
    EXPECT_EQ(v2.getY(), 5.0f);
    PScripting::PushObject(state, &packed, GetTypeDescriptor<PMatrix4x3>());
    lua_setglobal(state, "packed");
    EXPECT_EQ(eval("return packed:setTranslation(Vector(7, 8, 9))[3].y"), "8");
    // The packed form stores z of the translation in element 10, while the 16-float form has it in
    // element 14.
    EXPECT_EQ(packed.m_elements[10], 9.0f);
}

}  // namespace
}  // namespace scriptingtest
