/*
 * Stores many packed records in shared blocks, addressed by slot number. Append and Set encode
 * values into space cut from the current block; Set and Erase leave the old bytes behind as waste,
 * which is counted as the gap between m_allocatedBytes and m_liveBytes. When that waste grows too
 * large, the live records move into one new block. Slot numbers survive this, but record pointers
 * and views taken earlier do not.
 */
#include "platform/data/RecordStore.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFirstBlock = 512;
constexpr size_t kBlockCeiling = 64 * 1024;
constexpr size_t kOwnBlock = 8 * 1024;        // larger records get a block of their own
constexpr size_t kCompactAfter = 16 * 1024;   // unused bytes tolerated in any case

}  // namespace

TRecordStore::~TRecordStore()
{
    Clear();
}

size_t TRecordStore::HeldBytes() const
{
    size_t total = m_slots.capacity() * sizeof(uint8_t*) + m_blocks.capacity() * sizeof(Block);
    for (const Block& b : m_blocks)
        total += b.size;
    return total;
}

uint8_t* TRecordStore::Allocate(size_t size)
{
    m_allocatedBytes += size;
    // A large record gets its own block, and the current one stays open for small records.
    if (size > kOwnBlock) {
        Block b{std::make_unique_for_overwrite<uint8_t[]>(size), size};
        uint8_t* p = b.data.get();
        m_blocks.push_back(std::move(b));
        return p;
    }
    if (size > m_freeSize) {
        m_nextBlock = m_nextBlock ? std::min(2 * m_nextBlock, kBlockCeiling) : kFirstBlock;
        // Blocks grow from 512 bytes by doubling, but must hold the request: a first record of
        // 3000 bytes gets a block of 3000.
        const size_t blockSize = std::max(m_nextBlock, size);
        Block b{std::make_unique_for_overwrite<uint8_t[]>(blockSize), blockSize};
        m_free = b.data.get();
        m_freeSize = b.size;
        m_blocks.push_back(std::move(b));
    }
    uint8_t* p = m_free;
    m_free += size;
    m_freeSize -= size;
    return p;
}

uint8_t* TRecordStore::Encode(const TRecordEncoder& encoder)
{
    uint8_t* p = Allocate(encoder.Size());
    encoder.Write(p);
    m_liveBytes += encoder.Size();
    if (encoder.HasHeapValues())
        ++m_heapRecords;
    return p;
}

void TRecordStore::Drop(uint8_t* record)
{
    if (!record)
        return;
    // The bytes stay in their block; only the live count falls.
    m_liveBytes -= TRecordView(record).ByteSize();
    ReleaseHeapValues(record);
}

void TRecordStore::ReleaseHeapValues(uint8_t* record)
{
    if (m_heapRecords && TRecordView(record).HasHeapValues()) {
        TRecordView::ReleaseHeapValues(record);
        --m_heapRecords;
    }
}

size_t TRecordStore::Append(const std::vector<Variant>& values)
{
    // Growing the vector first means it cannot fail after the record's heap values exist, when no
    // slot would yet own them.
    m_slots.push_back(nullptr);
    m_slots.back() = Encode(TRecordEncoder(values));
    return m_slots.size() - 1;
}

void TRecordStore::Set(size_t slot, const std::vector<Variant>& values)
{
    uint8_t* old = m_slots[slot];
    const TRecordEncoder encoder(values);
    // A record of the same size without heap values is rewritten in place (writing it cannot
    // fail halfway).
    if (old && !encoder.HasHeapValues() && encoder.Size() == TRecordView(old).ByteSize()) {
        // The old record may still own heap values, even if the new one has none.
        ReleaseHeapValues(old);
        encoder.Write(old);
        return;
    }
    // Encoding comes before dropping, so a failure leaves the old record in place.
    uint8_t* fresh = Encode(encoder);
    Drop(m_slots[slot]);
    m_slots[slot] = fresh;
    CompactIfWorthIt();
}

void TRecordStore::Erase(size_t slot)
{
    Drop(m_slots[slot]);
    // The slot stays as null, so the numbers of later records do not shift.
    m_slots[slot] = nullptr;
    CompactIfWorthIt();
}

void TRecordStore::Clear()
{
    if (m_heapRecords)
        for (uint8_t* record : m_slots)
            if (record)
                TRecordView::ReleaseHeapValues(record);
    std::vector<uint8_t*>().swap(m_slots);
    std::vector<Block>().swap(m_blocks);
    m_free = nullptr;
    m_freeSize = 0;
    m_nextBlock = 0;
    m_liveBytes = 0;
    m_allocatedBytes = 0;
    m_heapRecords = 0;
}

// Moves the records into one block of their exact size once the unused bytes outweigh them.
void TRecordStore::CompactIfWorthIt()
{
    const size_t unused = m_allocatedBytes - m_liveBytes;
    // With 20000 live bytes, 30000 unused ones trigger the move; with 40000 live they do not.
    if (unused <= kCompactAfter || unused <= m_liveBytes)
        return;
    std::vector<Block> blocks;
    if (m_liveBytes) {
        Block b{std::make_unique_for_overwrite<uint8_t[]>(m_liveBytes), m_liveBytes};
        uint8_t* at = b.data.get();
        for (uint8_t*& record : m_slots) {
            if (!record)
                continue;
            const size_t size = TRecordView(record).ByteSize();
            std::memcpy(at, record, size);  // heap values move along with their pointers
            record = at;
            at += size;
        }
        blocks.push_back(std::move(b));
    }
    // The old blocks go only now, after their records were copied out.
    m_blocks = std::move(blocks);
    // The new block is exactly full, so the next small record opens another.
    m_free = nullptr;
    m_freeSize = 0;
    m_allocatedBytes = m_liveBytes;
}
