#pragma once

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSet.h"

#include <QString>
#include <QStringList>

// Structure and record copies between datasets. Field-name lists are "A;B" texts; the
// skip lists of the record copies are arrays of names (trimmed, without regard to case).
class TbxDataSetHelper
{
public:
    static void CopyStructure(TClientDataSet& target, TDataSet& source, bool createAndOpen,
                              bool copyRequired);
    static void CopyStructureEx(TClientDataSet& target, TDataSet& source,
                                const QString& includeList, const QString& excludeList,
                                bool createAndOpen, bool copyRequired);
    static void AddCalculatedFields(TClientDataSet& target, TDataSet& source);
    static void CloneDataSet(TClientDataSet& target, TDataSet& source, bool withCalcFields,
                             bool copyRequired);
    static void CopyRecords(TDataSet& target, TDataSet& source);
    static void CopyRecordsExcept(TDataSet& target, TDataSet& source,
                                  const QStringList& skipFields);
    static void CopyRecord(TDataSet& target, TDataSet& source, const QStringList& skipFields);

private:
    static bool FieldAllowed(const QString& upperName, const QString& includeList,
                             const QString& excludeList);
    static bool NameInList(const QString& name, const QStringList& names);
};
