/*
 * Rewrites a client's SQL in one left-to-right scan that turns named markers into placeholders and
 * copies literals, quoted identifiers, dollar quotes and comments unchanged. Parse fills the
 * markers, the distinct names and the placeholder positions while it builds the new text, and
 * numbered later relies on those positions to produce the $1, $2 form. Parsed puts a small cache
 * in front of Parse; it belongs to the calling thread, so it needs no lock.
 */
#include "suite/server/db/SqlStatement.h"

#include "platform/values/Exception.h"

#include <QHash>

namespace {

// A digit cannot open a name, so ":1" stays plain text; isNameChar admits digits from the second
// character on.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Length of a PostgreSQL dollar-quote tag ("$tag$" or "$$") at i, 0 when there is none.
int dollarTagLength(const QString& s, int i)
{
    if (s[i] != u'$')
        return 0;
    // For "$fn$ body" at 0, j stops on the second $ at index 3 and the answer is 4; for "$fn body"
    // it stops on the blank and the answer is 0.
    int j = i + 1;
    if (j < s.size() && s[j].isDigit())
        return 0;  // $1 is a positional parameter
    while (j < s.size() && isNameChar(s[j]))
        ++j;
    return (j < s.size() && s[j] == u'$') ? j - i + 1 : 0;
}

// End of the block comment opening at i; PostgreSQL nests them.
int commentEnd(const QString& s, int i)
{
    const int n = int(s.size());
    int depth = 0;
    int j = i;
    while (j < n) {
        if (s[j] == u'/' && j + 1 < n && s[j + 1] == u'*') {
            ++depth;
            j += 2;
        } else if (s[j] == u'*' && j + 1 < n && s[j + 1] == u'/') {
            j += 2;
            if (--depth == 0)
                return j;
        } else {
            ++j;
        }
    }
    return n;
}

} // namespace

SqlStatement SqlStatement::Parse(const QString& text)
{
    SqlStatement st;
    QString& out = st.sql;
    out.reserve(text.size());
    const int n = int(text.size());
    int i = 0;
    // Copies a whole token and moves i past it, so nothing inside the token is examined again.
    auto copyUntil = [&](int end) {
        out += QStringView(text).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            // E'...' strings take backslash escapes: \' does not end them.
            const bool escapes = c == u'\'' && i > 0 && (text[i - 1] == u'E' || text[i - 1] == u'e')
                                 && (i < 2 || !isNameChar(text[i - 2]));
            int j = i + 1;
            while (j < n) {
                if (escapes && text[j] == u'\\') {
                    // With a backslash as the last character this takes j past n; the qMin below
                    // brings it back.
                    j += 2;
                    continue;
                }
                if (text[j] == c) {
                    // A doubled quote stands for the character itself, as in 'it''s', and does not
                    // close the literal.
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(qMin(j + 1, n));
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            int j = text.indexOf(u'\n', i);
            copyUntil(j < 0 ? n : j);
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            copyUntil(commentEnd(text, i));
        } else if (int tag = dollarTagLength(text, i)) {
            const QString delim = text.mid(i, tag);
            int j = text.indexOf(delim, i + tag);
            copyUntil(j < 0 ? n : j + tag);
        } else if (c == u':') {
            if (i + 1 < n && text[i + 1] == u':') {
                // Both colons are taken at once; otherwise the second one in "x::int" would open a
                // marker named int.
                copyUntil(i + 2);
            } else if (i + 1 < n && isNameStart(text[i + 1])) {
                int j = i + 1;
                while (j < n && isNameChar(text[j]))
                    ++j;
                const QString name = text.mid(i + 1, j - i - 1);
                // Markers gets an entry per occurrence, names only the first spelling: ":Id"
                // followed by ":ID" gives two markers and one name.
                st.markers << name;
                if (st.indexOfName(name) < 0)
                    st.names << name;
                // Must be taken before the ? is appended, so that it is that character's index in
                // sql. Literals may hold a ? of their own, and places is what tells them apart.
                st.places << out.size();
                out += u'?';
                i = j;
            } else {
                copyUntil(i + 1);
            }
        } else if (c == u';') {
            // Only blanks and comments may follow.
            int j = i + 1;
            while (j < n) {
                if (text[j].isSpace()) {
                    ++j;
                } else if (text[j] == u'-' && j + 1 < n && text[j + 1] == u'-') {
                    int k = text.indexOf(u'\n', j);
                    j = k < 0 ? n : k;
                } else if (text[j] == u'/' && j + 1 < n && text[j + 1] == u'*') {
                    j = commentEnd(text, j);
                } else {
                    throw EServerError(QStringLiteral(
                        "Error: sólo se admite una sentencia SQL por solicitud"));
                }
            }
            i = n;
        } else if (c == u'?') {
            // A bare ? copied to sql would look like a placeholder with no entry in markers.
            throw EServerError(QStringLiteral(
                "Error: los parámetros de la sentencia se marcan con dos puntos y nombre"));
        } else {
            copyUntil(i + 1);
        }
    }
    return st;
}

int SqlStatement::indexOfName(const QString& name) const
{
    for (int k = 0; k < names.size(); ++k)
        if (names[k].compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

QString SqlStatement::numbered() const
{
    QString out;
    out.reserve(sql.size() + 2 * places.size());
    qsizetype from = 0;
    // With "a = ? AND b = ?" places holds 4 and 14, and the answer is "a = $1 AND b = $2". Numbers
    // follow occurrences, so a repeated name gets a new number each time.
    for (qsizetype k = 0; k < places.size(); ++k) {
        out += QStringView(sql).mid(from, places[k] - from);
        out += u'$' + QString::number(k + 1);
        from = places[k] + 1;
    }
    out += QStringView(sql).mid(from);
    return out;
}

SqlStatement SqlStatement::Parsed(const QString& text)
{
    constexpr qsizetype kKept = 64;
    // Long texts are parsed each time rather than held.
    constexpr qsizetype kLongest = 8192;
    if (text.size() > kLongest)
        return Parse(text);
    thread_local QHash<QString, SqlStatement> kept;
    const auto it = kept.constFind(text);
    if (it != kept.constEnd())
        return *it;
    // When Parse throws, nothing is stored, and the same text is refused again on the next call.
    SqlStatement st = Parse(text);
    if (kept.size() >= kKept)
        kept.clear();
    // The answer is returned by value, so emptying the cache does not touch statements handed out
    // earlier.
    kept.insert(text, st);
    return st;
}
