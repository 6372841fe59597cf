// The error report: the local error list and the rows of one log session.

#include "shared/UGnLibre.h"

#include "platform/report/DataSetAdapter.h"
#include "platform/report/Report.h"
#include "platform/report/ReportObjects.h"
#include "platform/report/TextLayout.h"

#include <QImage>
#include <QRegularExpression>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stays outside the unnamed
// one below. The explicit call keeps the embedded report available even when the code is linked
// from a static library.
static void IniciarRecursosRptErrores()
{
    Q_INIT_RESOURCE(RptErrores);
}

namespace {

const QColor kGrisLineaImpar(0xE9, 0xE9, 0xE9);

// The log's own tags around the code of each entry print as bold type; any other markup
// in the texts (a database's message) prints as written.
QString EntradaConFormato(const QString& pStTexto)
{
    // The first group is lazy, so the bold part ends at the first closing tag. The dot also
    // matches line feeds, because the text is split only at CR LF and a line may still hold a lone
    // one.
    static const QRegularExpression entrada(QStringLiteral("^<b>(.*?)</b>(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QStringList lineas;
    for (const QString& linea : pStTexto.split(QStringLiteral("\r\n"))) {
        const QRegularExpressionMatch m = entrada.match(linea);
        // Only the outer pair of tags is written back as markup; the code and the rest of the line
        // are both made literal. For "<b>12</b> a < b" the groups are "12" and " a < b", and the
        // second prints with its sign intact.
        if (m.hasMatch())
            lineas << QStringLiteral("<b>") + report::text::literalMarkup(m.captured(1)) + QStringLiteral("</b>")
                          + report::text::literalMarkup(m.captured(2));
        else
            lineas << report::text::literalMarkup(linea);
    }
    return lineas.join(u'\n');
}

}  // namespace

void TDtmGnLibre::CrearRptErrores()
{
    if (m_rptErrores)
        return;
    IniciarRecursosRptErrores();
    // The report is built in a local pointer and stored in the member at the end. If loading
    // raises, the member stays null and the next call builds it again.
    auto rpt = std::make_unique<report::Report>(QStringLiteral("RptErrores"));
    rpt->LoadFromFile(QStringLiteral(":/shared/reports/RptErrores.xml"));
    m_frxDtsErrorres = std::make_unique<report::DataSetAdapter>(QStringLiteral("CdsRptErrores"), &CdsRptErrores);
    m_frxDtsGnDloge = std::make_unique<report::DataSetAdapter>(QStringLiteral("QryGnDloge"), &QryGnDloge);
    // This adapter starts without a dataset; PrepararRptError gives it the caller's one on each
    // run.
    m_frxDtsGnEmpre = std::make_unique<report::DataSetAdapter>(QStringLiteral("QryGnEmpre"));
    rpt->AddDataSet(*m_frxDtsErrorres);
    rpt->AddDataSet(*m_frxDtsGnDloge);
    rpt->AddDataSet(*m_frxDtsGnEmpre);

    // Answers true only for the four names listed, and false tells the report that the name is not
    // handled here. A new variable must be added both to this list and to RptErroresGetValue.
    rpt->OnGetValue = [this](const QString& name, Variant& value) {
        static const char16_t* const propias[] = {u"gStCodUsua", u"gStNomProg", u"gStTituloReporte", u"gStRptDefinicion"};
        for (const char16_t* p : propias)
            if (name.compare(QString::fromUtf16(p), Qt::CaseInsensitive) == 0) {
                RptErroresGetValue(name, value);
                return true;
            }
        return false;
    };

    // The handlers keep the plain pointer because the local owner is moved into the member below;
    // the move does not change the report's address.
    report::Report* r = rpt.get();
    rpt->SetHandler(QStringLiteral("PageHeader1"), QStringLiteral("OnBeforePrint"), [this, r](report::ReportComponent&) {
        auto* logo = dynamic_cast<report::Picture*>(r->FindObject(QStringLiteral("PicLogo")));
        if (!logo)
            return;
        // The picture is set even when there is no company data or logo, so an image from an
        // earlier run does not remain.
        QImage imagen;
        TDataSet* empresa = m_frxDtsGnEmpre->dataSet();
        if (empresa && empresa->Active())
            if (TField* campo = empresa->FindField(QStringLiteral("BMP_REPO")))
                imagen.loadFromData(campo->AsBytes());
        logo->setImage(imagen);
    });
    // Each entry with its code in bold; odd lines on a light grey background.
    const auto rayado = [r](const QString& memo, TDataSet& ds) {
        // The memo name is copied because the handler outlives this call; the dataset is held by
        // reference and must be a member of the module.
        return [r, memo, &ds](report::ReportComponent&) {
            report::Memo* m = r->FindMemo(memo);
            if (!m)
                return;
            // The same memo object serves each row, so even rows must reset the colour or they
            // would keep the grey of the row before.
            m->fill = ds.RecNo() % 2 != 0 ? kGrisLineaImpar : QColor();
            m->setText(EntradaConFormato(ds.FieldByName(QStringLiteral("TXT_ERRO")).AsString()));
        };
    };
    rpt->SetHandler(QStringLiteral("MasterData1"), QStringLiteral("OnBeforePrint"),
                    rayado(QStringLiteral("mmTxtErro1"), CdsRptErrores));
    rpt->SetHandler(QStringLiteral("MasterData2"), QStringLiteral("OnBeforePrint"),
                    rayado(QStringLiteral("mmTxtErro2"), QryGnDloge));
    m_rptErrores = std::move(rpt);
}

report::Report& TDtmGnLibre::RptErrores()
{
    CrearRptErrores();
    return *m_rptErrores;
}

void TDtmGnLibre::RptErroresGetValue(const QString& VarName, Variant& Value)
{
    // The variable gStNomProg prints the program code. A title of exactly one blank becomes
    // "Reporte Errores", and an unknown name leaves the value untouched.
    if (VarName.compare(u"gStCodUsua", Qt::CaseInsensitive) == 0)
        Value = Variant(gStCodUsua);
    else if (VarName.compare(u"gStNomProg", Qt::CaseInsensitive) == 0)
        Value = Variant(gStCodProg);
    else if (VarName.compare(u"gStTituloReporte", Qt::CaseInsensitive) == 0)
        Value = Variant(gStTituloRpt == u" " ? QStringLiteral("Reporte Errores") : gStTituloRpt);
    else if (VarName.compare(u"gStRptDefinicion", Qt::CaseInsensitive) == 0)
        Value = Variant(gStRptDefinicion);
}

void TDtmGnLibre::PrepararRptError(int32_t pInSessionID, SClientDataSet& pQryGnEmpre)
{
    // Must come first: it creates the adapter used on the next line.
    CrearRptErrores();
    // The adapter keeps a pointer to the caller's dataset, so that dataset must stay alive while
    // the report can be prepared again.
    m_frxDtsGnEmpre->setDataSet(&pQryGnEmpre);
    QryGnDloge.Close();
    QryGnDloge.SetRemoteConnection(pQryGnEmpre.RemoteConnection());
    // Without a direct connection, the log query goes through the same remote server as the
    // company query.
    if (!pQryGnEmpre.RemoteConnection())
        QryGnDloge.SetRemoteServer(pQryGnEmpre.RemoteServer());
    // Created only when closed, so entries already in the local list are kept and an unused list
    // still prints as empty.
    if (!CdsRptErrores.Active())
        CdsRptErrores.CreateDataSet();
    // Reopening is forced because the session may have gained rows since the last run with the
    // same two values. Their order is that of the parameters in the QryGnDloge statement.
    ReConsultar(QryGnDloge, {Variant::fromSmallint(gSmCodigoEmpresa), Variant(pInSessionID)}, true);
    m_rptErrores->PrepareReport();
}

void TDtmGnLibre::GenerarRptError(int32_t pInSessionID, SClientDataSet& pQryGnEmpre, bool /*pBoCliente*/)
{
    PrepararRptError(pInSessionID, pQryGnEmpre);
    m_rptErrores->ShowPreparedReport();
}
