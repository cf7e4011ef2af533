// The preprocess ring: blocks carved one after another, wrapped round the
// end, reclaimed in place once released, and the waits of a full ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "ZodivPreprocessRingBuffer.h"

namespace {

using namespace Zodiv;

TEST(PreprocessRing, BlocksWrapAndComeBackOnceReleased) {
    alignas(16) static uint8_t memory[256];
    PPreprocessRingBuffer* ring = PPreprocessRingBuffer::GetInstance();
    EXPECT_EQ(ring->setMemory(memory + 8, 128), PE_INVALID);  // misaligned
    ASSERT_EQ(ring->setMemory(memory, sizeof(memory)), PE_NOERR);

    EXPECT_EQ(ring->tryAllocateBlock(240), nullptr);  // with its header, not smaller than the ring
    PPreprocessRingBufferBlock* a = ring->tryAllocateBlock(100);  // 112 + 16
    PPreprocessRingBufferBlock* b = ring->tryAllocateBlock(60);   // 64 + 16
    ASSERT_TRUE(a && b);
    EXPECT_EQ(static_cast<void*>(a), memory);
    EXPECT_EQ(static_cast<uint8_t*>(b->data()), memory + 144);
    EXPECT_EQ(a->m_busy, 1u);
    EXPECT_EQ(ring->tryAllocateBlock(60), nullptr);  // would reach the end with the oldest at the start

    a->release();
    PPreprocessRingBufferBlock* c = ring->tryAllocateBlock(60);  // wraps to the start
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<void*>(c), memory);
    EXPECT_EQ(ring->tryAllocateBlock(60), nullptr);  // would catch up with b
    b->release();
    c->release();
    EXPECT_NE(ring->allocateBlock(100), nullptr);

    ring->clearMemory();
    EXPECT_EQ(ring->allocateBlock(16), nullptr);
}

TEST(PreprocessRing, DetachingWaitsForEveryBlockToBeReleased) {
    alignas(16) static uint8_t memory[256];
    PPreprocessRingBuffer* ring = PPreprocessRingBuffer::GetInstance();
    ASSERT_EQ(ring->setMemory(memory, sizeof(memory)), PE_NOERR);
    PPreprocessRingBufferBlock* done = ring->tryAllocateBlock(32);
    PPreprocessRingBufferBlock* busy = ring->tryAllocateBlock(32);
    ASSERT_TRUE(done && busy);
    done->release();
    std::atomic<bool> released{false};
    std::thread owner([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        released = true;
        busy->release();
    });
    ring->detachMemory();
    EXPECT_TRUE(released);  // not before the last block came back
    EXPECT_FALSE(ring->hasMemory());
    owner.join();
    ring->detachMemory();  // without memory: at once
}

TEST(PreprocessRing, ABlockEndingAtTheEndSendsTheNextOneToTheBegin) {
    alignas(16) static uint8_t memory[256];
    PPreprocessRingBuffer* ring = PPreprocessRingBuffer::GetInstance();
    ASSERT_EQ(ring->setMemory(memory, sizeof(memory)), PE_NOERR);
    PPreprocessRingBufferBlock* a = ring->tryAllocateBlock(96);  // 112 with its header
    ASSERT_NE(a, nullptr);
    // Ending at the end with the oldest block at the begin would let the
    // tail catch up with it.
    EXPECT_EQ(ring->tryAllocateBlock(128), nullptr);
    a->release();
    PPreprocessRingBufferBlock* b = ring->tryAllocateBlock(128);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<void*>(b), memory + 112);
    EXPECT_EQ(static_cast<void*>(b->m_next), memory);  // no filler
    EXPECT_EQ(b->m_size, 128u);
    PPreprocessRingBufferBlock* c = ring->tryAllocateBlock(16);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<void*>(c), memory);
    b->release();
    c->release();
    ring->clearMemory();
}

TEST(PreprocessRing, AFullRingWaitsForTheOldestBlockAndSaysSoEachTime) {
    alignas(16) static uint8_t memory[256];
    PPreprocessRingBuffer* ring = PPreprocessRingBuffer::GetInstance();
    ASSERT_EQ(ring->setMemory(memory, sizeof(memory)), PE_NOERR);
    PPreprocessRingBufferBlock* oldest = ring->tryAllocateBlock(200);
    ASSERT_NE(oldest, nullptr);
    char name[32];
    std::snprintf(name, sizeof(name), "%p", static_cast<void*>(oldest));
    const std::string message = std::string("Trying to make space in PPreprocessRingBuffer, waiting on "
                                            "PPreprocessRingBufferBlock ") + name + " to be not busy\n";

    testsupport::CapturedOutput out;
    std::atomic<PPreprocessRingBufferBlock*> got{nullptr};
    std::thread allocator([&] { got = ring->allocateBlock(100); });
    std::string printed;
    // Released only once the allocator has tried three times.
    for (int polls = 0; polls < 10000 && printed.size() < 3 * message.size(); ++polls) {
        printed += out.take();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got.load(), nullptr);
    oldest->release();
    allocator.join();
    printed += out.take();
    ASSERT_NE(got.load(), nullptr);
    EXPECT_EQ(static_cast<void*>(got.load()), memory);
    ASSERT_GE(printed.size(), 3 * message.size());
    EXPECT_EQ(printed.size() % message.size(), 0u);
    for (size_t at = 0; at < printed.size(); at += message.size())
        EXPECT_EQ(printed.compare(at, message.size(), message), 0) << printed;
    got.load()->release();
    ring->clearMemory();
}

}  // namespace
