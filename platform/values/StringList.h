#pragma once

#include <QList>
#include <QString>
#include <QStringList>

enum class TTextEncoding {
    Ansi,       // Windows-1252, no byte-order mark
    UTF8,       // UTF-8 with byte-order mark
    UTF8NoBOM,  // UTF-8 without byte-order mark
    Unicode,    // UTF-16 little endian with byte-order mark
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// The platform's string list: items with optional delimited, comma and
// line-break text forms, name=value access and files in several encodings.
// Item comparisons (IndexOf, IndexOfName, sorting) ignore case unless CaseSensitive.
class TStringList
{
public:
    TStringList() = default;
    explicit TStringList(const QStringList& items) : m_items(items) {}

    int Count() const { return int(m_items.size()); }
    const QString& operator[](int index) const;
    QString& operator[](int index);
    const QString& Strings(int index) const { return (*this)[index]; }
    void SetStrings(int index, const QString& value);

    int Add(const QString& s);                 // the index of the new item
    void AddStrings(const QStringList& items);
    void Insert(int index, const QString& s);  // EConvertError on a sorted list
    void Delete(int index);
    void Clear() { m_items.clear(); }
    void Move(int from, int to);
    void Exchange(int a, int b);
    int IndexOf(const QString& s) const;

    // Delimited text. Writing quotes an item that holds the delimiter, the quote
    // character or (unless StrictDelimiter) a character up to blank; a list of one
    // empty item reads back as two quote characters. Reading follows the same rules.
    QChar Delimiter() const { return m_delimiter; }
    void SetDelimiter(QChar c) { m_delimiter = c; }
    QChar QuoteChar() const { return m_quoteChar; }
    void SetQuoteChar(QChar c) { m_quoteChar = c; }
    bool StrictDelimiter() const { return m_strictDelimiter; }
    void SetStrictDelimiter(bool v) { m_strictDelimiter = v; }
    QString DelimitedText() const;
    void SetDelimitedText(const QString& text);
    QString CommaText() const;                 // ',' '"' and not strict
    void SetCommaText(const QString& text);

    // Every item followed by LineBreak (CR LF); reading splits at CR LF, CR or LF.
    QString LineBreak() const { return m_lineBreak; }
    void SetLineBreak(const QString& s) { m_lineBreak = s; }
    QString Text() const;
    void SetText(const QString& text);

    // name=value items.
    QChar NameValueSeparator() const { return m_nameValueSeparator; }
    void SetNameValueSeparator(QChar c) { m_nameValueSeparator = c; }
    QString Names(int index) const;            // "" when the item has no separator
    QString ValueFromIndex(int index) const;   // "" when the item has no separator
    void SetValueFromIndex(int index, const QString& value);
    QString Values(const QString& name) const;
    void SetValues(const QString& name, const QString& value);  // an empty value deletes the item
    int IndexOfName(const QString& name) const;

    // Sorting. With Sorted set, Add inserts in order and Duplicates applies.
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool v);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates d) { m_duplicates = d; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool v);
    void Sort();
    bool Find(const QString& s, int& index) const;  // binary search of a sorted list

    // Files (Windows or native paths). Loading without an encoding detects a
    // byte-order mark (UTF-8, UTF-16) and otherwise reads Windows-1252; with an
    // encoding, its own byte-order mark is skipped when present. Encoding() is what
    // the last load found; SaveToFile without an encoding writes in it. Saving is atomic.
    // (They are defined in platform/system/StringListFile.cpp, beside the path mapping.)
    void LoadFromFile(const QString& path);
    void LoadFromFile(const QString& path, TTextEncoding encoding);
    void SaveToFile(const QString& path) const { SaveToFile(path, m_encoding); }
    void SaveToFile(const QString& path, TTextEncoding encoding) const;
    TTextEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TTextEncoding e) { m_encoding = e; }

    const QStringList& Items() const { return m_items; }
    QStringList::const_iterator begin() const { return m_items.cbegin(); }
    QStringList::const_iterator end() const { return m_items.cend(); }

    // Text decoding as LoadFromFile does it; sets 'found' to the encoding used.
    static QString DecodeText(const QByteArray& bytes, const TTextEncoding* given, TTextEncoding& found);
    static QByteArray EncodeText(const QString& text, TTextEncoding encoding);

private:
    int compare(const QString& a, const QString& b) const;
    void checkIndex(int index) const;
    void loadBytes(const QString& path, const TTextEncoding* given);

    QStringList m_items;
    QChar m_delimiter = QLatin1Char(',');
    QChar m_quoteChar = QLatin1Char('"');
    QChar m_nameValueSeparator = QLatin1Char('=');
    QString m_lineBreak = QStringLiteral("\r\n");
    bool m_strictDelimiter = false;
    bool m_sorted = false;
    bool m_caseSensitive = false;
    TDuplicates m_duplicates = TDuplicates::dupIgnore;
    TTextEncoding m_encoding = TTextEncoding::Ansi;
};
