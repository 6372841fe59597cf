/*
 * Packs a row of variants into one compact byte block and reads single values back without
 * unpacking the rest. TRecordEncoder works in two passes: its constructor picks a code per value
 * and adds up the size, then Write fills a block of that size supplied by the caller. TRecordView
 * finds its way through Layout, which Read rebuilds from the head byte on each access. Values
 * without a packed form are stored as pointers to heap variants, so whoever copies or frees the
 * bytes must also call CloneHeapValues or ReleaseHeapValues. TRecordBuffer does this for a single
 * record.
 */
#include "platform/data/RecordBuffer.h"

#include <cstring>

namespace {

// The order matters: the text codes form one unbroken run that IsText tests as a range, and each
// Latin-1 code stands directly before its UTF-16 partner, which the encoder relies on when it
// subtracts one.
enum Code : uint8_t {
    cEmpty, cNull, cSmallint, cInteger, cSingle, cDouble, cCurrency, cDate, cBool, cShortInt, cByte,
    cWord, cLongWord, cInt64, cUStrLatin1, cUStr16, cOleLatin1, cOle16, cAnsiLatin1, cAnsi16, cHeap
};

constexpr uint8_t kCountMask = 0x3F;   // 63: the count follows as a u32
constexpr int kWidthShift = 6;

bool IsText(uint8_t c) { return c >= cUStrLatin1 && c <= cAnsi16; }
bool IsLatin1Text(uint8_t c) { return c == cUStrLatin1 || c == cOleLatin1 || c == cAnsiLatin1; }

// Text types get their UTF-16 code for now; the encoder narrows it once it has seen the
// characters. Types not listed, such as arrays and varUInt64, go to the heap.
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

// Zero stands for empty and null, which take no bytes, and for texts, whose width depends on their
// content.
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

// Values are packed without padding and can start at any address, so they are copied bytewise
// instead of being read through a typed pointer.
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

// Pointers into a record's sections, valid while its bytes stay in place. The codes and end
// offsets form two parallel arrays, so finding value i takes no walk over the values before it.
struct TRecordView::Layout
{
    uint32_t count = 0;
    int width = 0;
    const uint8_t* codes = nullptr;
    const uint8_t* ends = nullptr;
    const uint8_t* values = nullptr;

    uint32_t End(uint32_t i) const
    {
        switch (width) {
        case 0: return ends[i];
        case 1: return Load<uint16_t>(ends + 2 * size_t(i));
        default: return Load<uint32_t>(ends + 4 * size_t(i));
        }
    }
    uint32_t Begin(uint32_t i) const { return i ? End(i - 1) : 0; }
};

// Example: head 0x43 means width 1 and count 3. The codes are then at bytes 1 to 3, the two-byte
// ends at 4 to 9, and the values start at 10.
TRecordView::Layout TRecordView::Read() const
{
    Layout l;
    const uint8_t* p = m_data;
    const uint8_t head = p[0];
    l.width = head >> kWidthShift;
    l.count = head & kCountMask;
    size_t at = 1;
    if (l.count == kCountMask) {
        l.count = Load<uint32_t>(p + 1);
        at += 4;
    }
    l.codes = p + at;
    l.ends = l.codes + l.count;
    l.values = l.ends + (size_t(l.count) << l.width);
    return l;
}

int TRecordView::Count() const
{
    return m_data ? int(Read().count) : 0;
}

size_t TRecordView::ByteSize() const
{
    if (!m_data)
        return 0;
    const Layout l = Read();
    // The last end offset is also the total length of the values, so a record needs no stored
    // size. Copying and compacting depend on this.
    return size_t(l.values - m_data) + (l.count ? l.End(l.count - 1) : 0);
}

bool TRecordView::HasHeapValues() const
{
    if (!m_data)
        return false;
    const Layout l = Read();
    // Looks at the codes alone, so the heap variants are not touched.
    return std::memchr(l.codes, cHeap, l.count) != nullptr;
}

// The bytes still hold the old pointers afterwards, so they must be discarded or overwritten, and
// not released a second time.
void TRecordView::ReleaseHeapValues(uint8_t* data)
{
    const Layout l = TRecordView(data).Read();
    for (uint32_t i = 0; i < l.count; ++i)
        if (l.codes[i] == cHeap)
            delete Load<Variant*>(l.values + l.Begin(i));
}

// Run this once on freshly copied bytes. Until then both records point at the same variants, and
// releasing both would free them twice.
void TRecordView::CloneHeapValues(uint8_t* data)
{
    const Layout l = TRecordView(data).Read();
    for (uint32_t i = 0; i < l.count; ++i) {
        if (l.codes[i] != cHeap)
            continue;
        uint8_t* at = const_cast<uint8_t*>(l.values) + l.Begin(i);
        Store<Variant*>(at, new Variant(*Load<Variant*>(at)));
    }
}

bool TRecordView::IsEmptyOrNull(int index) const
{
    if (!m_data)
        return true;
    const Layout l = Read();
    // An index outside the record reads as null, so a record with fewer values than expected can
    // still be queried.
    if (index < 0 || uint32_t(index) >= l.count)
        return true;
    const uint8_t c = l.codes[index];
    if (c == cEmpty || c == cNull)
        return true;
    // The code tells only where the value lives, so the variant itself has to answer.
    if (c == cHeap)
        return Load<Variant*>(l.values + l.Begin(uint32_t(index)))->IsEmptyOrNull();
    return false;
}

bool TRecordView::Text(int index, TTextRef& out) const
{
    if (!m_data)
        return false;
    const Layout l = Read();
    if (index < 0 || uint32_t(index) >= l.count || !IsText(l.codes[index]))
        return false;
    const uint32_t begin = l.Begin(uint32_t(index));
    const uint32_t end = l.End(uint32_t(index));
    out.data = l.values + begin;
    out.latin1 = IsLatin1Text(l.codes[index]);
    // Offsets count bytes while size counts characters: six bytes are six Latin-1 characters but
    // three UTF-16 ones.
    out.size = out.latin1 ? qsizetype(end - begin) : qsizetype((end - begin) / 2);
    return true;
}

Variant TRecordView::Value(int index) const
{
    if (!m_data)
        return Variant::Null();
    const Layout l = Read();
    if (index < 0 || uint32_t(index) >= l.count)
        return Variant::Null();
    const uint8_t c = l.codes[index];
    const uint8_t* d = l.values + l.Begin(uint32_t(index));
    switch (c) {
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
        // Texts carry neither length nor terminator; their extent is the distance between two end
        // offsets.
        const qsizetype bytes = qsizetype(l.End(uint32_t(index))) - qsizetype(d - l.values);
        const QString s = IsLatin1Text(c)
            ? QString(QLatin1StringView(reinterpret_cast<const char*>(d), bytes))
            : QString(reinterpret_cast<const QChar*>(d), bytes / 2);
        // The code also remembers which string type the value had, so it comes back with the same
        // variant type in either character width.
        if (c == cOleLatin1 || c == cOle16)
            return Variant::fromOleStr(s);
        if (c == cAnsiLatin1 || c == cAnsi16)
            return Variant::fromAnsiString(s);
        return Variant(s);
    }
    }
}

std::vector<Variant> TRecordView::Unpack() const
{
    const int count = Count();
    std::vector<Variant> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back(Value(i));
    return out;
}

// Encoding

TRecordEncoder::TRecordEncoder(const std::vector<Variant>& values) : m_values(values)
{
    // Sizing pass. The encoder keeps a reference to values, so the vector must outlive it and stay
    // unchanged until Write, which reads it again using the codes and sizes found here.
    const size_t count = values.size();
    uint8_t* codes = m_codes.data();
    // Up to 48 codes fit in the member array, which spares ordinary records an extra allocation.
    if (count > m_codes.size()) {
        m_wideCodes.resize(count);
        codes = m_wideCodes.data();
    }
    for (size_t i = 0; i < count; ++i) {
        uint8_t c = CodeOf(values[i].VarType());
        size_t width = FixedWidth(c);
        if (IsText(c)) {
            const QString s = values[i].toString();
            if (FitsLatin1(s)) {
                c = uint8_t(c - 1);  // the Latin-1 code precedes the UTF-16 one
                width = size_t(s.size());
            } else {
                width = 2 * size_t(s.size());
            }
        } else if (c == cHeap) {
            ++m_heapValues;
        }
        codes[i] = c;
        m_dataSize += width;
    }
    // The last end offset equals m_dataSize, so the total decides the width for all offsets: 255
    // bytes of data still fit one-byte offsets, 256 need two.
    m_offsetWidth = m_dataSize <= 0xFF ? 0 : (m_dataSize <= 0xFFFF ? 1 : 2);
    // Example: a smallint, an integer and the text "abc" give 2 + 4 + 3 = 9 data bytes. The header
    // is 1 + 3 codes + 3 one-byte ends = 7, so the record takes 16 bytes.
    m_headerSize = 1 + (count >= kCountMask ? 4 : 0) + count + (count << m_offsetWidth);
    m_size = m_headerSize + m_dataSize;
}

void TRecordEncoder::Write(uint8_t* p) const
{
    const size_t count = m_values.size();
    const uint8_t* codes = Codes();
    size_t at = 1;
    // A count of exactly 63 also takes the long form, because 63 in the low six bits is the marker
    // for it.
    if (count >= kCountMask) {
        p[0] = uint8_t(kCountMask | (m_offsetWidth << kWidthShift));
        Store<uint32_t>(p + 1, uint32_t(count));
        at += 4;
    } else {
        p[0] = uint8_t(count | (size_t(m_offsetWidth) << kWidthShift));
    }
    if (count)
        std::memcpy(p + at, codes, count);
    uint8_t* ends = p + at + count;
    uint8_t* data = p + m_headerSize;
    // Running offset from the first value. In the example above it becomes 2, 6 and 9, and these
    // are the ends stored. It must advance by the widths the constructor added up, or the values
    // would overrun the block.
    size_t off = 0;
    for (size_t i = 0; i < count; ++i) {
        const Variant& v = m_values[i];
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
        // Each call to Write creates new variants, owned by the bytes just written.
        case cHeap: Store<Variant*>(d, new Variant(v)); off += sizeof(Variant*); break;
        default: {
            const QString s = v.toString();
            if (IsLatin1Text(codes[i])) {
                const char16_t* src = reinterpret_cast<const char16_t*>(s.utf16());
                // The constructor found no character above 0xFF, so dropping the high byte loses
                // nothing.
                for (qsizetype k = 0; k < s.size(); ++k)
                    d[k] = uint8_t(src[k]);
                off += size_t(s.size());
            } else {
                std::memcpy(d, s.utf16(), 2 * size_t(s.size()));
                off += 2 * size_t(s.size());
            }
        }
        }
        // Stored after the value is written, since off now points just behind it.
        switch (m_offsetWidth) {
        case 0: ends[i] = uint8_t(off); break;
        case 1: Store<uint16_t>(ends + 2 * i, uint16_t(off)); break;
        default: Store<uint32_t>(ends + 4 * i, uint32_t(off)); break;
        }
    }
}

// The buffer

TRecordBuffer::TRecordBuffer(const std::vector<Variant>& values)
{
    const TRecordEncoder encoder(values);
    m_data.reset(new uint8_t[encoder.Size()]);
    encoder.Write(m_data.get());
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
    // The block does not record its length, so it is worked out from the source's layout.
    const size_t size = other.View().ByteSize();
    m_data.reset(new uint8_t[size]);
    std::memcpy(m_data.get(), other.m_data.get(), size);
    // The raw copy brought over the source's pointers; this gives the new record variants of its
    // own.
    TRecordView::CloneHeapValues(m_data.get());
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
    // Must come before the bytes are freed, as the pointers to the heap variants are stored in
    // them.
    TRecordView::ReleaseHeapValues(m_data.get());
    m_data.reset();
}

// Text references

int TTextRef::Compare(QStringView key, bool prefixOnly) const
{
    // With prefixOnly and key "Smith", the text "Smithson" is cut to five characters and gives 0,
    // while "Smi" still sorts before the key with -1. Without it "Smithson" gives 1.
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
    // Each view compares in its own encoding, so a Latin-1 text need not be converted to a QString
    // first.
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
    // Latin-1 codes equal the first 256 UTF-16 code units, so widening each byte is the whole
    // conversion.
    for (qsizetype i = 0; i < size; ++i)
        out.push_back(char16_t(p[i]));
}
