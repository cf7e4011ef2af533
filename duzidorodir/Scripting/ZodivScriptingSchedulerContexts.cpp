// The scheduler's context pool. Each pooled Lua state lives wholly inside an
// arena, bookkeeping included, so that copying the snapshot taken when the
// state was fresh back over the arena makes it fresh again.
#include <lua.hpp>

#include <cstring>
#include <new>

#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivMemory.h"

namespace Zodiv::PScripting {

namespace {

// A first-fit heap inside the arena: 16-byte block headers, blocks in address order.
struct PArenaBlock {
    uint64_t m_size;  // header included
    uint64_t m_used;
};
constexpr uint64_t kArenaGranule = 16;
static_assert(sizeof(PArenaBlock) == kArenaGranule, "arena block headers are 16 bytes");

struct PArenaHeader {
    uint64_t m_capacity;  // bytes of blocks after this header
    uint64_t m_reserved;
};

PArenaBlock* FirstBlock(PArenaHeader* arena) { return reinterpret_cast<PArenaBlock*>(arena + 1); }
uint8_t* ArenaEnd(PArenaHeader* arena) { return reinterpret_cast<uint8_t*>(arena + 1) + arena->m_capacity; }
PArenaBlock* NextBlock(PArenaBlock* block) {
    return reinterpret_cast<PArenaBlock*>(reinterpret_cast<uint8_t*>(block) + block->m_size);
}

void ArenaInitialise(void* storage, uint64_t size) {
    PArenaHeader* arena = static_cast<PArenaHeader*>(storage);
    arena->m_capacity = (size - sizeof(PArenaHeader)) & ~(kArenaGranule - 1);
    arena->m_reserved = 0;
    *FirstBlock(arena) = {arena->m_capacity, 0};
}

void* ArenaTake(PArenaHeader* arena, size_t size) {
    const uint64_t need = ((size + kArenaGranule - 1) & ~(kArenaGranule - 1)) + sizeof(PArenaBlock);
    uint8_t* const end = ArenaEnd(arena);
    for (PArenaBlock* block = FirstBlock(arena); reinterpret_cast<uint8_t*>(block) < end; block = NextBlock(block)) {
        if (block->m_used) continue;
        // Merge the free blocks that follow.
        for (PArenaBlock* next = NextBlock(block); reinterpret_cast<uint8_t*>(next) < end && !next->m_used;
             next = NextBlock(block))
            block->m_size += next->m_size;
        if (block->m_size < need) continue;
        if (block->m_size - need >= 2 * kArenaGranule) {
            PArenaBlock* rest = reinterpret_cast<PArenaBlock*>(reinterpret_cast<uint8_t*>(block) + need);
            *rest = {block->m_size - need, 0};
            block->m_size = need;
        }
        block->m_used = 1;
        return block + 1;
    }
    return nullptr;
}

void ArenaGive(void* pointer) { (static_cast<PArenaBlock*>(pointer) - 1)->m_used = 0; }

// The Lua allocation function of pooled states; the user value is the arena.
void* ArenaAllocator(void* userData, void* block, size_t oldSize, size_t newSize) {
    PArenaHeader* arena = static_cast<PArenaHeader*>(userData);
    if (newSize == 0) {
        if (block) ArenaGive(block);
        return nullptr;
    }
    // Shrinking stays in place: Lua expects it never to fail.
    if (block && newSize <= (static_cast<PArenaBlock*>(block) - 1)->m_size - sizeof(PArenaBlock)) return block;
    void* moved = ArenaTake(arena, newSize);
    if (!moved) return nullptr;
    if (block) {
        std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
        ArenaGive(block);
    }
    return moved;
}

}  // namespace

PResult PScheduler::addPooledContext(uint32_t arenaSize) {
    if (arenaSize < 4 * sizeof(PArenaHeader)) return PE_INVALID;
    void* storage = AllocateMemory(sizeof(PPooledContext));
    if (!storage) return PE_OUT_OF_MEMORY;
    PPooledContext* entry = new (storage) PPooledContext();
    PResult result = PE_OUT_OF_MEMORY;
    if (entry->m_arena.resize(arenaSize) == PE_NOERR) {
        ArenaInitialise(entry->m_arena.getData(), arenaSize);
        entry->m_state = CreateScriptContext(nullptr, ArenaAllocator, entry->m_arena.getData());
        if (!entry->m_state)
            result = PE_UNKNOWN_ERROR;
        else if (entry->m_snapshot.resize(arenaSize) == PE_NOERR) {
            std::memcpy(entry->m_snapshot.getData(), entry->m_arena.getData(), arenaSize);
            result = m_contexts.append(entry);
        }
    }
    if (result != PE_NOERR) {
        entry->~PPooledContext();
        FreeMemory(entry);
    }
    return result;
}

lua_State* PScheduler::borrowContext() {
    if (m_contextsInUse >= m_contexts.getCount()) return nullptr;
    PPooledContext* entry = m_contexts[m_contextsInUse++];
    std::memcpy(entry->m_arena.getData(), entry->m_snapshot.getData(), entry->m_snapshot.getCount());
    return entry->m_state;
}

void PScheduler::returnContext(lua_State* state) {
    if (m_contextsInUse != 0 && m_contexts[m_contextsInUse - 1]->m_state == state) --m_contextsInUse;
}

void PScheduler::releaseContexts() {
    // The states live in their arenas: freeing an arena ends its state.
    for (PPooledContext* entry : m_contexts) {
        entry->~PPooledContext();
        FreeMemory(entry);
    }
    m_contexts.resize(0);
    m_contextsInUse = 0;
}

}  // namespace Zodiv::PScripting
