#pragma once

#include "platform/data/FieldType.h"
#include "platform/values/Variant.h"

#include <QMap>
#include <QPushButton>
#include <QString>

class QDialog;
class TClientDataSet;
class TField;

// Query by example: a dialog lists the dataset's fields by their display labels; the example
// values typed there become conditions on the result of the dataset's statement. Every value travels
// as a bound parameter of the field's type; an example may start with =, <>, <, >, <= or >=,
// and a text with * or % is matched with LIKE.
class TZBDBQbe : public QPushButton
{
    Q_OBJECT

public:
    explicit TZBDBQbe(QWidget* parent = nullptr);

    int Tag = 0;                 // 1: the statement already has a WHERE (for Zquery's callers)
    bool SQLUpperCase = false;   // texts compared in upper case
    bool PermiteFiltro = false;  // kept for the forms that set it; conditions always go to the statement
    bool Refrescar = true;       // reopen the dataset after a query
    QString DateFormat;          // short date form for date examples (empty: the platform's)

    TClientDataSet* Dataset() const { return m_dataSet; }
    void SetDataset(TClientDataSet* dataSet);
    // Takes the dataset's current statement as the base of every query; opens it when asked.
    void Inicializar(bool pBoAbrir);
    // Runs the base statement followed by the given text.
    void Zquery(const QString& pStCondicion);
    // Runs the base statement with the conditions of the examples (field name -> example);
    // raises EConvertError with a clear message when an example does not fit its field.
    void Consultar(const QMap<QString, QString>& ejemplos);
    // Shows the dialog; true when the user ran a query.
    bool Ejecutar();
    // The open dialog while Ejecutar runs, else nullptr.
    QDialog* Dialogo() const { return m_dialogo; }

    QString SentenciaBase() const { return m_base; }
    QMap<QString, QString> Ejemplos() const { return m_ejemplos; }

    static const QString kPrefijoParametro;  // "QBE_"

private:
    QString Comparacion(const TField& field, const QString& ejemplo, int numero, Variant& valor,
                        TFieldType& tipo) const;
    void AsegurarCampos();

    TClientDataSet* m_dataSet = nullptr;
    QString m_base;
    bool m_inicializado = false;
    QMap<QString, QString> m_ejemplos;
    QDialog* m_dialogo = nullptr;
};
