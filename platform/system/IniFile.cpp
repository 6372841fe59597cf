#include "platform/system/IniFile.h"

#include "platform/system/WinPath.h"
#include "platform/values/CodePage.h"
#include "platform/values/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// One physical line: its bytes as read (terminator included) and what it means.
struct TIniFile::Line
{
    enum Kind { Other, Section, Key };
    QByteArray raw;
    Kind kind = Other;
    QString name;   // section name or key, trimmed
    QString value;  // key value, trimmed and unquoted
};

struct TIniFile::Content
{
    bool utf8 = false;  // a UTF-8 byte-order mark leads the file
    QList<Line> lines;

    QString decode(const QByteArray& b) const { return utf8 ? QString::fromUtf8(b) : FromAnsi(b); }
    QByteArray encode(const QString& s) const { return utf8 ? s.toUtf8() : ToAnsi(s); }

    // [first line after the header, end) of the first section of that name; header -1 when absent.
    void find(const QString& section, int& header, int& end) const
    {
        header = -1;
        end = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).kind != Line::Section)
                continue;
            if (header >= 0) {
                end = i;
                return;
            }
            if (lines.at(i).name.compare(section, Qt::CaseInsensitive) == 0)
                header = i;
        }
        end = int(lines.size());
    }

    int findKey(int header, int end, const QString& ident) const
    {
        for (int i = header + 1; i < end; ++i) {
            if (lines.at(i).kind == Line::Key && lines.at(i).name.compare(ident, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // The key lines of the first section of that name, each key at its first occurrence.
    QList<const Line*> sectionKeys(const QString& section) const
    {
        QList<const Line*> keys;
        int header = 0;
        int end = 0;
        find(section, header, end);
        if (header < 0)
            return keys;
        for (int i = header + 1; i < end; ++i) {
            const Line& l = lines.at(i);
            if (l.kind == Line::Key && findKey(header, i, l.name) < 0)
                keys.append(&l);
        }
        return keys;
    }

    Line parse(const QByteArray& raw) const
    {
        Line line;
        line.raw = raw;
        QByteArray body = raw;
        while (body.endsWith('\n') || body.endsWith('\r'))
            body.chop(1);
        const QString text = decode(body).trimmed();
        if (text.startsWith(QLatin1Char('['))) {
            const qsizetype close = text.indexOf(QLatin1Char(']'));
            line.kind = Line::Section;
            line.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
            return line;
        }
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')))
            return line;
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return line;
        line.kind = Line::Key;
        line.name = text.left(eq).trimmed();
        QString v = text.mid(eq + 1).trimmed();
        if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        line.value = v;
        return line;
    }

    Line make(const QString& text) const { return parse(encode(text) + "\r\n"); }

    // Makes sure the last line is ended before another is added after it.
    void terminateLast()
    {
        if (!lines.isEmpty() && !lines.last().raw.endsWith('\n') && !lines.last().raw.endsWith('\r'))
            lines.last().raw += "\r\n";
    }
};

TIniFile::TIniFile(const QString& fileName)
    : m_fileName(fileName)
{
}

TIniFile::Content TIniFile::load() const
{
    Content c;
    QFile f(LocalPath(m_fileName));
    if (!f.open(QIODevice::ReadOnly))
        return c;
    QByteArray bytes = f.readAll();
    static const QByteArray bom("\xEF\xBB\xBF", 3);
    QByteArray bomPrefix;
    if (bytes.startsWith(bom)) {
        c.utf8 = true;
        bomPrefix = bom;
        bytes.remove(0, 3);
    }
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype p = start;
        while (p < n && bytes.at(p) != '\n' && bytes.at(p) != '\r')
            ++p;
        if (p < n && bytes.at(p) == '\r')
            ++p;
        if (p < n && bytes.at(p) == '\n')
            ++p;
        c.lines.append(c.parse(bytes.mid(start, p - start)));
        start = p;
    }
    if (!bomPrefix.isEmpty()) {
        if (c.lines.isEmpty())
            c.lines.append(Line{});
        c.lines.first().raw.prepend(bomPrefix);
    }
    return c;
}

void TIniFile::save(const Content& content) const
{
    QSaveFile f(LocalPath(m_fileName));
    const auto fail = [&] {
        throw EInOutError(QStringLiteral("No se puede escribir el archivo de configuración \"%1\"").arg(m_fileName));
    };
    if (!f.open(QIODevice::WriteOnly))
        fail();
    for (const Line& l : content.lines) {
        if (f.write(l.raw) != l.raw.size())
            fail();
    }
    if (!f.commit())
        fail();
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const Content c = load();
    int header = 0;
    int end = 0;
    c.find(section, header, end);
    if (header < 0)
        return defaultValue;
    const int k = c.findKey(header, end, ident);
    return k < 0 ? defaultValue : c.lines.at(k).value;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    if (section.trimmed().isEmpty() || ident.trimmed().isEmpty())
        throw EInOutError(QStringLiteral("No se puede escribir en \"%1\": falta la sección o la clave").arg(m_fileName));
    Content c = load();
    int header = 0;
    int end = 0;
    c.find(section, header, end);
    if (header < 0) {
        c.terminateLast();
        c.lines.append(c.make(QLatin1Char('[') + section + QLatin1Char(']')));
        c.lines.append(c.make(ident + QLatin1Char('=') + value));
        save(c);
        return;
    }
    const int k = c.findKey(header, end, ident);
    if (k >= 0) {
        Line& line = c.lines[k];
        const bool ended = line.raw.endsWith('\n') || line.raw.endsWith('\r');
        QByteArray terminator;
        for (qsizetype i = line.raw.size() - 1; i >= 0 && (line.raw.at(i) == '\n' || line.raw.at(i) == '\r'); --i)
            terminator.prepend(line.raw.at(i));
        QByteArray lead;
        if (k == 0 && line.raw.startsWith("\xEF\xBB\xBF"))
            lead = "\xEF\xBB\xBF";
        Line fresh = c.parse(c.encode(line.name + QLatin1Char('=') + value) + (ended ? terminator : QByteArray()));
        fresh.raw.prepend(lead);
        line = fresh;
        save(c);
        return;
    }
    // After the last key of the section, else right after its header.
    int at = header;
    for (int i = header + 1; i < end; ++i) {
        if (c.lines.at(i).kind == Line::Key)
            at = i;
    }
    if (!c.lines.at(at).raw.endsWith('\n') && !c.lines.at(at).raw.endsWith('\r'))
        c.lines[at].raw += "\r\n";
    c.lines.insert(at + 1, c.make(ident + QLatin1Char('=') + value));
    save(c);
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    QString s = ReadString(section, ident, QString());
    bool ok = false;
    int v = 0;
    if (s.size() > 2 && s.at(0) == QLatin1Char('0') && (s.at(1) == QLatin1Char('x') || s.at(1) == QLatin1Char('X')))
        v = int(s.mid(2).toUInt(&ok, 16));
    else if (s.size() > 1 && s.at(0) == QLatin1Char('$'))
        v = int(s.mid(1).toUInt(&ok, 16));
    else
        v = s.toInt(&ok, 10);
    return ok ? v : defaultValue;
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::ReadSection(const QString& section, TStringList& keys) const
{
    keys.Clear();
    const Content c = load();
    for (const Line* l : c.sectionKeys(section))
        keys.Add(l->name);
}

void TIniFile::ReadSections(TStringList& sections) const
{
    sections.Clear();
    const Content c = load();
    QStringList seen;
    for (const Line& l : c.lines) {
        if (l.kind == Line::Section && !seen.contains(l.name, Qt::CaseInsensitive)) {
            seen.append(l.name);
            sections.Add(l.name);
        }
    }
}

void TIniFile::ReadSectionValues(const QString& section, TStringList& values) const
{
    values.Clear();
    const Content c = load();
    for (const Line* l : c.sectionKeys(section))
        values.Add(l->name + QLatin1Char('=') + l->value);
}

bool TIniFile::SectionExists(const QString& section) const
{
    TStringList keys;
    ReadSection(section, keys);
    return keys.Count() > 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    TStringList keys;
    ReadSection(section, keys);
    return keys.IndexOf(ident) >= 0;
}

void TIniFile::EraseSection(const QString& section)
{
    Content c = load();
    int header = 0;
    int end = 0;
    c.find(section, header, end);
    if (header < 0)
        return;
    QByteArray lead;
    if (header == 0 && c.lines.first().raw.startsWith("\xEF\xBB\xBF"))
        lead = "\xEF\xBB\xBF";
    c.lines.remove(header, end - header);
    if (!lead.isEmpty()) {
        if (c.lines.isEmpty())
            c.lines.append(Line{});
        c.lines.first().raw.prepend(lead);
    }
    save(c);
}

void TIniFile::DeleteKey(const QString& section, const QString& ident)
{
    Content c = load();
    int header = 0;
    int end = 0;
    c.find(section, header, end);
    if (header < 0)
        return;
    const int k = c.findKey(header, end, ident);
    if (k < 0)
        return;
    c.lines.removeAt(k);
    save(c);
}
