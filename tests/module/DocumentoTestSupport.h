/*
 * Supplies test rows, template and expected bytes for tests that accept a report kind and look at
 * the data file it writes. DocumentoModulo inserts its rows once per suite, then points the save
 * dialog, the shell open command and the file association at things a test can read back. A test
 * picks contracts with Seleccionar, runs Aceptar, and compares Datos() with Esperado(), which
 * joins Cabecera and Linea rows in the order given by Orden(). Expected rows are encoded with
 * ToAnsi, so the comparison is of bytes, not of decoded text.
 */
#pragma once

// The module loaded on a demo data folder with a few contracts of the document tests' own
// (company 1, contract numbers "DOC-A", "DOC-B", "DOC-C"), the save dialog answered by the test,
// and the associated program replaced by a script that records what it was asked to open.

#include "FormTestSupport.h"
#include "TestSupport.h"

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "platform/system/IniFile.h"
#include "platform/system/Shell.h"
#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/CodePage.h"
#include "platform/values/DateTime.h"
#include "platform/values/FormatSettings.h"
#include "platform/word/OoxmlPackage.h"
#include "shared/MontoEscrito.h"
#include "shared/uTbxConsultasZBO.h"
#include "suite/base/Application.h"
#include "suite/components/RadioGroup.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZBDBQbe.h"

#include <QDirIterator>
#include <QFile>
#include <QFileDevice>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTextEdit>

namespace doctest {

// The literals hold accented letters, so they are decoded as UTF-8; a Latin-1 reading would turn
// each such letter into two characters.
inline Variant T(const char* s)
{
    return Variant(QString::fromUtf8(s));
}

// Arguments go year, month, day, while the form's edits take day first: F(2026, 12, 15) is the
// date SetUp types as 15/12/2026.
inline Variant F(int y, int m, int d)
{
    return Variant::fromDate(EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d)));
}

// One data-file line as the expected values give it (already quoted where needed).
inline QByteArray Linea(const QStringList& valores)
{
    // The separator follows the last value too: {"a", "b"} gives "a;b;" and CR LF, and an empty
    // list gives CR LF alone. Values are not quoted here, so one holding a semicolon must arrive
    // already quoted.
    QString texto;
    for (const QString& v : valores)
        texto += v + QLatin1Char(';');
    return ToAnsi(texto + QStringLiteral("\r\n"));
}

// Builds the heading row from column numbers padded to two digits: 3 gives "C01;C02;C03;" and CR
// LF.
inline QByteArray Cabecera(int columnas)
{
    QStringList nombres;
    for (int c = 1; c <= columnas; ++c)
        nombres << QStringLiteral("C%1").arg(c, 2, 10, QLatin1Char('0'));
    return Linea(nombres);
}

// Fills runs of empty columns in an expected row; two of them passed to Linea come out as ";;" and
// CR LF.
inline QStringList Vacios(int n)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QString();
    return l;
}

// A word-processing package whose body holds one paragraph per merge field named.
inline QByteArray PlantillaDocx(const QStringList& campos)
{
    // One arg call replaces all the %1 marks, so the name appears in the label, the field
    // instruction and the shown result. It enters the XML as it stands and must hold no markup
    // characters.
    QString cuerpo;
    for (const QString& c : campos)
        cuerpo += QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%1: </w:t></w:r>"
                                 "<w:fldSimple w:instr=\" MERGEFIELD %1 \"><w:r><w:t>«%1»</w:t></w:r></w:fldSimple></w:p>")
                      .arg(c);
    // A reader finds the body in steps: the content types say what a part is, the root
    // relationship names word/document.xml, and only then is that part read. The three parts must
    // agree on that path.
    word::OoxmlPackage p;
    p.SetPart(QStringLiteral("[Content_Types].xml"),
              QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                                "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                                "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"));
    p.SetPart(QStringLiteral("_rels/.rels"),
              QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"));
    // The paragraphs go before sectPr, which has to be the last child of the body. The whole text
    // is encoded as UTF-8 to match the XML declaration, since the guillemets are not ASCII.
    p.SetPart(QStringLiteral("word/document.xml"),
              (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                              "<w:body>")
               + cuerpo
               + QStringLiteral("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr></w:body></w:document>"))
                  .toUtf8());
    return p.ToBytes();
}

// Rows are shared by the tests of a suite, while the script folder, the dialog answer and the
// three dates are set again for each test.
class DocumentoModulo : public formtest::ModuloCargado
{
protected:
    static void SetUpTestSuite()
    {
        // This static method hides the base one and gtest calls only this one, so the base set-up
        // has to be called by hand, before the contracts are inserted through the connection.
        formtest::ModuloCargado::SetUpTestSuite();
        CargarContratos();
    }

    void SetUp() override
    {
        // A fatal failure in the base set-up returns from that method only. Without the check
        // below, the lines after it would go on to use a form that may not have been loaded.
        formtest::ModuloCargado::SetUp();
        if (HasFatalFailure())
            return;
        // A save dialog takes the name in guardarComo.
        ResponderDialogos([this](const TDialogRequest& r) {
            // Counts the dialogs and keeps the latest request. The answer is read when the dialog
            // is asked for, so a test may set guardarComo at any moment before Aceptar.
            ++dialogosGuardar;
            dialogoGuardar = r;
            return guardarComo;
        });
        // A new folder for each test means the log does not exist until something is opened, which
        // Abiertos reports as an empty list.
        m_programa = std::make_unique<QTemporaryDir>();
        registroAbiertos = m_programa->filePath(QStringLiteral("abiertos.txt"));
        const QString guion = m_programa->filePath(QStringLiteral("abrir.sh"));
        // The script appends one line per argument, so several documents opened in a test pile up
        // in order. Only %1 is a mark for arg; the %s belongs to the shell's printf and stays.
        zbtest::touch(guion, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                                 .arg(registroAbiertos)
                                 .toUtf8());
        // The script is run directly and needs the execute bit; setPermissions replaces the whole
        // set, so reading and writing are named as well.
        QFile::setPermissions(guion, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        SetShellOpenCommand({guion});
        Asociar(guion);
        // The first date matches the rows settled on 15 December 2026. The other two enclose June
        // 2026, with rows on both end days and one on 1 July that falls outside.
        forma->EdtFecEla->setText(QStringLiteral("15/12/2026"));
        forma->EdtFecHaber1->setText(QStringLiteral("1/6/2026"));
        forma->EdtFecHaber2->setText(QStringLiteral("30/6/2026"));
    }

    void TearDown() override
    {
        // The command and the association are not members of the fixture and would still name a
        // script that is deleted with m_programa, so both are emptied.
        SetShellOpenCommand({});
        Asociar(QString());
        formtest::ModuloCargado::TearDown();
    }

    // Documents open with a program that records the file and stays open while the returned
    // flag file exists (20 s at most).
    QString AbrirHastaQueSeBorre()
    {
        // The flag must exist before the script starts, or its loop would end at once. The test
        // ends the wait by deleting the returned path.
        const QString bandera = m_programa->filePath(QStringLiteral("abierto"));
        zbtest::touch(bandera);
        const QString guion = m_programa->filePath(QStringLiteral("espera.sh"));
        // The file name is logged before the wait, so Abiertos() shows it while the program is
        // still running. The limit comes from 400 rounds of 0.05 s, which is 20 s.
        zbtest::touch(guion, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nn=0\n"
                                            "while [ -e '%2' ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done\n")
                                 .arg(registroAbiertos, bandera)
                                 .toUtf8());
        QFile::setPermissions(guion, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        SetShellOpenCommand({guion});
        Asociar(guion);
        return bandera;
    }

    // Selects the test contracts whose number matches the example ("DOC-*", "DOC-A").
    void Seleccionar(const QString& ejemplo)
    {
        // Goes through the form's own query by example. "DOC-*" takes DOC-A, DOC-B and DOC-C and
        // leaves out SIN-A, SIN-B and LAT-A.
        forma->ZBDBQbe1->Consultar({{QStringLiteral("nro_cont"), ejemplo}});
    }

    // The selected contracts' numbers in the dataset's order ("DOC-B", "DOC-A", ...).
    QStringList Orden() const
    {
        QStringList orden;
        // Although const, this walks the module's shared dataset and leaves its cursor past the
        // last row. Numbers are trimmed so they compare equal to plain literals.
        SClientDataSet& c = *DtmTalvorn->QryNmContr;
        for (c.First(); !c.Eof(); c.Next())
            orden << c.FieldByName(QStringLiteral("nro_cont")).AsString().trimmed();
        return orden;
    }

    // The expected file: the header, then the rows of each contract in the dataset's order.
    QByteArray Esperado(int columnas, const QStringList& orden, const std::function<QByteArray(const QString&)>& filas) const
    {
        // filas is called once per contract and may return several lines or none; with the order
        // DOC-B, DOC-A the rows of DOC-B come right after the header.
        QByteArray bytes = Cabecera(columnas);
        for (const QString& n : orden)
            bytes += filas(n);
        return bytes;
    }

    // Whole file, then row by row for a readable failure.
    static void CompararFilas(const QByteArray& datos, const QByteArray& esperado)
    {
        // Checks do not stop at the first difference, and the loop runs to the shorter list, so a
        // missing row shows as a size failure. Text ending in a line feed adds one empty last item
        // on both sides.
        EXPECT_EQ(datos, esperado);
        const QList<QByteArray> filas = datos.split('\n');
        const QList<QByteArray> esperadas = esperado.split('\n');
        EXPECT_EQ(filas.size(), esperadas.size());
        for (int i = 0; i < std::min(filas.size(), esperadas.size()); ++i)
            EXPECT_EQ(FromAnsi(filas[i]).toStdString(), FromAnsi(esperadas[i]).toStdString()) << "row " << i;
    }

    // Runs the accept button for a kind; the message of the error it raises, or "".
    QString Aceptar(int tipo)
    {
        // The handler is called directly, not through a click, so its exception reaches Falla
        // instead of the error box.
        forma->RgpTipoReporte->SetItemIndex(tipo);
        return Falla([&] { forma->BitBtnAceptaClick(); });
    }

    QString CarpetaTrabajo() const { return LocalPath(forma->RutaTrabajoLocal()); }
    // Read again at each call, so it must follow Aceptar.
    QByteArray Datos() const { return zbtest::readFile(CarpetaTrabajo() + QStringLiteral("/Talvorn.csv")); }

    // The paths the associated program was asked to open.
    QStringList Abiertos() const
    {
        const QByteArray texto = zbtest::readFile(registroAbiertos);
        // readFile answers with this text when the file is absent; here that means nothing was
        // opened.
        if (texto == "<missing>")
            return {};
        return QString::fromUtf8(texto).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Uses the loaded form's dataset for company 1, so it works only while the form exists. The
    // words come from the shared routine, so a test checks where they land, not how they are
    // spelled.
    static QString Palabras(double valor)
    {
        return MontoEnLetrasEmpresa(1, FrmTalvorn->CdsMontoLetras.get(), valor);
    }

    QString guardarComo;
    int dialogosGuardar = 0;
    TDialogRequest dialogoGuardar;
    QString registroAbiertos;

private:
    // Turns the column names into bind marks: COD_EMPR and COD_CARG give "VALUES (:COD_EMPR,
    // :COD_CARG)". The values are passed as a plain array, so each row must follow the order of
    // columnas.
    static void Insertar(TbxConsultasZBO& q, const QString& tabla, const QStringList& columnas,
                         const QList<QList<Variant>>& filas)
    {
        QStringList marcas;
        for (const QString& c : columnas)
            marcas << QStringLiteral(":") + c;
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(tabla, columnas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
        for (const QList<Variant>& f : filas)
            q.EjecutarSQL(sql, VarArrayOf(f));
    }

    // Splits at commas without trimming, so the lists are written with no blanks.
    static QStringList Columnas(const char* lista)
    {
        return QString::fromLatin1(lista).split(QLatin1Char(','));
    }

    static void CargarContratos()
    {
        // The query object borrows this connection; declared first, it is destroyed last.
        auto cnx = Conexion();
        TbxConsultasZBO q(nullptr, cnx.get());
        q.SetCodEmpr(1).Init();
        const Variant nada = Variant::Null();
        const Variant uno(1);

        // The names include outer blanks, a tab and accented letters, and the last two employees
        // have a null address and telephone.
        Insertar(q, QStringLiteral("BI_EMPLE"), Columnas("COD_EMPR,COD_EMPL,NOM_EMPL,APE_EMPL,DIR_RESI,TEL_RESI"),
                 {{uno, Variant(880000001.0), T("JOSÉ"), T("NÚÑEZ PEÑA"), T("CALLE 5 # 10-20"), T("3105551234")},
                  {uno, Variant(880000002.0), T(" MARÍA "), T("GÓMEZ\t"), T("VEREDA EL ALTO"), T("555")},
                  {uno, Variant(880000003.0), T("PEDRO"), T("PÁRAMO"), nada, nada},
                  {uno, Variant(880000004.0), T("ŁUKASZ"), T("NOWAK"), nada, nada}});
        // The first name holds a semicolon, the separator of the data file, and the second post
        // has a null grade.
        Insertar(q, QStringLiteral("BI_CARGO"), Columnas("COD_EMPR,COD_CARG,NOM_CARG,GRA_CARG"),
                 {{uno, T("DOC001"), T("AUXILIAR ADMINISTRATIVO; PLANTA"), T("AA")},
                  {uno, T("ABC"), T("conductor de vehículo"), nada}});
        // Twenty-five lines joined by CR LF go into a single text field of one row.
        QStringList funciones;
        for (int i = 1; i <= 25; ++i)
            funciones << QStringLiteral("Función %1 del cargo").arg(i);
        Insertar(q, QStringLiteral("BI_TEXCR"), Columnas("COD_EMPR,COD_CARG,TIP_TEXT,LIT_TEXT"),
                 {{uno, T("DOC001"), T("F"), Variant(funciones.join(QStringLiteral("\r\n")))}});

        // One name holds double quotes, which matter in quoted output. The loop after this list
        // adds 9201 to 9225, named CONCEPTO 01 to CONCEPTO 25.
        QList<QList<Variant>> conceptos{{uno, Variant(9101), T("SUELDO RETROACTIVO"), T("I"), T("S")},
                                        {uno, Variant(9102), T("APORTE SALUD"), T("E"), T("N")},
                                        {uno, Variant(9103), T("EMBARGO \"JUDICIAL\""), T("E"), T("S")},
                                        {uno, Variant(9104), T("PROVISIÓN"), T("P"), T("S")}};
        for (int i = 1; i <= 25; ++i)
            conceptos.append({uno, Variant(9200 + i), Variant(QStringLiteral("CONCEPTO %1").arg(i, 2, 10, QLatin1Char('0'))),
                              T("I"), T("N")});
        Insertar(q, QStringLiteral("NM_CONCE"), Columnas("COD_EMPR,COD_CONC,NOM_CONC,TIP_CONC,RES_SALD"), conceptos);
        Insertar(q, QStringLiteral("NM_TPROT"), Columnas("COD_EMPR,COD_PROT,NOM_PROT"),
                 {{uno, Variant(77), T("RETROACTIVO DE PRUEBA")}});
        // Prototype 77 lists 9101 and 9102 only, so the accumulated row of 9103 in March lies
        // outside it.
        Insertar(q, QStringLiteral("NM_PROTO"), Columnas("COD_EMPR,COD_PROT,COD_CONC"),
                 {{uno, Variant(77), Variant(9101)}, {uno, Variant(77), Variant(9102)}});

        // DOC-A has every listed column filled. DOC-B has no appointment or retirement data, and
        // DOC-C has a FEC_DEJA but no FEC_VENC.
        Insertar(q, QStringLiteral("NM_CONTR"),
                 Columnas("COD_EMPR,COD_EMPL,NRO_CONT,FEC_CONT,FEC_INGR,FEC_VENC,IND_ACTI,FEC_NOMB,RES_NOMB,"
                          "FEC_DEJA,RES_DEJA,FEC_RESO,COD_CARG,SUE_BASI"),
                 {{uno, Variant(880000001.0), T("DOC-A"), F(1995, 3, 10), F(1995, 3, 15), F(2025, 6, 30), T("I"),
                   F(1995, 3, 1), T("R-100"), F(2025, 4, 29), T("RD-7"), F(2025, 5, 2), T("DOC001"),
                   Variant(1234567.5)},
                  {uno, Variant(880000002.0), T("DOC-B"), F(2003, 2, 1), F(2003, 2, 10), F(2026, 11, 30), T("A"), nada,
                   nada, nada, nada, nada, T("ABC"), Variant(900000.0)},
                  {uno, Variant(880000003.0), T("DOC-C"), F(2010, 1, 1), F(2010, 1, 1), nada, T("A"), nada, nada,
                   F(2026, 1, 29), nada, nada, T("ABC"), Variant(1200000.0)},
                  // Without a start date; retired without a retirement date.
                  {uno, Variant(880000003.0), T("SIN-A"), F(2010, 1, 1), nada, F(2026, 6, 30), T("A"), nada, nada,
                   nada, nada, nada, T("ABC"), Variant(1200000.0)},
                  {uno, Variant(880000003.0), T("SIN-B"), F(2010, 1, 1), F(2010, 1, 1), F(2026, 6, 30), T("I"), nada,
                   nada, nada, nada, nada, T("ABC"), Variant(1200000.0)},
                  // A name the data file's code page cannot hold.
                  {uno, Variant(880000004.0), T("LAT-A"), F(2010, 1, 1), F(2010, 1, 1), F(2026, 6, 30), T("A"), nada,
                   nada, nada, nada, nada, T("ABC"), Variant(1200000.0)}});

        const QStringList acum = Columnas("COD_EMPR,COD_EMPL,NRO_CONT,FEC_ACUM,TIP_NOMI,COD_CONC,SEC_CONC,VAL_ACUM,VAL_TOTA");
        // Takes its arguments in the order of acum, with the company fixed at 1. Only VAL_TOTA may
        // be null, so it is passed as a Variant.
        auto valor = [&](double empl, const char* cont, Variant fecha, const char* tipo, int conc, int sec, double v,
                         Variant tota) {
            return QList<Variant>{uno, Variant(empl), T(cont), fecha, T(tipo), Variant(conc), Variant(sec), Variant(v), tota};
        };
        // Settled on the elaboration date (kinds 4 and 5).
        QList<QList<Variant>> filas{
            valor(880000001, "DOC-A", F(2026, 12, 15), "D", 9101, 0, 1500000, Variant(2000000.0)),
            valor(880000001, "DOC-A", F(2026, 12, 15), "D", 9102, 0, 60000, nada),
            valor(880000001, "DOC-A", F(2026, 12, 15), "D", 9103, 0, 40000, Variant(300000.0)),
            valor(880000002, "DOC-B", F(2026, 12, 15), "D", 9101, 0, 200000, nada),
            // Another day's settlement is not the resolution's.
            valor(880000002, "DOC-B", F(2026, 12, 14), "D", 9102, 0, 99999, nada),
            // The pay statement's range, June 2026 (kind 2).
            valor(880000001, "DOC-A", F(2026, 6, 15), "N", 9101, 0, 200000, Variant(500000.0)),
            valor(880000001, "DOC-A", F(2026, 6, 30), "N", 9101, 0, 200000, Variant(500000.0)),
            valor(880000001, "DOC-A", F(2026, 6, 30), "N", 9102, 0, 650000, nada),
            valor(880000001, "DOC-A", F(2026, 6, 1), "N", 9104, 0, 100000, Variant(0.0)),
            valor(880000001, "DOC-A", F(2026, 7, 1), "N", 9102, 0, 1, nada),
            // Retroactive values of the prototype (kind 6): a deduction, then an income.
            valor(880000001, "DOC-A", F(2026, 2, 28), "X", 9102, 0, 150000, nada),
            valor(880000002, "DOC-B", F(2026, 3, 31), "X", 9101, 0, 80000, nada),
            valor(880000002, "DOC-B", F(2026, 3, 31), "X", 9103, 0, 5, nada),  // not of the prototype
        };
        // Twenty-five concepts in range for DOC-C.
        for (int i = 1; i <= 25; ++i)
            filas.append(valor(880000003, "DOC-C", F(2026, 6, 10), "N", 9200 + i, 0, 1000, nada));
        // In June 2026 DOC-A earns 200000 + 200000 = 400000 and has 650000 deducted, which nets to
        // -250000. DOC-C gets 25 rows of 1000, 25000 in total.
        Insertar(q, QStringLiteral("NM_ACUMU"), acum, filas);

        // Three salary steps for DOC-A; the last equals the SUE_BASI of its contract row,
        // 1234567.5.
        Insertar(q, QStringLiteral("NM_HSUEL"), Columnas("COD_EMPR,COD_EMPL,NRO_CONT,FEC_NOVE,RMT_HSUE,SUE_BASI"),
                 {{uno, Variant(880000001.0), T("DOC-A"), F(2024, 1, 1), Variant(1), Variant(1000000.0)},
                  {uno, Variant(880000001.0), T("DOC-A"), F(2025, 7, 1), Variant(2), Variant(1100000.0)},
                  {uno, Variant(880000001.0), T("DOC-A"), F(2026, 3, 1), Variant(3), Variant(1234567.5)}});
        Insertar(q, QStringLiteral("NM_CESAN"), Columnas("COD_EMPR,COD_EMPL,NRO_CONT,FEC_CESA,TIP_CESA"),
                 {{uno, Variant(880000001.0), T("DOC-A"), F(2024, 6, 30), T("P")},
                  {uno, Variant(880000003.0), T("DOC-C"), F(2020, 6, 30), T("Q")}});
    }

    // Holds the scripts, the flag and the log; the folder is removed with the fixture, after
    // TearDown.
    std::unique_ptr<QTemporaryDir> m_programa;
};

}  // namespace doctest
