// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/RecordStore.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

using namespace VarnTrack;

// Checks TRecordStore against a std::vector filled alongside it, through growth, appending,
// release and moves, and checks that a reservation that cannot be met throws and changes nothing.
struct TRecord {
    double Value;
    uint32_t Index;
};

TEST(RecordStoreTest, KeepsEveryRecordInOrderAcrossGrowthAndAppends)
{
    TRecordStore<TRecord> store, other;
    std::vector<TRecord> expected;
    for (uint32_t i = 0; i < 100'000; ++i) {
        const TRecord record{i * 0.5, i};
        (i % 3 == 0 ? other : store).push_back(record);
        if (i % 3 != 0)
            expected.push_back(record);
    }
    // Append puts the records of other behind those of store, so expected takes them last, and
    // before Release empties other: 66,666 records, then 33,334.
    for (const TRecord& record : other)
        expected.push_back(record);
    store.Append(other);
    other.Release();
    ASSERT_EQ(store.size(), expected.size());
    EXPECT_TRUE(other.empty());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(store[i].Value == expected[i].Value && store[i].Index == expected[i].Index)
            << i;

    TRecordStore<TRecord> moved(std::move(store));
    EXPECT_EQ(moved.size(), expected.size());
    EXPECT_TRUE(store.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
    store = std::move(moved);
    EXPECT_EQ(store.size(), expected.size());
    EXPECT_EQ(store[expected.size() - 1].Index, expected.back().Index);
}

TEST(RecordStoreTest, NoRoomLeavesTheStoreAsItWas)
{
    TRecordStore<TRecord> store;
    store.push_back({1.0, 1});
    // That many records need more bytes than std::size_t can count, so the request fails however
    // much memory the machine has.
    EXPECT_THROW(store.Reserve(std::size_t(-1) / 2), std::bad_alloc);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].Index, 1u);
}

}  // namespace
