#pragma once

#include "platform/values/Variant.h"

#include <QLatin1StringView>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The characters of a stored text without a copy, valid while its record lives: one byte a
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

// A packed record, read in place (it does not own its bytes). The layout:
//   head (u8: the value count in the low 6 bits, 63 = a u32 count follows; the width of the
//         end offsets in the high 2 bits: 0 one byte, 1 two, 2 four)
//   | count (u32, only when the head says so) | u8 code[count] | end[count] | values...
// end[i] is where value i stops, counted from the first value; value i starts at end[i-1]
// (0 for the first). Numbers keep their own width, texts are Latin-1 when they fit, else
// UTF-16; empty and null values take no bytes. Values of other kinds (arrays, blobs) live on
// the heap, one per value, owned by whoever owns the bytes.
class TRecordView
{
public:
    TRecordView() = default;
    explicit TRecordView(const uint8_t* data) : m_data(data) {}

    bool IsEmpty() const { return !m_data; }
    int Count() const;
    Variant Value(int index) const;  // null beyond the count
    bool IsEmptyOrNull(int index) const;
    // False when the value is not a string.
    bool Text(int index, TTextRef& out) const;
    std::vector<Variant> Unpack() const;

    const uint8_t* Data() const { return m_data; }
    size_t ByteSize() const;          // 0 for no record
    bool HasHeapValues() const;

    // Heap values of a record in bytes the caller owns: freed, or replaced by copies (after
    // the bytes were copied from another record).
    static void ReleaseHeapValues(uint8_t* data);
    static void CloneHeapValues(uint8_t* data);

private:
    struct Layout;
    Layout Read() const;

    const uint8_t* m_data = nullptr;
};

// Packs values in the layout above: Size() bytes, written by Write (which hands the heap
// values it creates to the written bytes).
class TRecordEncoder
{
public:
    explicit TRecordEncoder(const std::vector<Variant>& values);
    size_t Size() const { return m_size; }
    bool HasHeapValues() const { return m_heapValues > 0; }
    void Write(uint8_t* out) const;

private:
    const uint8_t* Codes() const { return m_wideCodes.empty() ? m_codes.data() : m_wideCodes.data(); }

    const std::vector<Variant>& m_values;
    std::array<uint8_t, 48> m_codes{};
    std::vector<uint8_t> m_wideCodes;   // when there are more values than m_codes holds
    size_t m_dataSize = 0;
    size_t m_headerSize = 0;
    size_t m_size = 0;
    int m_offsetWidth = 0;              // 0, 1 or 2 (one, two or four bytes)
    int m_heapValues = 0;
};

// One record in a single allocation of its own.
class TRecordBuffer
{
public:
    TRecordBuffer() = default;  // no record
    explicit TRecordBuffer(const std::vector<Variant>& values);
    TRecordBuffer(const TRecordBuffer& other);
    TRecordBuffer& operator=(const TRecordBuffer& other);
    TRecordBuffer(TRecordBuffer&&) noexcept = default;
    TRecordBuffer& operator=(TRecordBuffer&&) noexcept = default;
    ~TRecordBuffer();

    TRecordView View() const { return TRecordView(m_data.get()); }
    bool IsEmpty() const { return !m_data; }
    int Count() const { return View().Count(); }
    Variant Value(int index) const { return View().Value(index); }
    bool IsEmptyOrNull(int index) const { return View().IsEmptyOrNull(index); }
    bool Text(int index, TTextRef& out) const { return View().Text(index, out); }
    std::vector<Variant> Unpack() const { return View().Unpack(); }

private:
    void Release();

    std::unique_ptr<uint8_t[]> m_data;
};
