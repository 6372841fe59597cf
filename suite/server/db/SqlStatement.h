#pragma once

#include <QString>
#include <QStringList>

// A client statement with its ":NAME" markers turned into positional placeholders.
struct SqlStatement
{
    QString sql;             // the text with every marker replaced by "?"
    QStringList markers;     // the name behind each placeholder, in order
    QStringList names;       // distinct names (compared without case) in order of first use
    QList<qsizetype> places; // where each placeholder stands in sql

    // The text with the placeholders numbered $1, $2, ... (PostgreSQL's form).
    QString numbered() const;

    // Scans the text: markers are ':' followed by a name, outside quoted literals, quoted
    // identifiers and comments; "::" (a cast) is no marker. A second statement after ';' is
    // refused with EServerError; one trailing ';' is dropped.
    static SqlStatement Parse(const QString& text);
    // Parse's answer, kept for the calling thread's recent texts (clients send the same
    // statements over and over).
    static SqlStatement Parsed(const QString& text);

    // Position in names of a name, compared without case; -1 when absent.
    int indexOfName(const QString& name) const;
};
