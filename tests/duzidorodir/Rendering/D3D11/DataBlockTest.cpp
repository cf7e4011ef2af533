// Vertex and index data blocks on the device: sizes and buffer descriptions,
// the ring of slots written and read while another slot is still in use, the
// staging path, copies and waits on pending draws.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "GeometryDeviceFixture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "TestSupport.h"

namespace geometrytest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PGeometry;
using namespace platform::d3d11;

// The buffer must not be null, since it is dereferenced at once. The description is zeroed first,
// so no field is left uninitialised.
D3D11_BUFFER_DESC DescOf(ID3D11Buffer* buffer) {
    D3D11_BUFFER_DESC desc = {};
    buffer->GetDesc(&desc);
    return desc;
}

// Writes bytes through the write cycle; true when it went through.
bool Write(PDataBlockD3D11& block, const std::vector<uint8_t>& bytes) {
    // A refused beginWrite returns before the copy, so an invalid mapping is never written to. The
    // caller must pass no more bytes than the block's m_dataSize, because the copy takes its
    // length from the vector.
    PDataBlockMapping mapping;
    if (block.beginWrite(&mapping) != PE_NOERR) return false;
    EXPECT_EQ(mapping.m_size, block.m_dataSize);
    std::memcpy(mapping.m_pointer, bytes.data(), bytes.size());
    return block.endWrite(&mapping) == PE_NOERR;
}

// Goes through the full read cycle and checks that the access state moves to reading and back to
// idle. A mapping without a pointer gives an empty vector, which then fails the caller's
// comparison instead of crashing here.
std::vector<uint8_t> Read(PDataBlockD3D11& block) {
    PDataBlockMapping mapping;
    EXPECT_EQ(block.beginRead(&mapping), PE_NOERR);
    EXPECT_EQ(block.m_accessState, PDATA_ACCESS_READING);
    std::vector<uint8_t> bytes;
    // The bytes are copied out before endRead, since the mapped pointer must not be used once the
    // mapping has ended.
    if (mapping.m_pointer) bytes.assign(static_cast<uint8_t*>(mapping.m_pointer),
                                        static_cast<uint8_t*>(mapping.m_pointer) + mapping.m_size);
    EXPECT_EQ(block.endRead(&mapping), PE_NOERR);
    EXPECT_EQ(block.m_accessState, PDATA_ACCESS_IDLE);
    return bytes;
}

std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    // The sum wraps at 256: with seed 200, byte 8 is 200 + 56 = 256, stored as 0. Two patterns
    // with different seeds differ at each position, so a mix-up between slots cannot go unnoticed.
    for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// Lowers a use count from another thread a little later, as the render thread does.
std::thread ReleaseLater(int32_t& useCount, std::atomic<bool>& released) {
    // Both arguments are captured by reference, so the caller has to join the thread before they
    // go out of scope.
    return std::thread([&useCount, &released] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Set before the count drops. A waiter that returns because the count reached zero must
        // therefore find the flag already true; in the other order the tests could fail by chance.
        released = true;
        PRendering::AddUseCount(useCount, -1);
    });
}

class DataBlocks : public GeometryDevice {};

TEST_F(DataBlocks, ANewBlockIsUnboundAndAZeroSizedBindWarns) {
    testsupport::CapturedOutput output;
    PDataBlock block;
    EXPECT_EQ(block.m_buffers.getCount(), 1u);
    EXPECT_FALSE(block.isBound());
    EXPECT_EQ(block.m_memoryType, 3);
    EXPECT_EQ(block.m_accessState, 0);
    // Binding nothing counts as success, so the warning and the missing bound state are the signs
    // that no buffer was made.
    EXPECT_EQ(block.bind(), PE_NOERR);
    EXPECT_FALSE(block.isBound());
    EXPECT_NE(output.take().find("Binding 0-sized data block has no effect. No D3D11 buffers were created."),
              std::string::npos);
    EXPECT_EQ(block.unbind(), PE_NOERR);
    EXPECT_NE(output.take().find("Trying to unbind a data block which is not currently bound."), std::string::npos);

    PIndexDataBlock indices;
    EXPECT_EQ(indices.m_type, 52);
    indices.m_elementCount = 6;
    indices.updateDataSize();
    // Six elements still give size 0, because the default type has no index width. The bind below
    // therefore takes the zero-size path.
    EXPECT_EQ(indices.m_dataSize, 0u);
    EXPECT_EQ(indices.bind(), PE_NOERR);
    EXPECT_NE(output.take().find("Binding 0-sized index data block"), std::string::npos);
    EXPECT_EQ(indices.unbind(), PE_NOERR);
    EXPECT_NE(output.take().find("Trying to unbind an index data block which is not currently bound."),
              std::string::npos);
}

TEST_F(DataBlocks, BindMakesDynamicBuffersOneElementWiderAndSizeChangesUnbind) {
    PDataBlock block;
    ASSERT_EQ(block.initialize(16, 4, 1), PE_NOERR);
    // initialize records stride and count but leaves the size alone. It takes updateDataSize to
    // compute 16 * 4 = 64, and bind works from that size.
    EXPECT_EQ(block.m_dataSize, 0u);
    block.updateDataSize();
    EXPECT_EQ(block.m_dataSize, 64u);
    ASSERT_EQ(block.setBufferCount(2), PE_NOERR);
    ASSERT_EQ(block.bind(), PE_NOERR);
    ASSERT_TRUE(block.isBound());
    for (const PDataBlockBufferD3D11& slot : block.m_buffers) {
        ASSERT_NE(slot.m_buffer, nullptr);
        const D3D11_BUFFER_DESC desc = DescOf(slot.m_buffer);
        // The 64 data bytes plus one extra element of 16.
        EXPECT_EQ(desc.ByteWidth, 80u);
        EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
        EXPECT_EQ(desc.BindFlags, D3D11_BIND_VERTEX_BUFFER);
        EXPECT_EQ(desc.CPUAccessFlags, D3D11_CPU_ACCESS_WRITE);
        EXPECT_EQ(slot.m_shaderResourceView, nullptr);
    }
    block.updateDataSize();  // same product: stays bound
    EXPECT_TRUE(block.isBound());
    // The product becomes 16 * 5 = 80, which no longer matches the buffers, so updateDataSize
    // releases them and the block has to be bound again.
    block.m_elementCount = 5;
    block.updateDataSize();
    EXPECT_FALSE(block.isBound());
    EXPECT_EQ(block.m_dataSize, 80u);
    EXPECT_EQ(block.m_buffers[0].m_buffer, nullptr);

    // A refused buffer leaves the block unbound.
    platform::d3d11::testing::FailNextCall("CreateBuffer");
    // The injected failure applies to one call, which is why the same bind succeeds two lines
    // further down without any reset.
    EXPECT_EQ(block.bind(), PE_UNKNOWN_ERROR);
    EXPECT_FALSE(block.isBound());
    ASSERT_EQ(block.bind(), PE_NOERR);
    // 80 bytes plus one element of 16. Slot 1 is examined to show that the slots after the first
    // were made again as well.
    EXPECT_EQ(DescOf(block.m_buffers[1].m_buffer).ByteWidth, 96u);

    // Any count change, even to the same count, leaves the block unbound; 0 means 1.
    ASSERT_EQ(block.setBufferCount(2), PE_NOERR);
    EXPECT_FALSE(block.isBound());
    ASSERT_EQ(block.setBufferCount(0), PE_NOERR);
    EXPECT_EQ(block.m_buffers.getCount(), 1u);
}

TEST_F(DataBlocks, TheRingWritesTheNextSlotWhileTheCurrentOneIsInUse) {
    PDataBlock block;
    ASSERT_EQ(block.initialize(8, 4, 0), PE_NOERR);
    block.updateDataSize();
    ASSERT_EQ(block.setBufferCount(3), PE_NOERR);
    ASSERT_EQ(block.bind(), PE_NOERR);
    // Each pattern is 32 bytes, exactly the block's 8 * 4, so a write fills the whole slot.
    const std::vector<uint8_t> first = Pattern(32, 1), second = Pattern(32, 100), third = Pattern(32, 200);
    ASSERT_TRUE(Write(block, first));
    // The current slot was 0 before the write: beginWrite moves on first and then maps, so the
    // data lands in slot 1 and that slot becomes current.
    EXPECT_EQ(block.m_currentBuffer, 1u);
    EXPECT_EQ(block.m_accessState, 0);

    // A recorded draw reads slot 1: the next write goes to slot 2 at once.
    PRendering::AddUseCount(block.m_buffers[1].m_useCount, 1);
    ASSERT_TRUE(Write(block, second));
    EXPECT_EQ(block.m_currentBuffer, 2u);
    EXPECT_EQ(Read(block), second);
    // Writing slot 2 must leave the recorded draw's count on slot 1 untouched, since the last part
    // of this test depends on it.
    EXPECT_EQ(PRendering::GetUseCount(block.m_buffers[1].m_useCount), 1);

    // Slot 1 still holds what the draw recorded (read without waiting for it).
    PDataBlockMapping slotOne;
    ASSERT_EQ(block.mapForRead(1, &slotOne), PE_NOERR);
    EXPECT_EQ(std::memcmp(slotOne.m_pointer, first.data(), first.size()), 0);
    EXPECT_EQ(block.unmapForRead(1, &slotOne), PE_NOERR);

    // From slot 2 the ring comes back to slot 0.
    block.m_currentBuffer = 2;
    ASSERT_TRUE(Write(block, third));
    EXPECT_EQ(block.m_currentBuffer, 0u);
    EXPECT_EQ(Read(block), third);

    // Writing slot 1 waits until the render thread has played that draw.
    std::atomic<bool> released{false};
    // Slot 0 is current now, so slot 1 is next in the ring, and its count is still 1 from the draw
    // recorded above. beginWrite has to block until this thread lowers it.
    std::thread renderThread = ReleaseLater(block.m_buffers[1].m_useCount, released);
    PDataBlockMapping mapping;
    ASSERT_EQ(block.beginWrite(&mapping), PE_NOERR);
    // True proves that beginWrite did not return early, since the thread sets the flag after its
    // delay.
    EXPECT_TRUE(released);
    EXPECT_EQ(block.m_accessState, PDATA_ACCESS_WRITING);
    EXPECT_EQ(block.endWrite(&mapping), PE_NOERR);
    EXPECT_EQ(block.m_currentBuffer, 1u);
    renderThread.join();
}

TEST_F(DataBlocks, BuffersWithoutCpuAccessAreMappedThroughAStagingBuffer) {
    PDataBlock block;
    ASSERT_EQ(block.initialize(4, 8, 0), PE_NOERR);
    block.updateDataSize();
    // The block's 4 * 8 = 32 bytes occupy bytes 8 to 39 of the 48-byte buffer made below, leaving
    // a margin on both sides.
    block.m_offsetInVertexBuffer = 8;
    // Default usage without CPU access cannot be mapped directly for this kind of buffer, which
    // forces map to go through a staging buffer.
    D3D11_BUFFER_DESC desc = {48, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ASSERT_EQ(m_device->CreateBuffer(&desc, nullptr, &block.m_buffers[0].m_buffer), S_OK);
    // The buffer was created by hand instead of through bind, so the bound flag has to be set by
    // hand too.
    block.m_flags |= PDATA_BLOCK_BOUND;

    PDataBlockMapping mapping;
    ASSERT_EQ(block.map(0, &mapping), PE_NOERR);
    ID3D11Buffer* staging = block.m_buffers[0].m_stagingBuffer;
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(DescOf(staging).Usage, D3D11_USAGE_STAGING);
    EXPECT_EQ(mapping.m_size, 32u);
    std::memset(mapping.m_pointer, 0x5A, 32);
    ASSERT_EQ(block.unmap(0, &mapping), PE_NOERR);
    // Bytes 0 to 7 and 40 to 47 must stay zero, which shows that unmap honours the offset and
    // writes nothing outside the block's own range.
    std::vector<uint8_t> expected(48, 0);
    std::memset(expected.data() + 8, 0x5A, 32);
    EXPECT_EQ(readBuffer(block.m_buffers[0].m_buffer), expected);

    // The second map reuses the staging buffer, which still holds the first bytes.
    ASSERT_EQ(block.map(0, &mapping), PE_NOERR);
    EXPECT_EQ(block.m_buffers[0].m_stagingBuffer, staging);
    EXPECT_EQ(static_cast<uint8_t*>(mapping.m_pointer)[0], 0x5A);
    EXPECT_EQ(block.unmap(0, &mapping), PE_NOERR);
    // The read cycle has to take the staging route as well and return the block's 32 bytes without
    // the margins.
    EXPECT_EQ(Read(block), std::vector<uint8_t>(32, 0x5A));

    // Slots without buffers: nothing to map or unmap.
    ASSERT_EQ(block.setBufferCount(2), PE_NOERR);
    // Changing the count has dropped the buffers. Slot 1 exists but is empty, which is a null
    // pointer error, while slot 2 lies beyond the count and is out of range. Unmapping an empty
    // slot succeeds and does nothing.
    EXPECT_EQ(block.map(1, &mapping), PE_NULL_POINTER);
    EXPECT_EQ(block.map(2, &mapping), PE_OUT_OF_RANGE);
    EXPECT_EQ(block.unmap(1, &mapping), PE_NOERR);
    EXPECT_EQ(block.unmapForRead(1, &mapping), PE_NOERR);
}

TEST_F(DataBlocks, IndexBlocksAreExactlyTheirIndicesWide) {
    const struct {
        uint8_t type;
        uint32_t bytes;
    } rows[] = {{PINDEX_TYPE_16, 12}, {PINDEX_TYPE_32, 24}};
    // Six indices of 2 bytes make 12 and of 4 bytes make 24. Unlike vertex blocks, the buffer gets
    // no spare element.
    for (const auto& row : rows) {
        PIndexDataBlock indices;
        indices.m_type = row.type;
        indices.m_elementCount = 6;
        indices.updateDataSize();
        EXPECT_EQ(indices.m_dataSize, row.bytes);
        PDataBlockMapping mapping;
        // The size is known at this point but no buffer exists before bind, so there is nothing to
        // map.
        EXPECT_EQ(indices.map(0, &mapping), PE_NULL_POINTER);
        ASSERT_EQ(indices.bind(), PE_NOERR);
        const D3D11_BUFFER_DESC desc = DescOf(indices.m_buffers[0].m_buffer);
        EXPECT_EQ(desc.ByteWidth, row.bytes);
        EXPECT_EQ(desc.BindFlags, D3D11_BIND_INDEX_BUFFER);
        EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
        std::vector<uint8_t> bytes = Pattern(row.bytes, row.type);
        ASSERT_EQ(indices.beginWrite(&mapping), PE_NOERR);
        EXPECT_EQ(mapping.m_size, row.bytes);
        std::memcpy(mapping.m_pointer, bytes.data(), bytes.size());
        ASSERT_EQ(indices.endWrite(&mapping), PE_NOERR);
        // The block has a single slot, so the ring comes back to slot 0 and the written bytes are
        // found there.
        EXPECT_EQ(readBuffer(indices.m_buffers[0].m_buffer), bytes);
    }
}

TEST_F(DataBlocks, ACopySharesTheBuffersAndEachReleasesItsOwnReference) {
    // Taken before any block exists, so the comparison at the end catches a reference that either
    // block failed to release, as well as one released twice.
    const size_t live = platform::d3d11::testing::LiveObjectCount();
    auto block = std::make_unique<PDataBlock>();
    ASSERT_EQ(block->initialize(4, 4, 2), PE_NOERR);
    block->m_streams[1].m_renderDataType = &g_renderDataTypeColor;
    block->updateDataSize();
    ASSERT_EQ(block->bind(), PE_NOERR);
    ASSERT_TRUE(Write(*block, Pattern(16, 3)));
    auto copy = std::make_unique<PDataBlock>(*block);
    EXPECT_TRUE(copy->isBound());
    // The stream array is duplicated while the device buffer is shared: each block owns its
    // streams, but both point at the same buffer and hold a reference to it.
    EXPECT_NE(copy->m_streams.m_els, block->m_streams.m_els);
    EXPECT_EQ(copy->m_streams[1].m_renderDataType, &g_renderDataTypeColor);
    EXPECT_EQ(copy->m_buffers[0].m_buffer, block->m_buffers[0].m_buffer);
    // The original goes first on purpose. The copy must still be able to read the bytes, which
    // works only if it holds its own reference.
    block.reset();
    EXPECT_EQ(Read(*copy), Pattern(16, 3));
    copy.reset();
    EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), live);
}

// The draws recorded against the original count down the original's slots:
// a copy made while they are pending has none of its own, so nothing waits
// on it for ever.
TEST_F(DataBlocks, ACopyHasNoPendingDrawsOfItsOwn) {
    PDataBlock block;
    ASSERT_EQ(block.initialize(4, 4, 0), PE_NOERR);
    block.updateDataSize();
    ASSERT_EQ(block.setBufferCount(2), PE_NOERR);
    ASSERT_EQ(block.bind(), PE_NOERR);
    PIndexDataBlock indices;
    indices.m_type = PINDEX_TYPE_16;
    indices.m_elementCount = 6;
    indices.updateDataSize();
    ASSERT_EQ(indices.bind(), PE_NOERR);
    // Different counts, 2 on the vertex slots and 3 on the index slot, so that the checks below
    // can tell them apart.
    for (auto& slot : block.m_buffers) PRendering::AddUseCount(slot.m_useCount, 2);
    PRendering::AddUseCount(indices.m_buffers[0].m_useCount, 3);
    {
        // The copies are destroyed at the end of this scope while the originals still have draws
        // pending. That has to finish without waiting.
        const PDataBlock copy(block);
        const PIndexDataBlock indexCopy(indices);
        ASSERT_EQ(copy.m_buffers.getCount(), 2u);
        for (const auto& slot : copy.m_buffers) EXPECT_EQ(slot.m_useCount, 0);
        EXPECT_EQ(indexCopy.m_buffers[0].m_useCount, 0);
    }
    for (const auto& slot : block.m_buffers) EXPECT_EQ(slot.m_useCount, 2);
    EXPECT_EQ(indices.m_buffers[0].m_useCount, 3);
    // The counts must be back at zero before the blocks go out of scope, because destruction waits
    // for pending draws and no other thread would lower them here.
    for (auto& slot : block.m_buffers) PRendering::AddUseCount(slot.m_useCount, -2);
    PRendering::AddUseCount(indices.m_buffers[0].m_useCount, -3);
}

TEST_F(DataBlocks, DestructionWaitsForThePendingDraws) {
    auto block = std::make_unique<PDataBlock>();
    ASSERT_EQ(block->initialize(4, 4, 0), PE_NOERR);
    block->updateDataSize();
    ASSERT_EQ(block->bind(), PE_NOERR);
    PRendering::AddUseCount(block->m_buffers[0].m_useCount, 1);
    std::atomic<bool> released{false};
    std::thread renderThread = ReleaseLater(block->m_buffers[0].m_useCount, released);
    // Blocks in the destructor until the other thread has lowered the count. The flag checked next
    // would still be false if the buffers had been released without waiting.
    block.reset();
    EXPECT_TRUE(released);
    renderThread.join();
}

}  // namespace
}  // namespace geometrytest
