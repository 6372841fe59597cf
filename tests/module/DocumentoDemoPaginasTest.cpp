// The demo templates with the demo payroll: every contract's document, as LibreOffice lays it
// out, takes the pages its kind is meant to take, no more.

#include "FormTestSupport.h"
#include "TestSupport.h"

#include "platform/values/DateTime.h"
#include "platform/word/LinkedDocument.h"
#include "platform/word/OfficeConverter.h"
#include "suite/components/RadioGroup.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/server/demo/DemoData.h"

#include <QLineEdit>
#include <QProcess>

#include <future>

namespace {

// The text of each page of a PDF.
QStringList PaginasPdf(const QString& pdf)
{
    // An empty path from findExecutable leaves nothing to run, so the caller checks for pdftotext
    // first. The "-" argument sends the text to standard output, where it is read once the process
    // ends or two minutes pass.
    QProcess proc;
    proc.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {pdf, QStringLiteral("-")});
    proc.waitForFinished(120000);
    QStringList paginas = QString::fromUtf8(proc.readAllStandardOutput()).split(QChar(u'\f'));
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // one. Kept, it would give the last record one page too many.
    if (!paginas.isEmpty() && paginas.last().trimmed().isEmpty())
        paginas.removeLast();
    return paginas;
}

class DocumentoDemoPaginas : public formtest::ModuloCargado
{
protected:
    void SetUp() override
    {
        formtest::ModuloCargado::SetUp();
        if (HasFatalFailure())
            return;
        // The lambda reads m_guardarComo when a dialog appears, not now, so each Documento call
        // can set its own path first.
        ResponderDialogos([this](const TDialogRequest&) { return m_guardarComo; });
        // The demo's whole last year of payroll: the pay statements list the most concepts.
        const QDate abierto = DemoFacts::LastPayrollMonth();
        // The range runs from 1 January to the last day of the open month: an open month of June
        // 2025 gives 1/1/2025 to 30/6/2025.
        const QDate inicio(abierto.year(), 1, 1);
        const QDate fin(abierto.year(), abierto.month(), abierto.daysInMonth());
        auto texto = [](QDate d) { return d.toString(QStringLiteral("d/M/yyyy")); };
        forma->EdtFecEla->setText(texto(QDate(abierto.year(), abierto.month(), 15)));
        forma->EdtFecHaber1->setText(texto(inicio));
        forma->EdtFecHaber2->setText(texto(fin));
        // The same range as in the two edits, held here as TDateTime values; the two forms must
        // agree.
        forma->gDtFecDesd = EncodeDate(uint16_t(inicio.year()), 1, 1);
        forma->gDtFecHast = EncodeDate(uint16_t(fin.year()), uint16_t(fin.month()), uint16_t(fin.day()));
        forma->gSmCodProt = DemoFacts::kRetroRuralPrototype;
        QDir().mkpath(LocalPath(QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk")));
        forma->ZBDBQbe1->Consultar({});
    }

    // Runs the kind over every contract of the company; the merged document and its records.
    std::pair<QString, int> Documento(int tipo, const QString& plantilla)
    {
        // One name per kind: earlier documents may still be converting in the background while the
        // next is produced, so a shared name could overwrite one in use.
        m_guardarComo = m_salida.filePath(QStringLiteral("tipo%1.docx").arg(tipo));
        forma->RgpTipoReporte->SetItemIndex(tipo);
        // Kind 6 has its own method; the others go through the accept button with the radio group
        // already set.
        const QString error = Falla([&] {
            if (tipo == 6)
                forma->GenerarResolucionRetroRural();
            else
                forma->BitBtnAceptaClick();
        });
        EXPECT_EQ(error, QString());
        const QString carpeta = tipo == 6 ? LocalPath(QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk\\ZTalvorn"))
                                          : LocalPath(forma->RutaTrabajoLocal());
        const QByteArray datos = zbtest::readFile(carpeta + QStringLiteral("/Talvorn.csv"));
        // The header line is not a record: 13 line ends mean 12 records. This holds while no value
        // contains a line break. An empty file gives -1, which the ASSERT_GT in the test stops.
        const int registros = int(datos.count('\n')) - 1;
        // Kinds 4 and 5 are read from the path answered to the dialog, the others from the merged
        // copy beside their data file.
        if (tipo == 4 || tipo == 5)
            return {m_guardarComo, registros};
        return {word::MergedCopyPath(carpeta + QLatin1Char('/') + plantilla), registros};
    }

    QTemporaryDir m_salida;
    QString m_guardarComo;
};

TEST_F(DocumentoDemoPaginas, EveryRecordOfTheDemoDataFillsItsOwnPagesOnly)
{
    if (!word::OfficeAvailable() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "LibreOffice or pdftotext not installed";
    // Each record's first page holds its title once. The resolutions' closing articles and signature
    // go together onto a second page when the first cannot hold them.
    struct Case { int tipo; const char* plantilla; const char* titulo; int paginas; } cases[] = {
        {0, "Talvorq.doc", "HOJA DE TRABAJO", 1},
        {2, "RHaberes.doc", "CONSTANCIA DE HABERES", 1},
        {3, "RFunciones.doc", "CERTIFICACIÓN DE FUNCIONES", 1},
        {4, "Resr.doc", "CONSIDERANDO:", 2},
        {5, "Resp.doc", "CONSIDERANDO:", 2},
        {6, "NmHoTraRu.doc", "CONSIDERANDO:", 1},
    };
    // Both vectors grow once per case, so index k is the same kind in pdfs, registros and cases.
    // If an assertion leaves the test early, the destructors of these futures still wait for their
    // conversions, so m_salida is not deleted under them.
    std::vector<std::future<QString>> pdfs;
    std::vector<int> registros;
    for (const Case& c : cases) {
        const auto [docx, n] = Documento(c.tipo, QString::fromLatin1(c.plantilla));
        ASSERT_TRUE(QFileInfo::exists(docx)) << c.plantilla;
        ASSERT_GT(n, 0) << c.plantilla;
        registros.push_back(n);
        const QString carpeta = m_salida.filePath(QStringLiteral("pdf%1").arg(c.tipo));
        QDir().mkpath(carpeta);
        // Path and folder are captured by value because the conversion outlives this turn of the
        // loop.
        pdfs.push_back(std::async(std::launch::async, [docx, carpeta] {
            return word::ConvertWithOffice(docx, QStringLiteral("pdf"), carpeta);
        }));
    }
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
    for (size_t k = 0; k < pdfs.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.plantilla);
        const QStringList paginas = PaginasPdf(pdfs[k].get());
        QList<int> inicios;
        for (int p = 0; p < paginas.size(); ++p)
            if (paginas[p].contains(QString::fromUtf8(c.titulo)))
                inicios << p;
        // Must stop here on a mismatch, since the loop below indexes inicios by record.
        ASSERT_EQ(inicios.size(), registros[k]);
        // The page count closes the last record: two records of two pages start at 0 and 2, and
        // with 4 added the differences are 2 and 2.
        inicios << int(paginas.size());
        for (int r = 0; r < registros[k]; ++r)
            EXPECT_EQ(inicios[r + 1] - inicios[r], c.paginas) << "record " << r + 1 << " from page " << inicios[r] + 1;
    }
}

}  // namespace
