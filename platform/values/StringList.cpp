/*
 * Keeps a list of strings and converts it to and from delimited, comma, line-break and encoded
 * byte forms. One flag-driven comparison serves sorting, binary search and lookups by item or
 * name, so they agree on what counts as equal. The parsers clear the list and then feed items
 * through Add, so on a sorted list parsed items land in order and the duplicate rule applies to
 * them. In sorted mode, Add and IndexOf rely on a binary search that needs the items to be in
 * comparison order, which is why setting an item by index and Insert are refused there.
 */
#include "platform/values/StringList.h"

#include "platform/values/CodePage.h"
#include "platform/values/Exception.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool isBlank(QChar c)  // #1..' '
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Inner quote characters are doubled so that extractQuoted can tell them from the closing one:
// with the quote ", the item d"e becomes "d""e".
QString quoted(const QString& s, QChar quote)
{
    QString out;
    out.reserve(s.size() + 2);
    out += quote;
    for (QChar c : s) {
        out += c;
        if (c == quote)
            out += quote;
    }
    out += quote;
    return out;
}

// Reads a quoted item starting at text[pos] (the opening quote); pos ends after
// the closing quote, or at the end when there is none.
QString extractQuoted(const QString& text, qsizetype& pos, QChar quote)
{
    QString out;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c == quote) {
            // A doubled quote has to be tested before the closing case, or the item would end at
            // its first inner quote. From "a""b",c the result is a"b and pos stops at 6, on the
            // comma.
            if (pos + 1 < text.size() && text.at(pos + 1) == quote) {
                out += quote;
                pos += 2;
                continue;
            }
            ++pos;
            return out;
        }
        out += c;
        ++pos;
    }
    return out;
}

} // namespace

const QString& TStringList::operator[](int index) const
{
    checkIndex(index);
    return m_items.at(index);
}

QString& TStringList::operator[](int index)
{
    checkIndex(index);
    return m_items[index];
}

void TStringList::SetStrings(int index, const QString& value)
{
    // Replacing an item in place could break the order that Find depends on, so a sorted list
    // refuses it.
    if (m_sorted)
        throw EConvertError(QStringLiteral("Operación no permitida en una lista ordenada"));
    checkIndex(index);
    m_items[index] = value;
}

void TStringList::checkIndex(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw EConvertError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
}

int TStringList::compare(const QString& a, const QString& b) const
{
    // QString::compare orders by character code, not by locale. A result of 0 means equal under
    // the current case setting, so "Ab" and "ab" match by default.
    return a.compare(b, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

int TStringList::Add(const QString& s)
{
    if (!m_sorted) {
        m_items.append(s);
        return int(m_items.size() - 1);
    }
    // Find gives both the answer and the insertion position, so one search covers the duplicate
    // check and the insert. With dupAccept, an equal item goes in front of the ones already there.
    int index = 0;
    if (Find(s, index)) {
        // The list stays as it was, and the caller gets the position of the item already present.
        if (m_duplicates == TDuplicates::dupIgnore)
            return index;
        if (m_duplicates == TDuplicates::dupError)
            throw EConvertError(QStringLiteral("La lista no admite duplicados"));
    }
    m_items.insert(index, s);
    return index;
}

void TStringList::AddStrings(const QStringList& items)
{
    for (const QString& s : items)
        Add(s);
}

void TStringList::Insert(int index, const QString& s)
{
    if (m_sorted)
        throw EConvertError(QStringLiteral("Operación no permitida en una lista ordenada"));
    // An index equal to the size is valid here, unlike in checkIndex, and appends the item.
    if (index < 0 || index > m_items.size())
        throw EConvertError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    m_items.insert(index, s);
}

void TStringList::Delete(int index)
{
    checkIndex(index);
    m_items.removeAt(index);
}

void TStringList::Move(int from, int to)
{
    checkIndex(from);
    checkIndex(to);
    m_items.move(from, to);
}

void TStringList::Exchange(int a, int b)
{
    checkIndex(a);
    checkIndex(b);
    m_items.swapItemsAt(a, b);
}

int TStringList::IndexOf(const QString& s) const
{
    // Takes the binary search on a sorted list; otherwise a linear scan returns the first match.
    if (m_sorted) {
        int index = 0;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        if (compare(m_items.at(i), s) == 0)
            return i;
    }
    return -1;
}

QString TStringList::DelimitedText() const
{
    // Without this case, a list of one empty item would give the same text as an empty list.
    if (m_items.size() == 1 && m_items.first().isEmpty())
        return QString(m_quoteChar) + m_quoteChar;
    QString out;
    for (int i = 0; i < m_items.size(); ++i) {
        const QString& s = m_items.at(i);
        bool needsQuotes = false;
        for (QChar c : s) {
            // With the default settings, the items a, "b c" and d"e give a,"b c","d""e".
            if (c == m_quoteChar || c == m_delimiter || c.unicode() == 0
                || (!m_strictDelimiter && c.unicode() <= 32)) {
                needsQuotes = true;
                break;
            }
        }
        if (i > 0)
            out += m_delimiter;
        out += needsQuotes ? quoted(s, m_quoteChar) : s;
    }
    return out;
}

void TStringList::SetDelimitedText(const QString& text)
{
    // The old items go first, so if Add throws on a duplicate, the list keeps just the items read
    // up to then.
    m_items.clear();
    const qsizetype n = text.size();
    qsizetype p = 0;
    const auto skipBlanks = [&] {
        if (!m_strictDelimiter)
            while (p < n && isBlank(text.at(p)))
                ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (text.at(p) == m_quoteChar) {
            item = extractQuoted(text, p, m_quoteChar);
        } else {
            // Without strict mode a blank ends an unquoted item as well: a "b c",d gives a, b c
            // and d. In strict mode blanks belong to the item, so "a b,c" splits into "a b" and
            // "c".
            const qsizetype start = p;
            while (p < n && text.at(p) != m_delimiter && (m_strictDelimiter || text.at(p).unicode() > 32))
                ++p;
            item = text.mid(start, p - start);
        }
        Add(item);
        skipBlanks();
        if (p < n && text.at(p) == m_delimiter) {
            // A delimiter at the very end stands for one more empty item, which the loop would
            // miss because no text follows: "a," gives "a" and "".
            if (p + 1 == n)
                Add(QString());
            ++p;
            skipBlanks();
        }
    }
}

QString TStringList::CommaText() const
{
    // Works on a copy because the method is const and DelimitedText reads its settings from the
    // members.
    TStringList copy(*this);
    copy.m_delimiter = QLatin1Char(',');
    copy.m_quoteChar = QLatin1Char('"');
    copy.m_strictDelimiter = false;
    return copy.DelimitedText();
}

void TStringList::SetCommaText(const QString& text)
{
    // The parser reads its settings from the members, so they are swapped for the call and put
    // back on both ways out, including when Add throws on a duplicate.
    const QChar d = m_delimiter;
    const QChar q = m_quoteChar;
    const bool strict = m_strictDelimiter;
    m_delimiter = QLatin1Char(',');
    m_quoteChar = QLatin1Char('"');
    m_strictDelimiter = false;
    try {
        SetDelimitedText(text);
    } catch (...) {
        m_delimiter = d;
        m_quoteChar = q;
        m_strictDelimiter = strict;
        throw;
    }
    m_delimiter = d;
    m_quoteChar = q;
    m_strictDelimiter = strict;
}

QString TStringList::Text() const
{
    QString out;
    for (const QString& s : m_items) {
        out += s;
        out += m_lineBreak;
    }
    return out;
}

// A line break ends a line rather than separating two, so "a\r\n" gives one item and Text output
// reads back without an extra empty one. Empty lines in between are kept: "a\r\n\r\nb" gives "a",
// "" and "b".
void TStringList::SetText(const QString& text)
{
    m_items.clear();
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n) {
        const qsizetype start = p;
        while (p < n && text.at(p) != QLatin1Char('\r') && text.at(p) != QLatin1Char('\n'))
            ++p;
        Add(text.mid(start, p - start));
        // Testing CR and then LF consumes a CR LF pair as one break, while either character alone
        // also works.
        if (p < n && text.at(p) == QLatin1Char('\r'))
            ++p;
        if (p < n && text.at(p) == QLatin1Char('\n'))
            ++p;
    }
}

QString TStringList::Names(int index) const
{
    const QString& s = (*this)[index];
    // The first separator splits the item, so "a=b=c" has the name "a" and the value "b=c".
    const qsizetype sep = s.indexOf(m_nameValueSeparator);
    return sep < 0 ? QString() : s.left(sep);
}

QString TStringList::ValueFromIndex(int index) const
{
    const QString& s = (*this)[index];
    const qsizetype sep = s.indexOf(m_nameValueSeparator);
    return sep < 0 ? QString() : s.mid(sep + 1);
}

void TStringList::SetValueFromIndex(int index, const QString& value)
{
    // An empty value removes the item, which moves later items down by one index.
    if (value.isEmpty()) {
        Delete(index);
        return;
    }
    const QString name = Names(index);
    // Goes through SetStrings, so a non-empty value throws on a sorted list, whereas SetValues can
    // change one.
    SetStrings(index, name + m_nameValueSeparator + value);
}

int TStringList::IndexOfName(const QString& name) const
{
    // Scans linearly even when sorted, because the order is that of whole items and not of names.
    // Items without a separator never match.
    for (int i = 0; i < m_items.size(); ++i) {
        const QString& s = m_items.at(i);
        const qsizetype sep = s.indexOf(m_nameValueSeparator);
        if (sep >= 0 && compare(s.left(sep), name) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TStringList::SetValues(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = name + m_nameValueSeparator + value;
    if (i < 0)
        Add(line);
    else if (m_sorted) {
        // The new value may belong at another position, so the line is removed and added again in
        // order.
        Delete(i);
        Add(line);
    } else
        m_items[i] = line;
}

void TStringList::SetSorted(bool v)
{
    if (v && !m_sorted) {
        // Sorting happens on the change from unsorted to sorted. Duplicates already in the list
        // stay, since the duplicate rule acts in Add.
        m_sorted = true;
        Sort();
    }
    m_sorted = v;
}

void TStringList::SetCaseSensitive(bool v)
{
    m_caseSensitive = v;
    // The order depends on the case setting, so a sorted list is sorted again to keep Find
    // working.
    if (m_sorted)
        Sort();
}

void TStringList::Sort()
{
    // The stable sort keeps items that compare equal, such as "b" and "B" when case is ignored, in
    // their earlier relative order.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](const QString& a, const QString& b) { return compare(a, b) < 0; });
}

// Needs items already in compare order. When nothing matches, index is where s would be inserted:
// in a, b, c the search for "bb" ends with index 2.
bool TStringList::Find(const QString& s, int& index) const
{
    int lo = 0;
    int hi = int(m_items.size()) - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compare(m_items.at(mid), s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // With hi already at mid - 1, setting lo to mid ends the loop on this match. Under
                // dupAccept the search goes on to the left, so in a, b, b, c the search for "b"
                // ends at index 1, the first of the equal items.
                if (m_duplicates != TDuplicates::dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

QString TStringList::DecodeText(const QByteArray& bytes, const TTextEncoding* given, TTextEncoding& found)
{
    // The length is passed explicitly and must match the number of mark bytes, as must the count
    // skipped below.
    static const QByteArray utf8Bom("\xEF\xBB\xBF", 3);
    static const QByteArray utf16Bom("\xFF\xFE", 2);
    static const QByteArray utf16BeBom("\xFE\xFF", 2);
    if (!given) {
        if (bytes.startsWith(utf8Bom)) {
            found = TTextEncoding::UTF8;
            return QString::fromUtf8(bytes.mid(3));
        }
        if (bytes.startsWith(utf16Bom)) {
            found = TTextEncoding::Unicode;
            QStringDecoder dec(QStringDecoder::Utf16LE);
            return dec(bytes.mid(2));
        }
        if (bytes.startsWith(utf16BeBom)) {
            // Big-endian input is reported as Unicode too, so encoding with the found value writes
            // little endian.
            found = TTextEncoding::Unicode;
            QStringDecoder dec(QStringDecoder::Utf16BE);
            return dec(bytes.mid(2));
        }
        found = TTextEncoding::Ansi;
        return FromAnsi(bytes);
    }
    // Reports the requested encoding even when the bytes carry no mark or a different one.
    found = *given;
    switch (*given) {
    case TTextEncoding::UTF8:
    case TTextEncoding::UTF8NoBOM:
        return QString::fromUtf8(bytes.startsWith(utf8Bom) ? bytes.mid(3) : bytes);
    case TTextEncoding::Unicode: {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        return dec(bytes.startsWith(utf16Bom) ? bytes.mid(2) : bytes);
    }
    case TTextEncoding::Ansi:
        break;
    }
    return FromAnsi(bytes);
}

QByteArray TStringList::EncodeText(const QString& text, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::UTF8:
        return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
    case TTextEncoding::UTF8NoBOM:
        return text.toUtf8();
    case TTextEncoding::Unicode: {
        // QStringEncoder writes no byte-order mark by default, so the mark is put in front by
        // hand.
        QStringEncoder enc(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE", 2) + QByteArray(enc(text));
    }
    case TTextEncoding::Ansi:
        break;
    }
    return ToAnsi(text);
}
