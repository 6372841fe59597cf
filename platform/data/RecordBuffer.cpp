#include "platform/data/RecordBuffer.h"

#include <cstring>

// Layout: u32 count | u16 type[count] | u8 kind[count] | pad to 8 | u64 slot[count] | char16 text...

namespace {

constexpr size_t AlignUp(size_t n) { return (n + 7) & ~size_t(7); }

struct Offsets
{
    size_t types, kinds, cells, text;
    explicit Offsets(uint32_t count)
        : types(4), kinds(4 + 2 * size_t(count)), cells(AlignUp(kinds + count)), text(cells + 8 * size_t(count))
    {
    }
};

}  // namespace

TRecordBuffer::TRecordBuffer(const std::vector<Variant>& values)
{
    if (values.empty())
        return;
    const uint32_t count = uint32_t(values.size());
    const Offsets o(count);
    std::vector<uint8_t> kinds(count);
    std::vector<uint16_t> types(count);
    size_t textUnits = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Variant& v = values[i];
        const uint16_t t = v.VarType();
        types[i] = t;
        Kind k = kHeap;
        switch (t) {
        case varEmpty: k = kEmpty; break;
        case varNull: k = kNull; break;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64: k = kInt; break;
        case varSingle: case varDouble: case varDate: k = kReal; break;
        case varCurrency: k = kCurrency; break;
        case varBoolean: k = kBool; break;
        case varUString: case varOleStr: case varString: k = kText; break;
        default: k = kHeap; break;
        }
        kinds[i] = k;
        if (k == kText)
            textUnits += size_t(v.toString().size());
    }
    const size_t total = o.text + 2 * textUnits;
    m_data.reset(new uint8_t[total]);
    uint8_t* d = m_data.get();
    std::memcpy(d, &count, 4);
    std::memcpy(d + o.types, types.data(), 2 * size_t(count));
    std::memcpy(d + o.kinds, kinds.data(), count);
    std::memset(d + o.kinds + count, 0, o.cells - o.kinds - count);
    uint64_t* cells = reinterpret_cast<uint64_t*>(d + o.cells);
    char16_t* text = reinterpret_cast<char16_t*>(d + o.text);
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Variant& v = values[i];
        uint64_t s = 0;
        switch (Kind(kinds[i])) {
        case kEmpty:
        case kNull:
            break;
        case kInt: {
            const int64_t n = v.toInt64();
            std::memcpy(&s, &n, 8);
            break;
        }
        case kReal: {
            const double r = v.toDouble();
            std::memcpy(&s, &r, 8);
            break;
        }
        case kCurrency: {
            const int64_t n = v.toCurrency().scaled;
            std::memcpy(&s, &n, 8);
            break;
        }
        case kBool:
            s = v.toBool() ? 1 : 0;
            break;
        case kText: {
            const QString str = v.toString();
            const uint32_t len = uint32_t(str.size());
            if (len)
                std::memcpy(text + at, str.utf16(), 2 * size_t(len));
            s = uint64_t(at) | (uint64_t(len) << 32);
            at += len;
            break;
        }
        case kHeap: {
            Variant* heap = new Variant(v);
            s = uint64_t(reinterpret_cast<uintptr_t>(heap));
            break;
        }
        }
        cells[i] = s;
    }
}

TRecordBuffer::TRecordBuffer(const TRecordBuffer& other)
{
    *this = other;
}

TRecordBuffer& TRecordBuffer::operator=(const TRecordBuffer& other)
{
    if (this == &other)
        return *this;
    Release();
    if (!other.m_data)
        return *this;
    const uint32_t count = uint32_t(other.Count());
    const Offsets o(count);
    size_t textUnits = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (other.KindAt(int(i)) == kText)
            textUnits += size_t(other.Cells()[i] >> 32);
    const size_t total = o.text + 2 * textUnits;
    m_data.reset(new uint8_t[total]);
    std::memcpy(m_data.get(), other.m_data.get(), total);
    uint64_t* cells = reinterpret_cast<uint64_t*>(m_data.get() + o.cells);
    for (uint32_t i = 0; i < count; ++i) {
        if (KindAt(int(i)) != kHeap)
            continue;
        const Variant* source = reinterpret_cast<const Variant*>(uintptr_t(other.Cells()[i]));
        cells[i] = uint64_t(reinterpret_cast<uintptr_t>(new Variant(*source)));
    }
    return *this;
}

TRecordBuffer::~TRecordBuffer()
{
    Release();
}

void TRecordBuffer::Release()
{
    if (!m_data)
        return;
    const int count = Count();
    for (int i = 0; i < count; ++i)
        if (KindAt(i) == kHeap)
            delete reinterpret_cast<Variant*>(uintptr_t(Cells()[i]));
    m_data.reset();
}

int TRecordBuffer::Count() const
{
    if (!m_data)
        return 0;
    uint32_t count = 0;
    std::memcpy(&count, m_data.get(), 4);
    return int(count);
}

TRecordBuffer::Kind TRecordBuffer::KindAt(int index) const
{
    return Kind(m_data[Offsets(uint32_t(Count())).kinds + size_t(index)]);
}

uint16_t TRecordBuffer::TypeAt(int index) const
{
    uint16_t t = 0;
    std::memcpy(&t, m_data.get() + 4 + 2 * size_t(index), 2);
    return t;
}

const uint64_t* TRecordBuffer::Cells() const
{
    return reinterpret_cast<const uint64_t*>(m_data.get() + Offsets(uint32_t(Count())).cells);
}

bool TRecordBuffer::IsEmptyOrNull(int index) const
{
    if (index < 0 || index >= Count())
        return true;
    const Kind k = KindAt(index);
    if (k == kEmpty || k == kNull)
        return true;
    if (k == kHeap)
        return reinterpret_cast<const Variant*>(uintptr_t(Cells()[index]))->IsEmptyOrNull();
    return false;
}

bool TRecordBuffer::Text(int index, std::u16string_view& out) const
{
    if (index < 0 || index >= Count() || KindAt(index) != kText)
        return false;
    const uint32_t count = uint32_t(Count());
    const uint64_t s = Cells()[index];
    const char16_t* text = reinterpret_cast<const char16_t*>(m_data.get() + Offsets(count).text);
    out = std::u16string_view(text + uint32_t(s), size_t(s >> 32));
    return true;
}

Variant TRecordBuffer::Value(int index) const
{
    if (index < 0 || index >= Count())
        return Variant::Null();
    const uint64_t s = Cells()[index];
    int64_t n = 0;
    double r = 0;
    switch (KindAt(index)) {
    case kEmpty:
        return Variant();
    case kNull:
        return Variant::Null();
    case kInt:
        std::memcpy(&n, &s, 8);
        switch (TypeAt(index)) {
        case varSmallint: return Variant::fromSmallint(int16_t(n));
        case varShortInt: return Variant::fromShortInt(int8_t(n));
        case varByte: return Variant::fromByte(uint8_t(n));
        case varWord: return Variant::fromWord(uint16_t(n));
        case varLongWord: return Variant::fromLongWord(uint32_t(n));
        case varInteger: return Variant(int(n));
        default: return Variant(n);
        }
    case kReal:
        std::memcpy(&r, &s, 8);
        switch (TypeAt(index)) {
        case varSingle: return Variant::fromSingle(float(r));
        case varDate: return Variant::fromDate(r);
        default: return Variant(r);
        }
    case kCurrency:
        std::memcpy(&n, &s, 8);
        return Variant::fromCurrency(Currency{n});
    case kBool:
        return Variant(s != 0);
    case kText: {
        std::u16string_view view;
        Text(index, view);
        const QString str(reinterpret_cast<const QChar*>(view.data()), qsizetype(view.size()));
        switch (TypeAt(index)) {
        case varOleStr: return Variant::fromOleStr(str);
        case varString: return Variant::fromAnsiString(str);
        default: return Variant(str);
        }
    }
    case kHeap:
        return *reinterpret_cast<const Variant*>(uintptr_t(s));
    }
    return Variant::Null();
}

std::vector<Variant> TRecordBuffer::Unpack() const
{
    const int count = Count();
    std::vector<Variant> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back(Value(i));
    return out;
}
