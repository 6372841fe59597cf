/*
 * Turns a field instruction into a MergeFieldRef once, then renders record values through it.
 * ParseMergeField has tokenize split the instruction into words and switches and reads them from
 * left to right, a switch taking the plain token after it as its argument. ApplyMergeField does
 * not alter the ref, so one parsed ref can serve many records.
 */
#include "platform/word/MergeField.h"

#include <QList>

namespace word {

namespace {

struct Token
{
    QString text;
    bool isSwitch = false;
};

// Straight and curly quotes are interchangeable, and the quotes themselves are dropped. MERGEFIELD
// "C01" \* Upper gives the words MERGEFIELD and C01, the switch \* and the word Upper.
QList<Token> tokenize(const QString& s)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('"') || c == QChar(0x201C) || c == QChar(0x201D)) {
            QString text;
            ++i;
            while (i < n && s.at(i) != QLatin1Char('"') && s.at(i) != QChar(0x201D) && s.at(i) != QChar(0x201C)) {
                // A backslash inside quotes takes the next character literally, so \" does not end
                // the text.
                if (s.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                text += s.at(i++);
            }
            ++i;
            tokens.append({text, false});
        } else if (c == QLatin1Char('\\') && i + 1 < n) {
            // A switch is the backslash and one character, so \b"Sr. " needs no space before its
            // argument.
            tokens.append({s.mid(i, 2), true});
            i += 2;
        } else {
            const qsizetype start = i;
            while (i < n && !s.at(i).isSpace() && s.at(i) != QLatin1Char('\\') && s.at(i) != QLatin1Char('"'))
                ++i;
            tokens.append({s.mid(start, i - start), false});
        }
    }
    return tokens;
}

}  // namespace

// Writes into ref only what the instruction mentions, so pass a fresh one. An unknown column name
// still answers true, with column -1.
bool ParseMergeField(const QString& instruction, const QHash<QString, int>& columns, MergeFieldRef& ref)
{
    const QList<Token> tokens = tokenize(instruction);
    if (tokens.isEmpty() || tokens.first().isSwitch
        || tokens.first().text.compare(QLatin1String("MERGEFIELD"), Qt::CaseInsensitive) != 0)
        return false;
    bool named = false;
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens.at(i);
        if (!t.isSwitch) {
            if (!named) {
                ref.column = columns.value(t.text.toCaseFolded(), -1);
                named = true;
            }
            continue;
        }
        const QString sw = t.text.toLower();
        const bool hasArg = i + 1 < tokens.size() && !tokens.at(i + 1).isSwitch;
        if (sw == QLatin1String("\\b") || sw == QLatin1String("\\f")) {
            // The argument is consumed here so that it is not taken for the field name: in
            // MERGEFIELD \b "Sr. " C01 the name is still C01.
            if (hasArg)
                (sw == QLatin1String("\\b") ? ref.before : ref.after) = tokens.at(++i).text;
        } else if (sw == QLatin1String("\\*")) {
            if (hasArg) {
                // An unlisted format, such as MERGEFORMAT, leaves the case mode set so far.
                const QString format = tokens.at(++i).text.toLower();
                if (format == QLatin1String("upper"))
                    ref.caseMode = MergeFieldRef::Upper;
                else if (format == QLatin1String("lower"))
                    ref.caseMode = MergeFieldRef::Lower;
                else if (format == QLatin1String("firstcap"))
                    ref.caseMode = MergeFieldRef::FirstCap;
                else if (format == QLatin1String("caps"))
                    ref.caseMode = MergeFieldRef::Caps;
            }
        } else if (sw == QLatin1String("\\@") || sw == QLatin1String("\\#")) {
            if (hasArg)
                ++i;
        }
    }
    return named;
}

QString ApplyMergeField(const MergeFieldRef& ref, const QString& raw)
{
    // Returning early keeps the texts before and after from showing around an empty value.
    if (raw.isEmpty())
        return raw;
    QString v = raw;
    switch (ref.caseMode) {
    case MergeFieldRef::Upper:
        v = v.toUpper();
        break;
    case MergeFieldRef::Lower:
        v = v.toLower();
        break;
    case MergeFieldRef::FirstCap:
        // Looks for the first letter, not the first character: "(ana" becomes "(Ana".
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (v.at(i).isLetter()) {
                v[i] = v.at(i).toUpper();
                break;
            }
        }
        break;
    case MergeFieldRef::Caps: {
        bool start = true;
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (v.at(i).isLetter()) {
                if (start)
                    v[i] = v.at(i).toUpper();
                start = false;
            } else {
                // Only white space starts a new word: "ana-maría lópez" becomes "Ana-maría López".
                start = v.at(i).isSpace();
            }
        }
        break;
    }
    case MergeFieldRef::None:
        break;
    }
    return ref.before + v + ref.after;
}

}  // namespace word
