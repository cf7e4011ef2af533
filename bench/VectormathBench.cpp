// The matrix helpers that run per object per frame: world-matrix products,
// inverses and pose interpolation.
#include <benchmark/benchmark.h>

#include "ZodivMatrix.h"

namespace {

using namespace Vectormath::Aos;

// A rotation and a translation, so the bottom row is (0, 0, 0, 1), as the affine helpers expect.
Matrix4 SomeAffine() { return Matrix4(Matrix3::rotationZYX(Vector3(0.3f, 1.1f, -0.7f)), Vector3(1, 2, 3)); }

void BM_Matrix4Multiply(benchmark::State& state) {
    Matrix4 a = SomeAffine(), b = SomeAffine(), out;
    for (auto _ : state) {
        // The result goes in the middle argument, between the two factors, while the inverses
        // below take it first.
        Matrix4Multiply(&a, &out, &b);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Matrix4Multiply);

void BM_AffineMultiply(benchmark::State& state) {
    Matrix4 a = SomeAffine(), b = SomeAffine(), out;
    for (auto _ : state) {
        AffineMultiply(&a, &out, &b);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_AffineMultiply);

void BM_AffineInverse(benchmark::State& state) {
    Matrix4 m = SomeAffine(), out;
    for (auto _ : state) {
        AffineInverse(&out, &m);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_AffineInverse);

void BM_InvertMatrix(benchmark::State& state) {
    Matrix4 m = SomeAffine(), out;
    // Replaces the affine bottom row, so this input needs the general inverse and could not go
    // through AffineInverse.
    m.setRow(3, Vector4(0.1f, 0.2f, 0.3f, 1.0f));
    for (auto _ : state) {
        InvertMatrix(&out, &m);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_InvertMatrix);

void BM_SlerpToMatrix(benchmark::State& state) {
    Quat q0 = Quat::rotationX(0.4f), q1 = Quat::rotationY(1.2f), q;
    float t = 0.0f;
    for (auto _ : state) {
        Slerp(&q, t, &q0, &q1, 0.999f);
        Matrix3 m(q);
        benchmark::DoNotOptimize(m);
        // Walks the blend from 0 to 1 in about a thousand steps and starts over, so the time
        // averages over the whole range and not one fixed blend.
        t = t < 1.0f ? t + 0.001f : 0.0f;
    }
}
BENCHMARK(BM_SlerpToMatrix);

}  // namespace
