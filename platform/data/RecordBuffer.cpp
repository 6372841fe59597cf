#include "platform/data/RecordBuffer.h"

#include <cstring>

// Layout: u8 flags | count (u16, or u32 with kWideCount) | u8 code[count]
//         | offset[count + 1] (u16, or u32 with kWideOffsets) | values...

namespace {

enum Code : uint8_t {
    cEmpty, cNull, cSmallint, cInteger, cSingle, cDouble, cCurrency, cDate, cBool, cShortInt, cByte,
    cWord, cLongWord, cInt64, cUStrLatin1, cUStr16, cOleLatin1, cOle16, cAnsiLatin1, cAnsi16, cHeap
};

enum Flags : uint8_t { kWideCount = 1, kWideOffsets = 2 };

bool IsText(uint8_t c) { return c >= cUStrLatin1 && c <= cAnsi16; }
bool IsLatin1Text(uint8_t c) { return c == cUStrLatin1 || c == cOleLatin1 || c == cAnsiLatin1; }

Code CodeOf(uint16_t type)
{
    switch (type) {
    case varEmpty: return cEmpty;
    case varNull: return cNull;
    case varSmallint: return cSmallint;
    case varInteger: return cInteger;
    case varSingle: return cSingle;
    case varDouble: return cDouble;
    case varCurrency: return cCurrency;
    case varDate: return cDate;
    case varBoolean: return cBool;
    case varShortInt: return cShortInt;
    case varByte: return cByte;
    case varWord: return cWord;
    case varLongWord: return cLongWord;
    case varInt64: return cInt64;
    case varUString: return cUStr16;
    case varOleStr: return cOle16;
    case varString: return cAnsi16;
    default: return cHeap;
    }
}

size_t FixedWidth(uint8_t c)
{
    switch (c) {
    case cSmallint: case cWord: return 2;
    case cInteger: case cSingle: case cLongWord: return 4;
    case cDouble: case cCurrency: case cDate: case cInt64: return 8;
    case cBool: case cShortInt: case cByte: return 1;
    case cHeap: return sizeof(Variant*);
    default: return 0;
    }
}

bool FitsLatin1(const QString& s)
{
    for (QChar ch : s)
        if (ch.unicode() > 0xFF)
            return false;
    return true;
}

template <typename T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void Store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

}  // namespace

struct TRecordBuffer::Layout
{
    uint32_t count = 0;
    bool wideOffsets = false;
    const uint8_t* codes = nullptr;
    const uint8_t* offsets = nullptr;
    const uint8_t* values = nullptr;

    uint32_t Offset(uint32_t i) const
    {
        return wideOffsets ? Load<uint32_t>(offsets + 4 * size_t(i)) : Load<uint16_t>(offsets + 2 * size_t(i));
    }
    size_t Total(const uint8_t* base) const { return size_t(values - base) + Offset(count); }
};

TRecordBuffer::Layout TRecordBuffer::Read() const
{
    Layout l;
    const uint8_t* p = m_data.get();
    const uint8_t flags = p[0];
    size_t at = 1;
    if (flags & kWideCount) {
        l.count = Load<uint32_t>(p + at);
        at += 4;
    } else {
        l.count = Load<uint16_t>(p + at);
        at += 2;
    }
    l.wideOffsets = flags & kWideOffsets;
    l.codes = p + at;
    l.offsets = l.codes + l.count;
    l.values = l.offsets + (size_t(l.count) + 1) * (l.wideOffsets ? 4 : 2);
    return l;
}

TRecordBuffer::TRecordBuffer(const std::vector<Variant>& values)
{
    const size_t count = values.size();
    std::vector<uint8_t> codes(count);
    std::vector<QString> texts(count);
    size_t dataSize = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t c = CodeOf(values[i].VarType());
        size_t width = FixedWidth(c);
        if (IsText(c)) {
            texts[i] = values[i].toString();
            if (FitsLatin1(texts[i])) {
                c = uint8_t(c - 1);  // the Latin-1 code precedes the UTF-16 one
                width = size_t(texts[i].size());
            } else {
                width = 2 * size_t(texts[i].size());
            }
        }
        codes[i] = c;
        dataSize += width;
    }
    const bool wideCount = count > 0xFFFF;
    const bool wideOffsets = dataSize > 0xFFFF;
    const size_t header = 1 + (wideCount ? 4 : 2) + count + (count + 1) * (wideOffsets ? 4 : 2);
    m_data.reset(new uint8_t[header + dataSize]);
    uint8_t* p = m_data.get();
    p[0] = uint8_t((wideCount ? kWideCount : 0) | (wideOffsets ? kWideOffsets : 0));
    size_t at = 1;
    if (wideCount) {
        Store<uint32_t>(p + at, uint32_t(count));
        at += 4;
    } else {
        Store<uint16_t>(p + at, uint16_t(count));
        at += 2;
    }
    if (count)
        std::memcpy(p + at, codes.data(), count);
    uint8_t* offsets = p + at + count;
    uint8_t* data = offsets + (count + 1) * (wideOffsets ? 4 : 2);
    auto putOffset = [&](size_t i, size_t off) {
        if (wideOffsets)
            Store<uint32_t>(offsets + 4 * i, uint32_t(off));
        else
            Store<uint16_t>(offsets + 2 * i, uint16_t(off));
    };
    size_t off = 0;
    for (size_t i = 0; i < count; ++i) {
        putOffset(i, off);
        const Variant& v = values[i];
        uint8_t* d = data + off;
        switch (codes[i]) {
        case cEmpty: case cNull: break;
        case cSmallint: Store<int16_t>(d, int16_t(v.toInt64())); off += 2; break;
        case cWord: Store<uint16_t>(d, uint16_t(v.toInt64())); off += 2; break;
        case cInteger: Store<int32_t>(d, int32_t(v.toInt64())); off += 4; break;
        case cLongWord: Store<uint32_t>(d, uint32_t(v.toInt64())); off += 4; break;
        case cSingle: Store<float>(d, float(v.toDouble())); off += 4; break;
        case cDouble: case cDate: Store<double>(d, v.toDouble()); off += 8; break;
        case cCurrency: Store<int64_t>(d, v.toCurrency().scaled); off += 8; break;
        case cInt64: Store<int64_t>(d, v.toInt64()); off += 8; break;
        case cBool: d[0] = v.toBool() ? 1 : 0; off += 1; break;
        case cShortInt: Store<int8_t>(d, int8_t(v.toInt64())); off += 1; break;
        case cByte: d[0] = uint8_t(v.toInt64()); off += 1; break;
        case cHeap: Store<Variant*>(d, new Variant(v)); off += sizeof(Variant*); break;
        default: {
            const QString& s = texts[i];
            if (IsLatin1Text(codes[i])) {
                for (qsizetype k = 0; k < s.size(); ++k)
                    d[k] = uint8_t(s[k].unicode());
                off += size_t(s.size());
            } else {
                std::memcpy(d, s.utf16(), 2 * size_t(s.size()));
                off += 2 * size_t(s.size());
            }
        }
        }
    }
    putOffset(count, off);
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
    const Layout l = other.Read();
    const size_t total = l.Total(other.m_data.get());
    m_data.reset(new uint8_t[total]);
    std::memcpy(m_data.get(), other.m_data.get(), total);
    const Layout mine = Read();
    for (uint32_t i = 0; i < l.count; ++i) {
        if (l.codes[i] != cHeap)
            continue;
        const Variant* source = Load<Variant*>(l.values + l.Offset(i));
        Store<Variant*>(const_cast<uint8_t*>(mine.values) + mine.Offset(i), new Variant(*source));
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
    const Layout l = Read();
    for (uint32_t i = 0; i < l.count; ++i)
        if (l.codes[i] == cHeap)
            delete Load<Variant*>(l.values + l.Offset(i));
    m_data.reset();
}

int TRecordBuffer::Count() const
{
    return m_data ? int(Read().count) : 0;
}

bool TRecordBuffer::IsEmptyOrNull(int index) const
{
    if (!m_data)
        return true;
    const Layout l = Read();
    if (index < 0 || uint32_t(index) >= l.count)
        return true;
    const uint8_t c = l.codes[index];
    if (c == cEmpty || c == cNull)
        return true;
    if (c == cHeap)
        return Load<Variant*>(l.values + l.Offset(uint32_t(index)))->IsEmptyOrNull();
    return false;
}

bool TRecordBuffer::Text(int index, TTextRef& out) const
{
    if (!m_data)
        return false;
    const Layout l = Read();
    if (index < 0 || uint32_t(index) >= l.count || !IsText(l.codes[index]))
        return false;
    const uint32_t begin = l.Offset(uint32_t(index));
    const uint32_t end = l.Offset(uint32_t(index) + 1);
    out.data = l.values + begin;
    out.latin1 = IsLatin1Text(l.codes[index]);
    out.size = out.latin1 ? qsizetype(end - begin) : qsizetype((end - begin) / 2);
    return true;
}

Variant TRecordBuffer::Value(int index) const
{
    if (!m_data)
        return Variant::Null();
    const Layout l = Read();
    if (index < 0 || uint32_t(index) >= l.count)
        return Variant::Null();
    const uint8_t* d = l.values + l.Offset(uint32_t(index));
    switch (l.codes[index]) {
    case cEmpty: return Variant();
    case cNull: return Variant::Null();
    case cSmallint: return Variant::fromSmallint(Load<int16_t>(d));
    case cWord: return Variant::fromWord(Load<uint16_t>(d));
    case cInteger: return Variant(int(Load<int32_t>(d)));
    case cLongWord: return Variant::fromLongWord(Load<uint32_t>(d));
    case cSingle: return Variant::fromSingle(Load<float>(d));
    case cDouble: return Variant(Load<double>(d));
    case cDate: return Variant::fromDate(Load<double>(d));
    case cCurrency: return Variant::fromCurrency(Currency{Load<int64_t>(d)});
    case cInt64: return Variant(Load<int64_t>(d));
    case cBool: return Variant(d[0] != 0);
    case cShortInt: return Variant::fromShortInt(Load<int8_t>(d));
    case cByte: return Variant::fromByte(d[0]);
    case cHeap: return *Load<Variant*>(d);
    default: {
        TTextRef text;
        Text(index, text);
        const QString s = text.ToString();
        const uint8_t c = l.codes[index];
        if (c == cOleLatin1 || c == cOle16)
            return Variant::fromOleStr(s);
        if (c == cAnsiLatin1 || c == cAnsi16)
            return Variant::fromAnsiString(s);
        return Variant(s);
    }
    }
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

// Text references

int TTextRef::Compare(QStringView key, bool prefixOnly) const
{
    const qsizetype n = prefixOnly ? std::min(size, key.size()) : size;
    const qsizetype common = std::min(n, key.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t a = latin1 ? char16_t(static_cast<const uint8_t*>(data)[i]) : static_cast<const char16_t*>(data)[i];
        const char16_t b = key[i].unicode();
        if (a != b)
            return a < b ? -1 : 1;
    }
    return n < key.size() ? -1 : (n > key.size() ? 1 : 0);
}

bool TTextRef::Matches(QStringView key, Qt::CaseSensitivity cs, bool prefixOnly) const
{
    if (latin1)
        return prefixOnly ? Latin1().startsWith(key, cs) : Latin1().compare(key, cs) == 0;
    return prefixOnly ? Utf16().startsWith(key, cs) : Utf16().compare(key, cs) == 0;
}

void TTextRef::AppendTo(std::u16string& out) const
{
    if (!latin1) {
        out.append(static_cast<const char16_t*>(data), size_t(size));
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (qsizetype i = 0; i < size; ++i)
        out.push_back(char16_t(p[i]));
}
