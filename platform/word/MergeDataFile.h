#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The merge data file "Talvorn.csv": a header row "C01;C02;...;Cnn;" and then one row per
// record; every value is followed by ";", each row ends in CR LF, text in Windows-1252 without
// a byte-order mark. A value holding ";", a double quote, CR or LF is enclosed in double quotes
// with its inner quotes doubled; every other value is written as it is, unquoted.
namespace word {

// "C01", "C02", ... up to the given count (two digits at least).
QStringList MergeHeaderNames(int columnCount);
// The header row of the given number of columns, CR LF included.
QByteArray EncodeHeader(int columnCount);
// One row: each value (quoted when it must be) followed by ";", then CR LF.
QByteArray EncodeRow(const QStringList& values);

// The rows of a data file, header first. Accepts CR LF, LF or CR row ends; blank lines are
// skipped; the ";" after the last value of a row is optional.
QList<QStringList> DecodeMergeData(const QByteArray& bytes);
// The same read from a file (Windows or native path); EInOutError naming it when unreadable.
QList<QStringList> ReadMergeDataFile(const QString& path);

}  // namespace word
