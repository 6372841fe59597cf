#pragma once

#include "platform/data/RecordBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

// The records of a dataset by slot, packed side by side in large blocks (no allocation of
// their own). A slot keeps its number for good; replacing or erasing a record leaves its old
// bytes unused until the store compacts (when unused bytes outgrow the used ones). A view
// of a record stays valid until the store is next changed.
class TRecordStore
{
public:
    TRecordStore() = default;
    TRecordStore(const TRecordStore&) = delete;
    TRecordStore& operator=(const TRecordStore&) = delete;
    ~TRecordStore();

    size_t size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }
    TRecordView operator[](size_t slot) const { return TRecordView(m_slots[slot]); }
    bool Live(size_t slot) const { return m_slots[slot] != nullptr; }

    // Adds a record in a new slot and answers the slot.
    size_t Append(const std::vector<Variant>& values);
    void Set(size_t slot, const std::vector<Variant>& values);
    void Erase(size_t slot);        // the slot stays, without a record
    void Clear();                   // no slots, memory given back

    size_t LiveBytes() const { return m_liveBytes; }
    size_t HeldBytes() const;       // blocks and slot table

private:
    uint8_t* Allocate(size_t size);
    uint8_t* Encode(const TRecordEncoder& encoder);
    void Drop(uint8_t* record);
    void ReleaseHeapValues(uint8_t* record);  // the arrays and blobs a record holds
    void CompactIfWorthIt();

    struct Block
    {
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
    };

    std::vector<uint8_t*> m_slots;  // null: erased
    std::vector<Block> m_blocks;
    uint8_t* m_free = nullptr;      // the unused end of the last block
    size_t m_freeSize = 0;
    size_t m_nextBlock = 0;         // size of the next block, growing to a ceiling
    size_t m_liveBytes = 0;         // bytes of the records in slots
    size_t m_allocatedBytes = 0;    // bytes handed out since the last compaction
    size_t m_heapRecords = 0;       // records holding values on the heap
};
