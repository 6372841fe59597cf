#pragma once

#include "platform/spreadsheet/Spreadsheet.h"

#include <QByteArray>
#include <QString>

// Helpers shared by the spreadsheet's own sources.
namespace spreadsheet {

// The message of a call that the spreadsheet refuses.
QString ApplicationError();
// "" for Normal, the canonical name of a known style, a null text for an unknown one.
QString StyleName(const QString& name);
// The number format of a style ("General" for Normal).
QString StyleNumberFormat(const QString& style);
QString EffectiveNumberFormat(const TCellFormat& format);
// The user's short date pattern as a number format ("dd/mm/yyyy").
QString LocaleShortDateFormat();
// The file's name for a line style and weight ("thin", "mediumDashed"...); null when invalid,
// empty for xlLineStyleNone.
QString BorderStyleName(int lineStyle, int weight);
void BorderFromName(const QString& name, int& lineStyle, int& weight);

// Raises ApplicationError() when the formula cannot be read.
void CheckFormulaSyntax(const QString& formula);
// The formula with its references at or after index moved by count rows (or columns).
QString ShiftFormula(const QString& formula, int index, int count, bool rows);

// Built-in number formats of the workbook files.
QString BuiltinNumberFormat(int id);  // null when unknown
int BuiltinNumberFormatId(const QString& code);  // -1 when not built in

QByteArray WriteXlsx(TWorkbook& workbook);
void ReadXlsx(TWorkbook& workbook, const QByteArray& bytes, const QString& fileName);
QByteArray WriteCsv(TWorksheet& sheet);
void ReadCsv(TWorksheet& sheet, const QByteArray& bytes);

}  // namespace spreadsheet
