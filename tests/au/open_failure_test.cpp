// Open under failing allocations: every allocation of the open call is made to fail in turn.
// The module's operator new resolves to the one below, so the product carries no test hook.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>

#include <gtest/gtest.h>

#include "au_plugin.h"
#include "component_call.h"

namespace {
// Allocations left before one fails; negative: never.
std::atomic<long> allocationsUntilFailure{-1};
} // namespace

void* operator new(std::size_t size) {
    if (allocationsUntilFailure.load() >= 0 && allocationsUntilFailure.fetch_sub(1) == 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace tovrane::hosting;

TEST(AuOpen, FailingAllocationStoresNothingAndReleasesTheMutex) {
    AuPlugin loaded(TOVRANE_MONO_PATH); // keeps the module loaded; gives its entry
    ComponentEntry entry = loaded.entry();
    int failures = 0;
    for (long n = 0;; ++n) {
        ComponentInstanceRecord record{};
        record.description = loaded.description();
        const Handle marker = reinterpret_cast<Handle>(&record);
        record.storage = marker;
        allocationsUntilFailure = n;
        const OSStatus result = openComponent(entry, &record);
        allocationsUntilFailure = -1;
        if (result == noErr) {
            ASSERT_NE(record.storage, marker);
            EXPECT_EQ(componentVersion(entry, &record), 0x00010000);
            EXPECT_EQ(closeComponent(entry, &record), noErr);
            break;
        }
        ++failures;
        EXPECT_EQ(result, memFullErr) << "allocation " << n;
        EXPECT_EQ(record.storage, marker) << "allocation " << n;
        // The open mutex is free: another thread opens (and closes) an instance.
        auto other = std::async(std::launch::async, [entry, &loaded] {
            ComponentInstanceRecord r{};
            r.description = loaded.description();
            const OSStatus opened = openComponent(entry, &r);
            if (opened == noErr) {
                closeComponent(entry, &r);
            }
            return opened;
        });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(other.get(), noErr);
        ASSERT_LT(n, 1000);
    }
    EXPECT_GE(failures, 2); // the instance itself and at least one allocation inside it
}

} // namespace
