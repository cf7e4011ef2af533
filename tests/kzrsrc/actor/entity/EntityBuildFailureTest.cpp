// An entity whose component throws while it is built: the components built
// before it are freed, the exception leaves the entity's constructor, and no
// block stays allocated, whichever allocation of the build failed.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "../ActorsFromText.h"
#include "ActorTypes.h"
#include "AllocationCountingNew.h"
#include "TAcrEntity.h"
#include "TActor.h"

#if defined(__SANITIZE_ADDRESS__)
#define ENTITY_BUILD_COUNTS_BYTES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENTITY_BUILD_COUNTS_BYTES 1
#endif
#endif

#if defined(ENTITY_BUILD_COUNTS_BYTES)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

const char* const kBuildActionData =
    "chunk Param\nrecord Param\nrow 0 40 170 1 1\nchunk Action\nrecord idle\nrow push 0|0 1000|1000\n";

size_t AllocatedBytes() {
#if defined(ENTITY_BUILD_COUNTS_BYTES)
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

TEST(EntityBuildFailure, AComponentThatThrowsLeavesNothingOfItsEntity) {
    ActorsFromText made("build_asset", "build_actor");
    for (int32_t code : {ENTITY_PLAYER, ENTITY_ENEMY, ENTITY_SUB, ENTITY_CAST, ENTITY_MODEL, ENTITY_PARTS}) {
        SCOPED_TRACE(code);
        TActor* actor = made.Make(code, kBuildActionData);
        CActorEntryParam param;
        param.m_asset = actor->GetAsset();
        param.m_typeCode = code;
        param.m_createdActor = actor;
        // A whole entity owns its components once they are assembled under it.
        auto buildWhole = [&param] {
            TAcrEntity* entity = TAcrEntity::CreateEntity(param);
            ASSERT_NE(entity, nullptr);
            entity->AssembleComponents(param);
            delete entity;
        };
        // Once whole first: whatever the kind makes once and keeps is made.
        buildWhole();
        const size_t before = AllocatedBytes();
        int32_t failures = 0;
        bool leaked = false;
        for (int64_t n = 1; n < 1000 && !leaked; ++n) {
            TAcrEntity* entity = nullptr;
            bool threw = false;
            testsupport::FailThrowingAllocation(n);
            try {
                entity = TAcrEntity::CreateEntity(param);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            testsupport::FailThrowingAllocation(0);
            if (!threw) {
                entity->AssembleComponents(param);
                delete entity;
                break;
            }
            ++failures;
            // Reported once: a failure's own record takes memory too.
            leaked = AllocatedBytes() != before;
            EXPECT_FALSE(leaked) << "allocation " << n << " failed and " << (AllocatedBytes() - before)
                                 << " bytes stayed";
        }
        if (code == ENTITY_PLAYER || code == ENTITY_ENEMY || code == ENTITY_SUB || code == ENTITY_CAST) {
            EXPECT_GT(failures, 0) << "the action component allocates";
        }
        if (!leaked) {
            EXPECT_EQ(AllocatedBytes(), before);
        }
    }
}

}  // namespace
