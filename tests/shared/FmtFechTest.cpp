/*
 * Drives the date-format dialog TFrmFmtFecha and the value type TFormatoFecha that it exposes, and
 * checks the date pattern they compose. Each dialog test starts without a settings file, shows the
 * dialog, clicks its controls and compares the pattern, the sample text and the stored keys.
 * Showing comes before the clicks because that is when the settings are read. Messages the dialog
 * would display land in a list, so a test can tell whether something failed. The last two tests
 * need no window: they set the fields of TFormatoFecha and call ArmarFormato directly.
 */
#include "platform/system/IniFile.h"
#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/FormatSettings.h"
#include "shared/UFmtFech.h"
#include "suite/components/RadioGroup.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// TIniFile takes this Windows-style path as it stands, while the Qt file calls need it passed
// through LocalPath first.
const QString kIni = QStringLiteral("C:\\Zumbek\\Version\\Textos.ini");

class FmtFechDialogo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One test replaces this folder with a plain file and deletes it at the end, so the folder
        // is made again for each test.
        QDir().mkpath(LocalPath(QStringLiteral("C:\\Zumbek\\Version")));
        // A file left by an earlier test would be read at the next showing and take the place of
        // the defaults.
        QFile::remove(LocalPath(kIni));
        // Installed before the dialog exists, so that errors during its creation are listed too.
        // Answering mrOk at once means that no message waits for a user.
        SetDialogHandler([this](const TDialogRequest& r) {
            errores.append(r.kind == TDialogRequest::KindException ? r.message : r.text);
            return mrOk;
        });
        dlg = std::make_unique<TFrmFmtFecha>();
        dlg->DoCreate();
    }
    void TearDown() override
    {
        // The dialog goes while the handler still points at a live fixture; the handler, whose
        // lambda holds this, is cleared after it.
        dlg.reset();
        SetDialogHandler({});
    }

    void Mostrar()
    {
        // Showing a widget that is already visible does nothing in Qt. Hiding it first makes each
        // call a real showing, which reads the settings again.
        dlg->hide();
        dlg->show();
    }
    QString Ejemplo(const QString& formato) const { return FormatDateTime(formato, Date()); }

    std::unique_ptr<TFrmFmtFecha> dlg;
    QStringList errores;
};

TEST_F(FmtFechDialogo, WithoutASettingsFileTheDefaultsShow)
{
    Mostrar();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Generador de Formatos de Fecha"));
    EXPECT_EQ(dlg->RadGrpOrden->ItemText(), QStringLiteral("DMA"));
    EXPECT_TRUE(dlg->ChkBoxDia->isChecked());
    EXPECT_TRUE(dlg->ChkBoxMes->isChecked());
    EXPECT_TRUE(dlg->ChkBoxYear->isChecked());
    EXPECT_EQ(dlg->RadGrpDias->ItemIndex(), 0);
    EXPECT_EQ(dlg->RadGrpMeses->ItemIndex(), 0);
    EXPECT_EQ(dlg->RadGrpAno->ItemIndex(), 0);
    EXPECT_EQ(dlg->RadGrpPrimerSeparador->ItemText(), QStringLiteral("Slash"));
    EXPECT_EQ(dlg->RadGrpSegundoSeparador->ItemText(), QStringLiteral("Slash"));
    EXPECT_FALSE(dlg->EdtPrimerSeparador->isEnabled());
    // Each separator sits in double quotes inside the pattern, so it is copied as text. Without
    // them the typed separator " de " would have its d read as a day.
    EXPECT_EQ(dlg->FormatoFecha().Formato, QStringLiteral("d\"/\"m\"/\"yy"));
    EXPECT_EQ(dlg->EdtEjemplo->text(), Ejemplo(QStringLiteral("d\"/\"m\"/\"yy")));
    EXPECT_TRUE(errores.isEmpty());
}

TEST_F(FmtFechDialogo, EveryControlRecomposesThePatternAtOnce)
{
    using Paso = std::function<void(TFrmFmtFecha&)>;
    // Button positions used below: for the separators 0 is none, 1 slash, 2 dash and 3 a typed
    // text; for the order 4 is AMD; for the year 1 is yyyy.
    const struct
    {
        const char* caso;
        // Run in the listed order. For a typed separator, button 3 comes first because the edit is
        // disabled until then.
        QList<Paso> pasos;
        QString formato;
    } casos[] = {
        {"order AMD, four digits, dashes",
         {[](TFrmFmtFecha& d) { d.RadGrpOrden->Button(4)->click(); },
          [](TFrmFmtFecha& d) { d.RadGrpAno->Button(1)->click(); },
          [](TFrmFmtFecha& d) { d.RadGrpPrimerSeparador->Button(2)->click(); },
          [](TFrmFmtFecha& d) { d.RadGrpSegundoSeparador->Button(2)->click(); }},
         QStringLiteral("yyyy\"-\"m\"-\"d")},
        {"no separators",
         {[](TFrmFmtFecha& d) { d.RadGrpPrimerSeparador->Button(0)->click(); },
          [](TFrmFmtFecha& d) { d.RadGrpSegundoSeparador->Button(0)->click(); }},
         QStringLiteral("d\"\"m\"\"yy")},
        {"other first separator",
         {[](TFrmFmtFecha& d) { d.RadGrpPrimerSeparador->Button(3)->click(); },
          [](TFrmFmtFecha& d) { d.EdtPrimerSeparador->setText(QStringLiteral(". ")); }},
         QStringLiteral("d\". \"m\"/\"yy")},
        {"no day: the first separator goes between month and year",
         {[](TFrmFmtFecha& d) { d.ChkBoxDia->click(); },
          [](TFrmFmtFecha& d) { d.RadGrpPrimerSeparador->Button(2)->click(); }},
         QStringLiteral("m\"-\"yy")},
        {"names and zeros",
         {[](TFrmFmtFecha& d) { d.RadGrpDias->Button(3)->click(); },
          [](TFrmFmtFecha& d) { d.RadGrpMeses->Button(1)->click(); },
          [](TFrmFmtFecha& d) { d.ChkBoxYear->click(); }},
         QStringLiteral("dddd\"/\"mm")},
        {"second separator typed",
         {[](TFrmFmtFecha& d) { d.RadGrpSegundoSeparador->Button(3)->click(); },
          [](TFrmFmtFecha& d) { d.EdtSegundoSeparador->setText(QStringLiteral(" de ")); }},
         QStringLiteral("d\"/\"m\" de \"yy")},
    };
    // One dialog serves all the cases; removing the file and showing it again puts the controls
    // back to the defaults, so no case depends on the one before.
    for (const auto& c : casos) {
        QFile::remove(LocalPath(kIni));
        Mostrar();
        for (const Paso& p : c.pasos)
            p(*dlg);
        EXPECT_EQ(dlg->FormatoFecha().Formato, c.formato) << c.caso;
        EXPECT_EQ(dlg->EdtEjemplo->text(), Ejemplo(c.formato)) << c.caso;
    }
    // Relies on the last case of the table having left the second separator on button 3. A case
    // added at the end must do the same.
    EXPECT_TRUE(dlg->EdtSegundoSeparador->isEnabled());
    // Going back from "Otro" empties and disables the edit.
    dlg->RadGrpSegundoSeparador->Button(1)->click();
    EXPECT_FALSE(dlg->EdtSegundoSeparador->isEnabled());
    EXPECT_EQ(dlg->EdtSegundoSeparador->text(), QString());
    EXPECT_EQ(dlg->FormatoFecha().SegundoSeparador, QStringLiteral("/"));
}

TEST_F(FmtFechDialogo, OkStoresTheChoicesAndTheNextShowingReadsThem)
{
    Mostrar();
    dlg->RadGrpOrden->Button(5)->click();           // ADM
    dlg->RadGrpAno->Button(1)->click();             // yyyy
    // With order ADM and no month, only year and day print, so the first separator joins them:
    // yyyy"·"d.
    dlg->ChkBoxMes->click();                        // no month
    dlg->RadGrpPrimerSeparador->Button(3)->click();
    dlg->EdtPrimerSeparador->setText(QStringLiteral("·"));
    dlg->BitBtnOk->click();
    EXPECT_TRUE(errores.isEmpty()) << errores.join(u'\n').toStdString();
    EXPECT_FALSE(dlg->isVisible());

    const TIniFile ini(kIni);
    const QString s = QStringLiteral("FormatoFechaServidor");
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("ImprimirDia"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("ImprimirMes"), {}), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Orden"), {}), QStringLiteral("ADM"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("FormatoAno"), {}), QStringLiteral("yyyy"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("PrimerSeparador"), {}), QStringLiteral("·"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Formato"), {}), QStringLiteral("yyyy\"·\"d"));
    TStringList claves;
    ini.ReadSection(s, claves);
    // Compares the order of the keys as well as their names, so adding or moving a stored key
    // changes this list.
    EXPECT_EQ(claves.Items(),
              (QStringList{QStringLiteral("ImprimirDia"), QStringLiteral("ImprimirMes"), QStringLiteral("ImprimirAno"),
                           QStringLiteral("Orden"), QStringLiteral("FormatoDia"), QStringLiteral("FormatoMes"),
                           QStringLiteral("FormatoAno"), QStringLiteral("PrimerSeparador"),
                           QStringLiteral("SegundoSeparador"), QStringLiteral("Formato")}));

    Mostrar();
    EXPECT_EQ(dlg->RadGrpOrden->ItemText(), QStringLiteral("ADM"));
    EXPECT_FALSE(dlg->ChkBoxMes->isChecked());
    // The file keeps the separator's text but no key for the chosen button. A text that is none of
    // the fixed separators must therefore select index 3 and fill the edit.
    EXPECT_EQ(dlg->RadGrpPrimerSeparador->ItemIndex(), 3);
    EXPECT_TRUE(dlg->EdtPrimerSeparador->isEnabled());
    EXPECT_EQ(dlg->EdtPrimerSeparador->text(), QStringLiteral("·"));
    EXPECT_EQ(dlg->FormatoFecha().Formato, QStringLiteral("yyyy\"·\"d"));
}

TEST_F(FmtFechDialogo, CancelWritesNothingAndAShortOrderPrintsFewerParts)
{
    {
        TIniFile ini(kIni);
        ini.WriteString(QStringLiteral("FormatoFechaServidor"), QStringLiteral("Orden"), QStringLiteral("DM"));
        ini.WriteString(QStringLiteral("FormatoFechaServidor"), QStringLiteral("FormatoMes"), QStringLiteral("mmmm"));
        ini.WriteInteger(QStringLiteral("FormatoFechaServidor"), QStringLiteral("ImprimirAno"), 0);
    }
    Mostrar();
    // "DM" is none of the orders offered, so no button is selected, yet the pattern still follows
    // the stored letters and gives day and month.
    EXPECT_EQ(dlg->RadGrpOrden->ItemIndex(), -1);
    EXPECT_FALSE(dlg->ChkBoxYear->isChecked());
    EXPECT_EQ(dlg->RadGrpMeses->ItemIndex(), 3);
    EXPECT_EQ(dlg->FormatoFecha().Formato, QStringLiteral("d\"/\"mmmm"));
    // Changes a choice after the showing, so that Cancel has something to discard; the "ninguno"
    // default below proves that the key was never written.
    dlg->RadGrpDias->Button(1)->click();
    dlg->BitBtnCancel->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(TIniFile(kIni).ReadString(QStringLiteral("FormatoFechaServidor"), QStringLiteral("FormatoDia"),
                                        QStringLiteral("ninguno")),
              QStringLiteral("ninguno"));
}

TEST_F(FmtFechDialogo, AnUnwritableFileFailsTheOkButtonAndTheDialogStays)
{
    // The settings folder is a file: the settings file cannot be written.
    QDir(LocalPath(QStringLiteral("C:\\Zumbek\\Version"))).removeRecursively();
    // A plain file under the folder's name makes writing below it fail whatever rights the user
    // has, which permission bits would not do for root.
    QFile bloqueo(LocalPath(QStringLiteral("C:\\Zumbek\\Version")));
    ASSERT_TRUE(bloqueo.open(QIODevice::WriteOnly));
    bloqueo.close();

    Mostrar();
    dlg->BitBtnOk->click();
    EXPECT_EQ(errores.size(), 1);
    EXPECT_TRUE(dlg->isVisible());
    QFile::remove(LocalPath(QStringLiteral("C:\\Zumbek\\Version")));
}

TEST(FmtFechArmar, ComposesOnlyWhenAllowed)
{
    TFormatoFecha f;
    f.ArmarFormato();
    EXPECT_EQ(f.Formato, QStringLiteral("d\"/\"m\"/\"yy"));
    // With the flag off, ArmarFormato leaves the earlier Formato as it was, even though Orden has
    // changed.
    f.SePuedeArmar = false;
    f.Orden = QStringLiteral("AMD");
    f.ArmarFormato();
    EXPECT_EQ(f.Formato, QStringLiteral("d\"/\"m\"/\"yy"));
    f.SePuedeArmar = true;
    f.Orden = QStringLiteral("dXA");  // lower case and unknown letters print nothing
    f.ArmarFormato();
    EXPECT_EQ(f.Formato, QStringLiteral("yy"));
    f.Orden = QStringLiteral("DMAD");  // only the first three letters
    // An empty separator still leaves its pair of quotes in the pattern: d""m.
    f.PrimerSeparador.clear();
    f.ArmarFormato();
    EXPECT_EQ(f.Formato, QStringLiteral("d\"\"m\"/\"yy"));
}

TEST(FmtFechArmar, SeparatorsFollowThePrintedPartsInOrder)
{
    const struct
    {
        const char* caso;
        QString orden;
        bool dia, mes, ano;
        QString formatoDia, formatoMes, formatoAno;
        QString formato;
    } casos[] = {
        {"defaults", QStringLiteral("DMA"), true, true, true, QStringLiteral("d"), QStringLiteral("m"),
         QStringLiteral("yy"), QStringLiteral("d\"1\"m\"2\"yy")},
        {"no month: the first separator between day and year", QStringLiteral("DMA"), true, false, true,
         QStringLiteral("dd"), QStringLiteral("mm"), QStringLiteral("yyyy"), QStringLiteral("dd\"1\"yyyy")},
        {"year first", QStringLiteral("ADM"), true, true, true, QStringLiteral("dddd"), QStringLiteral("mmm"),
         QStringLiteral("yy"), QStringLiteral("yy\"1\"dddd\"2\"mmm")},
        {"one part only", QStringLiteral("MAD"), false, true, false, QStringLiteral("d"), QStringLiteral("mmmm"),
         QStringLiteral("yy"), QStringLiteral("mmmm")},
        {"nothing printed", QStringLiteral("DMA"), false, false, false, QStringLiteral("d"), QStringLiteral("m"),
         QStringLiteral("yy"), QString()},
        // An empty style read from the settings file is still a printed part with its gap.
        {"empty month style", QStringLiteral("DMA"), true, true, true, QStringLiteral("d"), QString(),
         QStringLiteral("yy"), QStringLiteral("d\"1\"\"2\"yy")},
        {"empty first style", QStringLiteral("DMA"), true, true, true, QString(), QStringLiteral("m"),
         QStringLiteral("yy"), QStringLiteral("m\"1\"yy")},
    };
    // The expected texts follow one rule: separators are used in turn, and one goes before a
    // printed part only when the pattern already holds something. An empty day style adds nothing,
    // so m comes first and "1" falls between m and yy; an empty month style after d still takes
    // "1", and yy then takes "2".
    for (const auto& c : casos) {
        TFormatoFecha f;
        f.Orden = c.orden;
        f.ImprimirDia = c.dia;
        f.ImprimirMes = c.mes;
        f.ImprimirAno = c.ano;
        f.FormatoDia = c.formatoDia;
        f.FormatoMes = c.formatoMes;
        f.FormatoAno = c.formatoAno;
        // Two different digits show in the result which separator went into which gap.
        f.PrimerSeparador = QStringLiteral("1");
        f.SegundoSeparador = QStringLiteral("2");
        f.ArmarFormato();
        EXPECT_EQ(f.Formato, c.formato) << c.caso;
    }
}

}  // namespace
