#pragma once

#include "platform/Variant.h"

#include <QLatin1StringView>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

// The characters of a stored text without a copy, valid while its buffer lives: one byte a
// character when every character fits in Latin-1, else UTF-16.
struct TTextRef
{
    const void* data = nullptr;
    qsizetype size = 0;
    bool latin1 = false;

    QLatin1StringView Latin1() const { return QLatin1StringView(static_cast<const char*>(data), size); }
    QStringView Utf16() const { return QStringView(static_cast<const char16_t*>(data), size); }
    QString ToString() const { return latin1 ? QString(Latin1()) : Utf16().toString(); }
    // Orders by code unit against key; with prefixOnly a text longer than the key compares
    // only its first key.size() characters.
    int Compare(QStringView key, bool prefixOnly = false) const;
    bool Matches(QStringView key, Qt::CaseSensitivity cs, bool prefixOnly) const;
    void AppendTo(std::u16string& out) const;
};

// One record packed into a single allocation: flags, the value count, a type code per value,
// the offset of each value and the values themselves at their natural width (text in Latin-1
// when it fits, nothing for an empty or null value). Values of other kinds (arrays, blobs)
// are kept on the heap, one per value, owned by the buffer.
class TRecordBuffer
{
public:
    TRecordBuffer() = default;  // no record (a deleted slot)
    explicit TRecordBuffer(const std::vector<Variant>& values);
    TRecordBuffer(const TRecordBuffer& other);
    TRecordBuffer& operator=(const TRecordBuffer& other);
    TRecordBuffer(TRecordBuffer&&) noexcept = default;
    TRecordBuffer& operator=(TRecordBuffer&&) noexcept = default;
    ~TRecordBuffer();

    bool IsEmpty() const { return !m_data; }
    int Count() const;
    Variant Value(int index) const;  // null beyond the count
    bool IsEmptyOrNull(int index) const;
    // False when the value is not a string.
    bool Text(int index, TTextRef& out) const;
    std::vector<Variant> Unpack() const;

private:
    struct Layout;
    Layout Read() const;
    void Release();

    std::unique_ptr<uint8_t[]> m_data;
};
