#pragma once

#include "platform/values/StringList.h"

#include <QToolButton>

class TDataSet;
class TDCOMConnection;

// The look-up button: carries what a look-up dialog needs (connection, statement, title,
// column titles, the columns to return and where to put them) and receives the chosen
// row's values. Clicking runs the Click signal; the handler starts the dialog.
class TZPField : public QToolButton
{
    Q_OBJECT

public:
    explicit TZPField(QWidget* parent = nullptr);

    TDCOMConnection* Servidor = nullptr;
    TDataSet* DataSet = nullptr;      // destination dataset, optional
    TStringList SQL;                  // statement lines
    QString Titulo;
    TStringList Titulos;              // column titles, one per column
    TStringList Variables;            // the columns to return
    TStringList Valores;              // the chosen row's values, one per variable
    TStringList Destino;              // destination fields, one per variable
    QString LookUpField;
    QString LookUpValue;
    int Tag = 0;

signals:
    void Click();
};
