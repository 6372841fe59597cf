#pragma once

#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// One record packed into a single allocation: a count, a type code per value, an 8-byte
// slot per value (numbers in place, text as offset and length into the tail of the
// buffer) and the text itself. Values of other kinds (arrays, blobs) are kept on the heap,
// one per slot, owned by the buffer.
class TRecordBuffer
{
public:
    TRecordBuffer() = default;
    explicit TRecordBuffer(const std::vector<Variant>& values);
    TRecordBuffer(const TRecordBuffer& other);
    TRecordBuffer& operator=(const TRecordBuffer& other);
    TRecordBuffer(TRecordBuffer&&) noexcept = default;
    TRecordBuffer& operator=(TRecordBuffer&&) noexcept = default;
    ~TRecordBuffer();

    int Count() const;
    bool IsEmpty() const { return !m_data; }
    Variant Value(int index) const;  // null beyond the count
    bool IsEmptyOrNull(int index) const;
    // The text of a string value without a copy, valid while the buffer lives; false when
    // the value is not a string.
    bool Text(int index, std::u16string_view& out) const;
    std::vector<Variant> Unpack() const;

private:
    enum Kind : uint8_t { kEmpty, kNull, kInt, kReal, kCurrency, kBool, kText, kHeap };
    Kind KindAt(int index) const;
    uint16_t TypeAt(int index) const;
    const uint64_t* Cells() const;
    void Release();

    std::unique_ptr<uint8_t[]> m_data;
};
