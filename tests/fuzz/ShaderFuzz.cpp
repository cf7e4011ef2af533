// Fuzz target of the shader stand-in: the bytes are a program's code as a
// cluster holds it, offered to every create call a program or its input
// layout makes. Each call refuses code of another stage; what it accepts is
// translated, compiled by the driver and released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "d3d11/D3D11Device.h"

namespace {

using namespace platform::d3d11;

// One device for the run, released at its end.
struct Device {
    Device() {
        if (D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                              nullptr, nullptr) != S_OK) {
            std::abort();
        }
    }
    ~Device() { device->Release(); }
    ID3D11Device* device = nullptr;
};

// The call's object, released when it made one.
template <class Object>
void Release(HRESULT result, Object* const& object) {
    if (result == S_OK && object) object->Release();
}

// Every vertex input the project's programs read.
constexpr D3D11_INPUT_ELEMENT_DESC kElements[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 2, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"TEXCOORD", 3, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BINORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BLENDWEIGHT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BLENDINDICES", 0, DXGI_FORMAT_R8G8B8A8_UINT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Device s_device;
    ID3D11Device* device = s_device.device;
    ID3D11VertexShader* vertex = nullptr;
    HRESULT result = device->CreateVertexShader(data, size, nullptr, &vertex);
    Release(result, vertex);
    ID3D11PixelShader* pixel = nullptr;
    result = device->CreatePixelShader(data, size, nullptr, &pixel);
    Release(result, pixel);
    ID3D11GeometryShader* geometry = nullptr;
    result = device->CreateGeometryShader(data, size, nullptr, &geometry);
    Release(result, geometry);
    ID3D11ComputeShader* compute = nullptr;
    result = device->CreateComputeShader(data, size, nullptr, &compute);
    Release(result, compute);
    ID3D11InputLayout* layout = nullptr;
    result = device->CreateInputLayout(kElements, sizeof(kElements) / sizeof(kElements[0]), data, size, &layout);
    Release(result, layout);
    return 0;
}
