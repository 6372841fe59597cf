#pragma once

#include "platform/values/StringList.h"
#include "platform/values/Variant.h"

#include <QString>

// The current local moment as text: year, two-digit month and day (with "-"
// between them when pSeparadores), then two-digit hour, minute and second (with
// ":" between them, and a leading blank after a written date, when pSeparadores).
QString TimeStampText(bool pSeparadores, bool pFecha, bool pHora);

// The item at pIndex, or pDefault when the list has no such item.
QString StringListItemDef(const TStringList& pLista, int pIndex, const QString& pDefault);

// Refills the list from the text split at the first character of pSeparador
// (a blank when it is empty); items starting with a double quote are read as
// quoted items. Returns the list itself.
TStringList& StringListSplit(TStringList& pLista, const QString& pTexto, const QString& pSeparador);

// Variant kind tests (type code with the array and by-reference flags masked off).
struct TbxVariantHelper
{
    static bool IsBoolean(const Variant& v);       // code 11
    static bool IsDate(const Variant& v);          // code 7
    static bool IsNullOrEmpty(const Variant& v);   // unassigned, cleared or null
    static bool IsNumeric(const Variant& v);       // codes 2..6 and 16..21
    static bool IsText(const Variant& v);          // codes 256 and 258 (not the COM string, 8)
    static QString ToText(const Variant& v);       // null gives ""
    static int VarArrayCount(const Variant& v);    // high bound of the first dimension + 1; 0 when no array
};
