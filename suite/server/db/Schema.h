#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// The server's database: its tables, and how dates are stored on each engine.

enum class SqlEngine { SQLite, PostgreSQL };

// QSQLITE or QPSQL; any other driver raises EDatabaseError.
SqlEngine EngineOf(const QSqlDatabase& db);

// Creates every missing table and index, in one transaction; running it again changes
// nothing. Raises EDatabaseError with the engine's message when a statement fails.
void CreateSchema(QSqlDatabase& db);

// The schema's statements for an engine, in the order they run.
QStringList SchemaStatements(SqlEngine engine);

// The value to bind for a date column: on SQLite the day count from 30 December 1899
// (a double, so that subtracting two dates gives days), on PostgreSQL the QDate itself.
// An invalid date gives null.
QVariant StoredDate(const QSqlDatabase& db, QDate date);
// The same for a date and time; on SQLite the fraction is the time of day.
QVariant StoredDateTime(const QSqlDatabase& db, const QDateTime& dateTime);

// Reads a stored date back: a day count (integer or double), a QDate, a QDateTime or ISO
// text. Null, empty or unreadable values give an invalid date.
QDate DateFromStored(const QVariant& value);
QDateTime DateTimeFromStored(const QVariant& value);

// Catalogue of the declared columns, read from the schema itself.
enum class ColumnKind { SmallInt, Integer, Float, String, Memo, Date, DateTime, Blob };

struct SchemaColumn
{
    QString table;   // upper case, as declared
    QString name;
    ColumnKind kind = ColumnKind::String;
    int size = 0;    // characters of a VARCHAR; 0 otherwise
    bool notNull = false;
};

// Every column of every table, in declaration order.
const QList<SchemaColumn>& SchemaColumns();
// The column of that table (names compared without regard to case), or nullptr.
const SchemaColumn* FindSchemaColumn(const QString& table, const QString& name);
// The first declared column of that name in any table, or nullptr. Columns of one name
// share their kind across tables.
const SchemaColumn* FindSchemaColumn(const QString& name);
// The tables, in declaration order.
QStringList SchemaTables();
