// SPDX-License-Identifier: GPL-3.0-or-later
// A growing array of plain records for the fit's store of every record of every run. It grows
// by realloc rather than by allocating a larger array and copying: the C library moves a large
// block by remapping its pages (glibc's mremap), so the store never holds itself twice, and
// pages reserved but not yet written take no memory. Appending one run's store to another
// therefore costs the records once, and the whole of a year of runs fits where its records do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace VarnTrack {

template <class T>
class TRecordStore {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the store moves its records as bytes");

public:
    TRecordStore() = default;
    TRecordStore(const TRecordStore&) = delete;
    TRecordStore& operator=(const TRecordStore&) = delete;
    TRecordStore(TRecordStore&& other) noexcept { Swap(other); }
    TRecordStore& operator=(TRecordStore&& other) noexcept
    {
        TRecordStore gone(std::move(other));
        Swap(gone);
        return *this;
    }
    ~TRecordStore() { std::free(FData); }

    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    T* data() { return FData; }
    const T* data() const { return FData; }
    T* begin() { return FData; }
    T* end() { return FData + FSize; }
    const T* begin() const { return FData; }
    const T* end() const { return FData + FSize; }
    T& operator[](std::size_t i) { return FData[i]; }
    const T& operator[](std::size_t i) const { return FData[i]; }
    operator std::span<const T>() const { return {FData, FSize}; }

    // Appends the records; throws std::bad_alloc, the store unchanged, where there is no room.
    void Append(std::span<const T> records)
    {
        if (records.empty())
            return;
        Reserve(FSize + records.size());
        std::memcpy(static_cast<void*>(FData + FSize), records.data(), records.size_bytes());
        FSize += records.size();
    }
    void push_back(const T& record) { Append({&record, 1}); }

    // Room for `count` records in all.
    void Reserve(std::size_t count)
    {
        if (count <= FCapacity)
            return;
        // Half as much again: with remapping the growth copies nothing, and what is reserved
        // but not written is only address space.
        std::size_t capacity = std::max(count, FCapacity + FCapacity / 2);
        capacity = std::max<std::size_t>(capacity, kFirstCapacity);
        if (capacity > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void* grown = std::realloc(FData, capacity * sizeof(T));
        if (grown == nullptr)
            throw std::bad_alloc();
        FData = static_cast<T*>(grown);
        FCapacity = capacity;
    }

    // Gives the memory back.
    void Release() { *this = TRecordStore(); }

private:
    static constexpr std::size_t kFirstCapacity = 256;

    void Swap(TRecordStore& other) noexcept
    {
        std::swap(FData, other.FData);
        std::swap(FSize, other.FSize);
        std::swap(FCapacity, other.FCapacity);
    }

    T* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

}  // namespace VarnTrack
