/*
 * Filters a dataset by example values typed per field. The dataset's statement is saved once as
 * the base, and each filter is built from that base, so conditions replace one another instead of
 * piling up. Ejecutar shows one edit per visible data field and hands the texts to Consultar,
 * which turns them into typed parameters and conditions and reopens the dataset. Zquery is the
 * direct way, adding a ready-made condition to the base. Conversion errors reach the dialog as
 * EConvertError and leave it open.
 */
#include "suite/components/TZBDBQbe.h"

#include "platform/data/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "suite/base/Application.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

const QString TZBDBQbe::kPrefijoParametro = QStringLiteral("QBE_");

TZBDBQbe::TZBDBQbe(QWidget* parent)
    : QPushButton(parent)
{
    setText(QStringLiteral("Query"));
    setToolTip(QStringLiteral("Query By Example"));
    // The click goes through the application's RunHandler instead of calling Ejecutar directly
    // from the slot.
    connect(this, &QPushButton::clicked, this, [this] { Application().RunHandler([this] { Ejecutar(); }); });
}

void TZBDBQbe::SetDataset(TClientDataSet* dataSet)
{
    m_dataSet = dataSet;
    // The saved base belongs to the previous dataset; the next query takes it again from the new
    // one.
    m_inicializado = false;
}

void TZBDBQbe::Inicializar(bool pBoAbrir)
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Query By Example: no tiene un conjunto de datos asignado"));
    // Whatever statement the dataset holds now becomes the base. Calling this while a filter is in
    // place would make that filter part of it.
    m_base = m_dataSet->CommandText();
    m_inicializado = true;
    m_ejemplos.clear();
    if (pBoAbrir) {
        m_dataSet->Close();
        m_dataSet->Open();
    }
}

void TZBDBQbe::Zquery(const QString& pStCondicion)
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Query By Example: no tiene un conjunto de datos asignado"));
    if (!m_inicializado)
        Inicializar(false);
    m_dataSet->Close();
    // The condition is appended as it is, so it must bring its own leading space and WHERE or AND.
    // Starting from the base drops the condition of an earlier call.
    m_dataSet->SetCommandText(m_base + pStCondicion);
    m_dataSet->Open();
}

namespace {

// Splits a leading comparison operator from an example.
QString Operador(QString& texto)
{
    // Two-character operators come first; otherwise ">=5" would match ">" and leave "=5" as the
    // value.
    static const QString operadores[] = {QStringLiteral("<>"), QStringLiteral(">="), QStringLiteral("<="),
                                         QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<")};
    const QString t = texto.trimmed();
    for (const QString& op : operadores) {
        if (t.startsWith(op)) {
            texto = t.mid(op.size()).trimmed();
            return op;
        }
    }
    texto = t;
    return QStringLiteral("=");
}

}  // namespace

// Answers the condition for one field and hands its value back through valor and tipo, so the
// user's text never enters the SQL. For an integer field SALDO, number 2 and example ">=100", the
// result is "SALDO >= :QBE_2" with the value 100.
QString TZBDBQbe::Comparacion(const TField& field, const QString& ejemplo, int numero, Variant& valor,
                              TFieldType& tipo) const
{
    QString texto = ejemplo;
    QString op = Operador(texto);
    const QString param = u':' + kPrefijoParametro + QString::number(numero);
    const QString nombre = field.FieldName();
    auto error = [&](const QString& detalle) {
        return EConvertError(QStringLiteral("El valor '%1' no es válido para el campo '%2'%3")
                                 .arg(ejemplo.trimmed(), field.DisplayLabel(),
                                      detalle.isEmpty() ? QString() : QStringLiteral(": ") + detalle));
    };
    // Reached when an operator stands alone, as in ">=".
    if (texto.isEmpty())
        throw error(QStringLiteral("falta el valor"));

    if (field.IsStringType()) {
        tipo = TFieldType::ftString;
        // "GAR*" becomes LIKE with the value "GAR%", and "<>GAR*" becomes NOT LIKE. An order
        // comparison makes no sense with a pattern and is refused.
        if (texto.contains(u'*') || texto.contains(u'%')) {
            if (op != QStringLiteral("=") && op != QStringLiteral("<>"))
                throw error(QStringLiteral("un patrón solo admite = o <>"));
            op = op == QStringLiteral("=") ? QStringLiteral("LIKE") : QStringLiteral("NOT LIKE");
            texto.replace(u'*', u'%');
        }
        // Both sides are put in upper case, so the comparison ignores case whatever the database's
        // collation.
        if (SQLUpperCase) {
            valor = Variant(texto.toUpper());
            return QStringLiteral("UPPER(%1) %2 %3").arg(nombre, op, param);
        }
        valor = Variant(texto);
        return QStringLiteral("%1 %2 %3").arg(nombre, op, param);
    }

    switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint: {
        int64_t n = 0;
        if (!TryStrToInt64(texto, n))
            throw error(QStringLiteral("se esperaba un número entero"));
        tipo = field.DataType() == TFieldType::ftLargeint ? TFieldType::ftLargeint : TFieldType::ftInteger;
        valor = field.DataType() == TFieldType::ftLargeint ? Variant(n) : Variant(int(n));
        // Fields other than ftLargeint take 32-bit values: 3000000000 parses as a number but is
        // refused here, and the exception keeps the narrowed value from being used.
        if (field.DataType() != TFieldType::ftLargeint && (n < INT32_MIN || n > INT32_MAX))
            throw error(QStringLiteral("el número está fuera de rango"));
        break;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: {
        double d = 0;
        if (!TryStrToFloat(texto, d))
            throw error(QStringLiteral("se esperaba un número"));
        // Currency and BCD fields are compared through a double as well.
        tipo = TFieldType::ftFloat;
        valor = Variant(d);
        break;
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTime: {
        // A copy, so that DateFormat applies to this parse without changing the application's
        // settings.
        TFormatSettings fs = FormatSettings();
        if (!DateFormat.isEmpty())
            fs.ShortDateFormat = DateFormat;
        TDateTime d = kNoDate;
        // A date-time field is parsed as a date too, so its comparison value carries no time of
        // day.
        const bool ok = field.DataType() == TFieldType::ftTime ? TryStrToTime(texto, d, fs)
                                                               : TryStrToDate(texto, d, fs);
        if (!ok)
            throw error(QStringLiteral("se esperaba una fecha (%1)").arg(fs.ShortDateFormat));
        tipo = field.DataType() == TFieldType::ftTime ? TFieldType::ftTime : TFieldType::ftDate;
        valor = Variant::fromDate(d);
        break;
    }
    // Accepts 1, S, SI, SÍ or TRUE and 0, N, NO or FALSE in either case; other texts are refused.
    case TFieldType::ftBoolean: {
        const QString t = texto.toUpper();
        if (t == QStringLiteral("1") || t == QStringLiteral("S") || t == QStringLiteral("SI")
            || t == QStringLiteral("SÍ") || t == QStringLiteral("TRUE"))
            valor = Variant(true);
        else if (t == QStringLiteral("0") || t == QStringLiteral("N") || t == QStringLiteral("NO")
                 || t == QStringLiteral("FALSE"))
            valor = Variant(false);
        else
            throw error(QStringLiteral("se esperaba S o N"));
        tipo = TFieldType::ftBoolean;
        break;
    }
    default:
        throw error(QStringLiteral("el campo no admite consultas por ejemplo"));
    }
    return QStringLiteral("%1 %2 %3").arg(nombre, op, param);
}

void TZBDBQbe::AsegurarCampos()
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Query By Example: no tiene un conjunto de datos asignado"));
    if (!m_inicializado)
        Inicializar(false);
    // Fields are known only after an opening, so one is made that returns no rows. Tag 1 suits a
    // base that already has a WHERE, to which AND can be added. The base itself stays unchanged.
    if (m_dataSet->FieldCount() == 0)
        Zquery(Tag == 1 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
}

void TZBDBQbe::Consultar(const QMap<QString, QString>& ejemplos)
{
    AsegurarCampos();
    QStringList condiciones;
    QList<QPair<QString, QPair<TFieldType, Variant>>> valores;
    int numero = 0;
    // Examples are converted before the filter touches the dataset, so a bad one raises with the
    // rows on display still open. The map runs in field-name order, and numbers go only to
    // examples that aren't blank.
    for (auto it = ejemplos.cbegin(); it != ejemplos.cend(); ++it) {
        if (it.value().trimmed().isEmpty())
            continue;
        const TField& field = m_dataSet->FieldByName(it.key());
        Variant valor;
        TFieldType tipo = TFieldType::ftUnknown;
        ++numero;
        condiciones.append(Comparacion(field, it.value(), numero, valor, tipo));
        valores.append({kPrefijoParametro + QString::number(numero), {tipo, valor}});
    }
    // The conditions go around the statement, so that they name the result's columns (aliases
    // included) whatever tables the statement joins.
    QString texto = m_base;
    // Without conditions the base runs as it was, which is how clearing the examples removes the
    // filter.
    if (!condiciones.isEmpty()) {
        QString base = m_base.trimmed();
        // A semicolon would end the statement inside the parentheses.
        while (base.endsWith(u';'))
            base.chop(1);
        // The line break before the closing parenthesis matters: a base ending in a "--" comment
        // would otherwise swallow it.
        texto = QStringLiteral("SELECT * FROM (\r\n") + base + QStringLiteral("\r\n) ZQBE WHERE ")
                + condiciones.join(QStringLiteral(" AND "));
    }
    m_dataSet->Close();
    m_dataSet->SetCommandText(texto);
    // Must follow SetCommandText, since the QBE_ parameters exist only once the new text has been
    // set.
    for (const auto& v : valores) {
        TParam& p = m_dataSet->ParamByName(v.first);
        p.SetDataType(v.second.first);
        p.SetValue(v.second.second);
    }
    // Kept after the conversions succeed, to fill in the edits the next time the dialog opens.
    m_ejemplos = ejemplos;
    if (Refrescar || !m_dataSet->Active())
        m_dataSet->Open();
}

bool TZBDBQbe::Ejecutar()
{
    // The form is built from the dataset's fields, so they must exist first.
    AsegurarCampos();
    QDialog dialogo(window());
    dialogo.setObjectName(QStringLiteral("FrmQbe"));
    dialogo.setWindowTitle(QStringLiteral("Query By Example"));
    auto* raiz = new QVBoxLayout(&dialogo);
    auto* area = new QScrollArea(&dialogo);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    auto* lista = new QWidget(area);
    auto* form = new QFormLayout(lista);
    QMap<QString, QLineEdit*> edits;
    for (const auto& f : m_dataSet->Fields()) {
        if (!f->Visible() || f->FieldKind() != TFieldKind::fkData)
            continue;
        auto* edit = new QLineEdit(m_ejemplos.value(f->FieldName()), lista);
        edit->setObjectName(QStringLiteral("edtQbe_") + f->FieldName());
        form->addRow(f->DisplayLabel(), edit);
        edits.insert(f->FieldName(), edit);
    }
    area->setWidget(lista);
    raiz->addWidget(area, 1);
    auto* ayuda = new QLabel(QStringLiteral("Escriba valores de ejemplo; puede anteponer =, <>, <, >, <= o >= "
                                            "y usar * en los textos."),
                             &dialogo);
    ayuda->setWordWrap(true);
    raiz->addWidget(ayuda);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset,
                                         &dialogo);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    botones->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtnQbeAceptar"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    botones->button(QDialogButtonBox::Reset)->setText(QStringLiteral("Limpiar"));
    raiz->addWidget(botones);
    // The lambdas hold references to locals of this method, which is sound because the dialog is
    // modal and exec returns before they go.
    connect(botones->button(QDialogButtonBox::Reset), &QPushButton::clicked, &dialogo, [&edits] {
        for (QLineEdit* e : edits)
            e->clear();
    });
    connect(botones, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
    connect(botones, &QDialogButtonBox::accepted, &dialogo, [&] {
        QMap<QString, QString> ejemplos;
        // Blank edits are passed along too; Consultar skips them.
        for (auto it = edits.cbegin(); it != edits.cend(); ++it)
            ejemplos.insert(it.key(), it.value()->text());
        try {
            // The dialog closes only after the query has run, so accepting means the filter is in
            // place.
            Consultar(ejemplos);
            dialogo.accept();
        } catch (const EConvertError& e) {
            MessageDlg(e.Message(), mtError, {mbOK});  // the dialog stays open for a correction
        }
    });
    // Grows by 30 per field up to 560: 5 fields give 270, and from 15 fields on the limit applies
    // and the list scrolls.
    dialogo.resize(420, qMin(560, 120 + 30 * int(edits.size())));
    // Points at a local dialog, so it is set only while exec runs and cleared straight after.
    m_dialogo = &dialogo;
    const bool ok = dialogo.exec() == QDialog::Accepted;
    m_dialogo = nullptr;
    return ok;
}
