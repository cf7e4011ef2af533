// The asynchronous process buffer's ring, process headers and batches, and
// the script callback record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Scripting/ZodivScriptingAsyncProcess.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ScriptingTestSupport.h"
#include "TestSupport.h"

namespace scriptingtest {
namespace {

using namespace Zodiv;
using PScripting::PAsyncProcessBuffer;
using PScripting::PAsyncProcessBufferBlock;
using PScripting::PAsyncProcessHeader;

// Checks how ring blocks are placed, stamped and reclaimed, how process headers run their
// callback, and how batches stop on failure and unlink from their buffer. The ring tests use 256
// bytes aligned to 16, so block offsets can be worked out by hand. Whether a stamped block is busy
// depends on a sequence counter kept outside the buffer, so the fixture sets it to 0 before and
// after each test. The callback record needs no ring and is tested without the fixture.
class SchedulerAsyncProcessTest : public ::testing::Test {
protected:
    void SetUp() override { SetAsyncProcessSequenceCounter(0); }
    void TearDown() override { SetAsyncProcessSequenceCounter(0); }

    alignas(16) uint8_t storage[256];
    testsupport::CapturedOutput output;
};

TEST_F(SchedulerAsyncProcessTest, ARingWithoutStorageOrRoomGivesNull) {
    PAsyncProcessBuffer buffer;
    EXPECT_EQ(buffer.allocate(16), nullptr);
    EXPECT_EQ(buffer.allocateBlock(0), nullptr);
    buffer.setStorage(storage, sizeof(storage));
    EXPECT_EQ(buffer.allocate(240), nullptr);  // 256 with its header: not below the capacity
    // 224 + 16 = 240 stays below 256.
    EXPECT_NE(buffer.allocate(224), nullptr);
}

TEST_F(SchedulerAsyncProcessTest, BlocksFollowEachOtherAndWrapOnceReclaimed) {
    PAsyncProcessBuffer buffer;
    buffer.setStorage(storage, sizeof(storage));
    PAsyncProcessBufferBlock* first = buffer.allocate(20);  // 32 + 16
    PAsyncProcessBufferBlock* second = buffer.allocate(1);  // 16 + 16
    ASSERT_EQ(reinterpret_cast<uint8_t*>(first), storage);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(second), storage + 48);
    EXPECT_EQ(first->m_next, second);
    // m_size keeps the 20 bytes asked for, not the 32 they round up to. A plain allocate leaves
    // the sequence at 0, so the block counts as free and can be passed later.
    EXPECT_EQ(first->m_size, 20u);
    EXPECT_EQ(first->m_sequence, 0u);

    // Free blocks are passed when room runs out; the short tail becomes a filler.
    ASSERT_NE(buffer.allocate(112), nullptr);  // up to 208
    // 48 + 16 = 64 bytes do not fit in the 48 left after 208, so the block starts again at 0 and
    // overwrites first and part of second.
    PAsyncProcessBufferBlock* wrapped = buffer.allocate(48);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(wrapped), storage);
    const PAsyncProcessBufferBlock* filler = reinterpret_cast<PAsyncProcessBufferBlock*>(storage + 208);
    // The filler's size is the whole tail, 256 - 208 = 48, and its link leads back to the start.
    EXPECT_EQ(filler->m_size, 48u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(filler->m_next), storage);
}

TEST_F(SchedulerAsyncProcessTest, StampedBlocksStayBusyUntilTheCounterPassesThem) {
    PAsyncProcessBuffer buffer;
    buffer.setStorage(storage, sizeof(storage));
    void* payload = buffer.allocateBlock(8);  // 48 + 16: 64 bytes
    ASSERT_EQ(static_cast<uint8_t*>(payload), storage + 16 + PAsyncProcessBuffer::HEADER_AREA);
    const PAsyncProcessBufferBlock* block = reinterpret_cast<PAsyncProcessBufferBlock*>(storage);
    // The counter is 0 and the stamp 1, so the block is still ahead of it.
    EXPECT_EQ(block->m_sequence, 1u);
    EXPECT_TRUE(PAsyncProcessBuffer::IsBusy(block));
    // With these two, 3 * 64 = 192 bytes are taken; a fourth block would reach the capacity of
    // 256.
    ASSERT_NE(buffer.allocateBlock(8), nullptr);
    ASSERT_NE(buffer.allocateBlock(8), nullptr);
    // The ring is full of busy blocks: no room and nothing to pass.
    EXPECT_EQ(buffer.allocateBlock(8), nullptr);

    SetAsyncProcessSequenceCounter(2);
    EXPECT_FALSE(PAsyncProcessBuffer::IsBusy(block));
    // The write position is still 192. Once free blocks at the front are passed, the last 64 bytes
    // can be used without wrapping.
    EXPECT_EQ(static_cast<uint8_t*>(buffer.allocateBlock(8)), storage + 192 + 16 + PAsyncProcessBuffer::HEADER_AREA);
    EXPECT_EQ(output.take(), "");
}

// Fails when it sees STATE_QUEUED, which works because process() leaves the state alone until the
// callback has returned. The result is static, so its address stays valid after the call.
PResult Produce(PAsyncProcessHeader* header) {
    static int32_t s_value = 9;
    header->m_resultObject = reinterpret_cast<PBase*>(&s_value);
    header->m_resultClassDescriptor = GetTypeDescriptor<PBase>();
    return header->m_state == PAsyncProcessHeader::STATE_QUEUED ? PE_INVALID : PE_NOERR;
}

TEST_F(SchedulerAsyncProcessTest, HeadersProcessOnceAndBatchesStopAtTheFirstFailure) {
    PAsyncProcessHeader first, failing, never;
    first.m_process = failing.m_process = never.m_process = Produce;
    failing.m_state = PAsyncProcessHeader::STATE_QUEUED;
    PScripting::PAsyncProcessBatch batch;
    batch.m_headers = &first;
    first.m_next = &failing;
    failing.m_next = &never;
    EXPECT_EQ(batch.process(), PE_INVALID);
    EXPECT_EQ(first.m_state, PAsyncProcessHeader::STATE_PROCESSED);
    // A failed header also counts as processed.
    EXPECT_EQ(failing.m_state, PAsyncProcessHeader::STATE_PROCESSED);
    EXPECT_EQ(never.m_state, PAsyncProcessHeader::STATE_NEW);
    EXPECT_EQ(first.process(), PE_NOERR);  // already processed: not again

    // Asking for the result processes a header that is still new.
    const PTypedObject result = never.getAsyncResult();
    EXPECT_EQ(never.m_state, PAsyncProcessHeader::STATE_PROCESSED);
    EXPECT_EQ(result.m_object, first.m_resultObject);
}

TEST_F(SchedulerAsyncProcessTest, BatchesLeaveTheirBufferAndTheBufferLetsGoOfThem) {
    auto* buffer = new PAsyncProcessBuffer();
    PScripting::PAsyncProcessBatch kept;
    {
        PScripting::PAsyncProcessBatch gone;
        // Links both batches by hand at the head, so the list reads gone, then kept.
        for (PScripting::PAsyncProcessBatch* batch : {&kept, &gone}) {
            batch->m_owner = buffer;
            batch->m_nextBatch = buffer->m_batches;
            buffer->m_batches = batch;
        }
    }
    EXPECT_EQ(buffer->m_batches, &kept);
    EXPECT_EQ(kept.m_nextBatch, nullptr);
    // The buffer must clear m_owner here, or kept would later leave a buffer that no longer
    // exists.
    delete buffer;
    EXPECT_EQ(kept.m_owner, nullptr);
}

TEST(ScriptCallbackHandlerTest, TheHandlerScriptIsTheHandlerWhenItIsAScript) {
    StartReflection();
    PScripting::PScriptCallbackHandler handler;
    EXPECT_EQ(handler.m_entryPoint.text(), nullptr);
    EXPECT_EQ(handler.m_handler.m_object, nullptr);
    EXPECT_EQ(handler.m_handler.m_classDescriptor, GetTypeDescriptor<PBase>());
    EXPECT_EQ(handler.getHandlerScript(), nullptr);

    PScripting::PScript script;
    // Object and class descriptor change together: the descriptor decides whether the object is
    // taken as a script.
    handler.m_handler.m_object = static_cast<PBase*>(&script);
    handler.m_handler.m_classDescriptor = GetTypeDescriptor<PScripting::PScript>();
    EXPECT_EQ(handler.getHandlerScript(), &script);
    EXPECT_EQ(handler.getHandlerContext(), nullptr);
    PTestInner other;
    handler.m_handler.m_object = &other;
    handler.m_handler.m_classDescriptor = GetTypeDescriptor<PTestInner>();
    EXPECT_EQ(handler.getHandlerScript(), nullptr);
}

}  // namespace
}  // namespace scriptingtest
