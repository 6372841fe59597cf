#include "FormTestSupport.h"

#include "module/UNmSlPro.h"
#include "platform/system/Shell.h"
#include "platform/system/WinPath.h"
#include "shared/DLLUFORM.h"
#include "suite/base/Application.h"
#include "suite/components/RadioGroup.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/components/TZPField.h"
#include "suite/server/demo/DemoData.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

namespace {

using formtest::ModuloCargado;

class SlProSelector : public ModuloCargado
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides forma, on which the picker is built.
        ModuloCargado::SetUp();
        selector = std::make_unique<TFrmNmSlPro>(forma);
        // Called by hand: the constructor alone does not stand for a fully prepared picker here.
        selector->FormCreate();
    }

    void TearDown() override
    {
        // The picker was built on forma, so it has to go before the base tear-down takes the form
        // away.
        selector.reset();
        ModuloCargado::TearDown();
    }

    std::unique_ptr<TFrmNmSlPro> selector;
};

TEST_F(SlProSelector, KeyFilterLetsDigitsAndEditingKeysThrough)
{
    // The filter refuses a key by setting it to the null character and leaves an accepted one
    // unchanged. Not every control code passes: 7, 8, 9 and 13 do, 22 and 27 do not.
    const struct
    {
        char16_t tecla;
        bool pasa;
    } casos[] = {{u'0', true}, {u'5', true}, {u'9', true}, {7, true},    {8, true},    {9, true},   {13, true},
                 {u'a', false}, {u' ', false}, {u'-', false}, {u'.', false}, {22, false}, {27, false}, {u'Ñ', false}};
    for (const auto& c : casos) {
        QChar key(c.tecla);
        selector->EdtCodProtKeyPress(key);
        EXPECT_EQ(key, c.pasa ? QChar(c.tecla) : QChar()) << int(c.tecla);
    }

    // Typed into the edit: the letters vanish, backspace still works.
    QTest::keyClicks(selector->EdtCodProt, QStringLiteral("1a2b"));
    // Of "1a2b" only the two digits arrive, which shows that the filter is wired to real key
    // presses and not just callable.
    EXPECT_EQ(selector->EdtCodProt->text(), QStringLiteral("12"));
    QTest::keyClick(selector->EdtCodProt, Qt::Key_Backspace);
    EXPECT_EQ(selector->EdtCodProt->text(), QStringLiteral("1"));
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(SlProSelector, TheNameFollowsTheCode)
{
    // The rows run in order on one picker, so an empty name also proves that the previous one was
    // cleared: 11 finds a name, 111 matches nothing and must blank it.
    const struct
    {
        QString codigo;
        QString nombre;
    } casos[] = {
        {QStringLiteral("1"), QStringLiteral("NÓMINA MENSUAL DE PLANTA")},
        {QStringLiteral("11"), QStringLiteral("RETROACTIVO INCREMENTO SALARIAL 2026")},
        {QStringLiteral("111"), QString()},
        {QStringLiteral("12"), QStringLiteral("RETROACTIVO RURAL 2026")},
        {QString(), QString()},
        {QStringLiteral("0"), QString()},
    };
    for (const auto& c : casos) {
        selector->EdtCodProt->setText(c.codigo);
        EXPECT_EQ(selector->EdtNomProt->text(), c.nombre) << c.codigo.toStdString();
    }
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();

    // A pasted text that is no number fails with the conversion error.
    selector->EdtCodProt->setText(QStringLiteral("1a"));
    // Setting the text runs the change handler through the signal, where the error ends up as one
    // dialog.
    ASSERT_EQ(mensajes.size(), 1);
    EXPECT_TRUE(mensajes.first().contains(QStringLiteral("1a"))) << mensajes.first().toStdString();
    // The edit still holds "1a", so a direct call meets the same text; with no signal in between,
    // the exception reaches the caller.
    EXPECT_THROW(selector->EdtCodProtChange(), EConvertError);
}

TEST_F(SlProSelector, AcceptChecksTheCodeAndKeepsThePickerOpenOnAFailure)
{
    // An empty code has its own message. A code that is a number but has no prototype, such as 999
    // or 0, gets the other one.
    const struct
    {
        QString codigo;
        QString mensaje;
    } fallas[] = {
        {QString(), QStringLiteral("Debe ingresar un Prototipo de Retroactivo válido...")},
        {QStringLiteral("999"), QStringLiteral("El Prototipo de Retroactivo seleccionado no existe o no es válido...")},
        {QStringLiteral("0"), QStringLiteral("El Prototipo de Retroactivo seleccionado no existe o no es válido...")},
    };
    // Set when the dialog really appears. Without it, a picker that never showed would skip the
    // checks inside the lambda and the test could still pass.
    bool visto = false;
    AlMostrar<TFrmNmSlPro>(
        [&](TFrmNmSlPro& p) {
            for (const auto& f : fallas) {
                mensajes.clear();
                p.EdtCodProt->setText(f.codigo);
                // The focus is first moved to the button, so finding it on the code edit
                // afterwards proves that the failed accept put it there.
                p.BitBtn1->setFocus();
                p.BitBtn1->click();
                EXPECT_EQ(mensajes, QStringList{f.mensaje}) << f.codigo.toStdString();
                EXPECT_TRUE(p.isVisible()) << f.codigo.toStdString();
                EXPECT_EQ(p.focusWidget(), p.EdtCodProt) << f.codigo.toStdString();
            }
            mensajes.clear();
            p.EdtCodProt->setText(QString::number(DemoFacts::kRetroRuralPrototype));
            p.BitBtn1->click();
            EXPECT_FALSE(p.isVisible());
        },
        &visto);
    EXPECT_EQ(selector->ShowModal(), mrOk);
    EXPECT_TRUE(visto);
    // The accepted code stays in this field after the dialog has closed, which is where a caller
    // reads it.
    EXPECT_EQ(selector->gSmCodProt, DemoFacts::kRetroRuralPrototype);
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();

    // Closed any other way: cancel.
    AlMostrar<TFrmNmSlPro>([](TFrmNmSlPro& p) { p.close(); });
    // The same picker is shown a second time, so the accepted result of the first round must not
    // leak into this one.
    EXPECT_EQ(selector->ShowModal(), mrCancel);
}

TEST_F(SlProSelector, ShowsWithItsCaptionCentredOnTheScreenNotOnTheMainForm)
{
    // The main form sits in a corner of the screen, as embedded in the host.
    forma->show();
    // The form's centre is now at (159, 119). On a larger screen that is far from the middle, so a
    // picker centred on its parent would fail the check below.
    forma->setGeometry(0, 0, 320, 240);
    QRect pantalla;
    QPoint centro;
    QString titulo;
    bool visto = false;
    AlMostrar<TFrmNmSlPro>(
        [&](TFrmNmSlPro& p) {
            titulo = p.windowTitle();
            // The positions are copied while the picker is on screen and compared only after it
            // has closed.
            pantalla = p.screen()->availableGeometry();
            centro = p.frameGeometry().center();
        },
        &visto);
    selector->ShowModal();
    forma->hide();
    ASSERT_TRUE(visto);
    EXPECT_EQ(titulo, QStringLiteral("Prototipo Resolución de Retroactivo"));
    // The horizontal and vertical distances together may reach 4 pixels, which leaves room for
    // rounding.
    EXPECT_LE((centro - pantalla.center()).manhattanLength(), 4)
        << centro.x() << "," << centro.y() << " on " << pantalla.width() << "x" << pantalla.height();
}

TEST_F(SlProSelector, LookUpListsTheCompanysPrototypesAndPutsTheChosenCode)
{
    // The look-up shows this shared dialog, so it must exist before the field is clicked.
    ASSERT_NE(Captura, nullptr);
    EXPECT_EQ(selector->ZPFieldCodProt->Servidor, forma->DCOMCnction);
    int filas = 0;
    QString titulo;
    AlMostrar<TCaptura>([&](TCaptura& c) {
        titulo = c.windowTitle();
        // Copied while the list is open, since the check runs after the dialog has closed.
        filas = c.CdsTmp->RecordCount();
        EXPECT_EQ(c.CdsTmp->Fields()[0].DisplayLabel(), QStringLiteral("Código"));
        EXPECT_EQ(c.CdsTmp->Fields()[1].DisplayLabel(), QStringLiteral("Nombre"));
        ASSERT_TRUE(c.CdsTmp->Locate(QStringLiteral("COD_PROT"), Variant(DemoFacts::kRetroRuralPrototype)));
        c.BitBtnAceptar->click();
    });
    // Returns only when the list has been closed, so the code and the SQL text can be checked
    // right after it.
    emit selector->ZPFieldCodProt->Click();
    EXPECT_EQ(titulo, QStringLiteral(" Lista de Prototipos"));
    EXPECT_EQ(filas, 6);
    // The statement carries the company chosen at load, so the list is limited to company 1.
    EXPECT_EQ(selector->ZPFieldCodProt->SQL.Items(),
              (QStringList{QStringLiteral(" SELECT COD_PROT, NOM_PROT "), QStringLiteral(" FROM NM_TPROT "),
                           QStringLiteral(" WHERE (COD_EMPR = 1) ")}));
    EXPECT_EQ(selector->EdtCodProt->text(), QString::number(DemoFacts::kRetroRuralPrototype));
    // Putting the chosen code in the edit also runs the name look-up, as typing it would.
    EXPECT_EQ(selector->EdtNomProt->text(), QStringLiteral("RETROACTIVO RURAL 2026"));

    // Cancelled: the code stays.
    AlMostrar<TCaptura>([](TCaptura& c) { c.BitBtn2->click(); });
    emit selector->ZPFieldCodProt->Click();
    EXPECT_EQ(selector->EdtCodProt->text(), QString::number(DemoFacts::kRetroRuralPrototype));
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

// The rural retroactive kind: the template fetched before the picker shows, its server copy,
// its editing and its return to the server.
class SlProPlantilla : public ModuloCargado
{
protected:
    void SetUp() override
    {
        ModuloCargado::SetUp();
        // The command true exits at once and does nothing, so opening the template in an editor
        // starts no real program.
        SetShellOpenCommand({QStringLiteral("true")});
        // The template is stored under its bare name and under its full server path, because the
        // accept handler fetches by the first and the finished edit goes back to the second.
        SubirServidor(TFrmNmSlPro::kPlantilla, kOriginal);
        SubirServidor(kMaestra, kOriginal);
        // Item 6 is the report kind that brings up this picker together with its template buttons.
        forma->RgpTipoReporte->SetItemIndex(6);
        forma->EdtFecHaber1->setText(QStringLiteral("1/1/2026"));
        forma->EdtFecHaber2->setText(QStringLiteral("30/4/2026"));
    }

    void TearDown() override
    {
        // The command is global state and would otherwise stay in force for later tests.
        SetShellOpenCommand({});
        ModuloCargado::TearDown();
    }

    // A path in the module's own notation; LocalPath turns it into one that QFile can open.
    QString Local() const { return forma->RutaTrabajoLocal() + TFrmNmSlPro::kPlantilla; }

    // Plays the part of the user saving in the editor. The file is closed when the function
    // returns, so the new bytes are on disk before the next step reads them.
    void Reemplazar(const QByteArray& bytes) const
    {
        QFile f(LocalPath(Local()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    const QByteArray kOriginal = QByteArrayLiteral("Plantilla original\r\n");
    const QString kMaestra = TFrmNmSlPro::kCarpetaServidor + TFrmNmSlPro::kPlantilla;
};

TEST_F(SlProPlantilla, CopyThenEditSendsTheEditedTemplateBack)
{
    forma->ZBDBQbe1->Consultar({});
    bool visto = false;
    AlMostrar<TFrmNmSlPro>(
        [&](TFrmNmSlPro& p) {
            EXPECT_TRUE(p.Button1->isVisible());
            EXPECT_TRUE(p.Button2->isVisible());
            EXPECT_FALSE(p.Button2->isEnabled()) << "no edit before a copy";
            QFile local(LocalPath(Local()));
            ASSERT_TRUE(local.open(QIODevice::ReadOnly)) << "fetched before the picker shows";
            EXPECT_EQ(local.readAll(), kOriginal);

            p.Button1->click();
            // The digit groups are not known in advance, so only the shape is checked;
            // Copia_05_03_2026_9_7_PlantRetrrural.txt would match, with its last two groups of one
            // or two digits.
            EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                               "^Copia_\\d\\d_\\d\\d_\\d{4}_\\d{1,2}_\\d{1,2}_PlantRetrrural\\.txt$"))
                            .match(gStNomArchivoRemoto)
                            .hasMatch())
                << gStNomArchivoRemoto.toStdString();
            // After a copy the two globals name the copy and no longer the master template.
            EXPECT_EQ(gStArchivoRemoto, QStringLiteral("C:\\Zumbek\\Pelm\\nm\\wrk\\") + gStNomArchivoRemoto);
            EXPECT_EQ(ArchivoServidor(gStArchivoRemoto), kOriginal);
            // The lines of this message are separated by a lone carriage return, so a line feed in
            // its place would fail the comparison.
            EXPECT_EQ(mensajes, QStringList{QStringLiteral("Se creó una copia de la plantilla en el servidor en: \r"
                                                           "C:\\Zumbek\\Pelm\\nm\\wrk\\\rCon el nombre: ")
                                            + gStNomArchivoRemoto});
            mensajes.clear();
            ASSERT_TRUE(p.Button2->isEnabled());

            p.Button2->click();
            // Opening the editor is what marks the template as changed; its contents are not
            // compared.
            EXPECT_TRUE(TFrmNmSlPro::PlantillaModificada());
            // The edit must come after the opening and before the accept, which is the order a
            // user would follow.
            Reemplazar(QByteArrayLiteral("Plantilla editada\r\n"));
            p.EdtCodProt->setText(QString::number(DemoFacts::kRetroRuralPrototype));
            p.BitBtn1->click();
        },
        &visto);
    // The picker opens and closes inside this call. Falla gives the text of the error that ended
    // it, and an empty text when there was none.
    EXPECT_EQ(Falla([&] { forma->BitBtnAceptaClick(); }), QString());
    EXPECT_TRUE(visto);
    EXPECT_EQ(forma->CodProt(), DemoFacts::kRetroRuralPrototype);
    // The mark is static and outlives the picker, so it has to be cleared once the file is sent,
    // or the next accept would send it again. The two globals return to the master as well.
    EXPECT_FALSE(TFrmNmSlPro::PlantillaModificada());
    EXPECT_EQ(gStArchivoRemoto, kMaestra);
    EXPECT_EQ(gStNomArchivoRemoto, TFrmNmSlPro::kPlantilla);
    EXPECT_EQ(ArchivoServidor(kMaestra), QByteArrayLiteral("Plantilla editada\r\n"));
    EXPECT_EQ(ArchivoServidor(TFrmNmSlPro::kPlantilla), QByteArrayLiteral("Plantilla editada\r\n"))
        << "the bare name the accept button fetches is the edited master";
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(SlProPlantilla, AcceptingWithoutEditingSendsNothing)
{
    AlMostrar<TFrmNmSlPro>([&](TFrmNmSlPro& p) {
        p.Button1->click();
        mensajes.clear();
        // The local file differs from the server's, but Button2 was never clicked, so there is no
        // mark and the master must keep its original bytes.
        Reemplazar(QByteArrayLiteral("cambiada sin abrir el editor\r\n"));
        p.EdtCodProt->setText(QString::number(DemoFacts::kRetroRuralPrototype));
        p.BitBtn1->click();
    });
    EXPECT_EQ(Falla([&] { forma->BitBtnAceptaClick(); }), QString());
    EXPECT_EQ(ArchivoServidor(kMaestra), kOriginal);
}

TEST_F(SlProPlantilla, AFailedCopyLeavesEditingDisabledAndShowsNoSuccess)
{
    AlMostrar<TFrmNmSlPro>([&](TFrmNmSlPro& p) {
        // Removing the fetched file leaves the copy without a source, which makes Button1 fail
        // with a single message.
        ASSERT_TRUE(QFile::remove(LocalPath(Local())));
        p.Button1->click();
        ASSERT_EQ(mensajes.size(), 1);
        EXPECT_FALSE(mensajes.first().startsWith(QStringLiteral("Se creó"))) << mensajes.first().toStdString();
        EXPECT_FALSE(p.Button2->isEnabled());
        mensajes.clear();
        p.reject();
    });
    // A cancelled picker leaves no code, so the accept handler stops with this error. It comes
    // back through Falla, and mensajes stays empty.
    EXPECT_EQ(Falla([&] { forma->BitBtnAceptaClick(); }),
              QStringLiteral("No ha seleccionado un prototipo de retroactivo válido..."));
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(SlProPlantilla, AMissingServerTemplateStopsBeforeThePicker)
{
    // The bare name that the accept button fetches is gone from the server's file store.
    ASSERT_TRUE(QFile::remove(QDir(s_datos->path()).filePath(QStringLiteral("files/c/Zumbek/Pelm/nm/wrk/") + TFrmNmSlPro::kPlantilla)));
    // Here the flag must stay false: the empty action is registered only to notice a picker that
    // should not have opened.
    bool visto = false;
    AlMostrar<TFrmNmSlPro>([](TFrmNmSlPro&) {}, &visto);
    const QString error = Falla([&] { forma->BitBtnAceptaClick(); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error al recuperar el archivo: "))) << error.toStdString();
    EXPECT_FALSE(visto);
    // No picker may be left behind as a child of the main form after the early stop.
    EXPECT_TRUE(forma->findChildren<TFrmNmSlPro*>().isEmpty());
}

}  // namespace
