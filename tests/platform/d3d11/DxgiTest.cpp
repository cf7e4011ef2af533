#include <gtest/gtest.h>

#include "d3d11/D3D11Dxgi.h"

namespace {

using namespace platform::d3d11;
namespace testing = platform::d3d11::testing;

class Dxgi : public ::testing::Test {
protected:
    void TearDown() override {
        testing::ResetAdapters();
        EXPECT_EQ(testing::LiveObjectCount(), 0u);
    }
};

TEST_F(Dxgi, AdaptersAndOutputsEndWithNotFound) {
    testing::SetAdapters({testing::Adapter{{testing::Output{}, testing::Output{}}}, testing::Adapter{}});
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    IDXGIOutput* output = nullptr;
    EXPECT_EQ(adapter->EnumOutputs(1, &output), S_OK);
    output->Release();
    EXPECT_EQ(adapter->EnumOutputs(2, &output), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(output, nullptr);
    adapter->Release();
    EXPECT_EQ(factory->EnumAdapters(1, &adapter), S_OK);
    adapter->Release();
    EXPECT_EQ(factory->EnumAdapters(2, &adapter), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    factory->Release();
}

TEST_F(Dxgi, ModeListsFilterByFormatAndReportShortLists) {
    testing::SetAdapters({testing::Adapter{
        {testing::Output{{testing::Mode(800, 600), testing::Mode(1024, 768),
                          testing::Mode(640, 480, DXGI_FORMAT_B8G8R8A8_UNORM), testing::Mode(1920, 1080)}}}}});
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    factory->EnumAdapters(0, &adapter);
    IDXGIOutput* output = nullptr;
    adapter->EnumOutputs(0, &output);

    UINT count = 0;
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr), S_OK);
    EXPECT_EQ(count, 3u);
    DXGI_MODE_DESC modes[3] = {};
    count = 2;
    EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes), DXGI_ERROR_MORE_DATA);
    count = 3;
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes), S_OK);
    EXPECT_EQ(modes[2].Width, 1920u);
    EXPECT_EQ(modes[2].RefreshRate.Numerator, 60u);
    EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, nullptr, nullptr), E_INVALIDARG);

    output->Release();
    adapter->Release();
    factory->Release();
}

TEST_F(Dxgi, FactoryCreationChecksItsInterfaceAndCanBeMadeToFail) {
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDXGIFactory(GUID{}, &factory), E_NOINTERFACE);
    EXPECT_EQ(factory, nullptr);
    testing::FailNextCreateFactory();
    EXPECT_EQ(CreateDXGIFactory(IID_IDXGIFactory, &factory), E_OUTOFMEMORY);
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, &factory), S_OK);
    static_cast<IDXGIFactory*>(factory)->Release();
}

}  // namespace
