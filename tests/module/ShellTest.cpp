#include "platform/data/ClientDataSet.h"
#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Bstr.h"
#include "suite/base/Application.h"
#include "suite/base/FrmFormaProcesos.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/base/Ugnproce.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/components/TZumbekDBgrid.h"
#include "suite/server/DataFolder.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The data folder is created with this password and the tests log in with it, so both sides must
// keep using this one constant. It is a char16_t array because the wide load entry takes it as it
// stands.
const char16_t kClave[] = u"clave-de-prueba";
const QString kTitulo = QStringLiteral("PELM - Nómina - Reportes Hoja de Trabajo");

// The module opened as the host opens it, on a demo data folder of its own.
class ShellModulo : public ::testing::Test
{
protected:
    using LoadFn = int32_t (*)(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR);
    using LoadWFn = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                const char16_t*);
    using VoidFn = void (*)();
    using TextFn = void (*)(BSTR*);
    using TextWFn = void (*)(const char16_t**);
    using AltoFn = void (*)(int32_t);
    using TamanoFn = void (*)(int32_t, int32_t);
    using TamanoWFn = void (*)(const char16_t*, const char16_t*);
    using SepararFn = void (*)(QString&);

    // Runs once per suite, and ShellParametros inherits it, so it runs again there. The second run
    // replaces the data folder with a fresh one, and dlopen then answers the library that is
    // already open.
    static void SetUpTestSuite()
    {
        // The folder is deleted together with this object, so it has to outlive the tests that log
        // in to it.
        s_datos = std::make_unique<QTemporaryDir>();
        // The variable must be set before Init and exists only while Init runs, so the module
        // loaded later does not find it in the environment.
        qputenv("ZUMBEK_DEMO_PASSWORD", QString::fromUtf16(kClave).toUtf8());
        DataFolder::Init(s_datos->path(), true);
        qunsetenv("ZUMBEK_DEMO_PASSWORD");

        // An environment variable can point the tests at another build; without it the directory
        // fixed at compile time is used.
        QString bin = qEnvironmentVariable("ZB_BIN_DIR");
        if (bin.isEmpty())
            bin = QStringLiteral(ZB_BINARY_DIR "/bin");
        // RTLD_NOW resolves the library's symbols here, so an unresolved one fails at this line
        // with a text from dlerror and not in the middle of a test. RTLD_LOCAL keeps its names out
        // of the global lookup, which is why entries are fetched through the handle.
        s_handle = dlopen((bin + QStringLiteral("/CTalvorn.oxvm")).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_handle, nullptr) << dlerror();
    }

    // T must repeat the exact signature of the exported entry, because the cast checks nothing. A
    // missing name is recorded as a failure and comes back as null.
    template <class T>
    static T Entrada(const char* name)
    {
        void* p = dlsym(s_handle, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<T>(p);
    }

    void SetUp() override
    {
        // The assertion in the suite set-up only leaves that function, so the handle is checked
        // again before an entry is looked up.
        ASSERT_NE(s_handle, nullptr);
        m_errores.clear();
        // An exception dialog carries its text in message, the other kinds in text. Answering mrOk
        // at once keeps a modal box from blocking the run.
        SetDialogHandler([this](const TDialogRequest& r) {
            m_errores.append(r.kind == TDialogRequest::KindException ? r.message : r.text);
            return mrOk;
        });
    }

    // Unloads even after a test that has already done so, which relies on a second unload doing
    // nothing. The handler goes last: errors raised by the unload still reach it, and it must not
    // outlive the fixture whose pointer it captured.
    void TearDown() override
    {
        Entrada<VoidFn>("ZVeUnLoadDll")();
        SetDialogHandler({});
    }

    // Loads through the entry with COM strings; the strings are freed right after the call.
    int32_t Cargar(const QString& clave = QString::fromUtf16(kClave), const QString& extra = QString(),
                   const QString& version = QStringLiteral("7.2;27/12/2026"), const QString& primero = QString())
    {
        // The entry takes its texts by position: an unused first one, protocol, alias, server
        // path, user, password, company, extra parameters, and the client version with its date
        // after a semicolon.
        const QString args[9] = {primero, QStringLiteral("local"), QStringLiteral("ZUMBEK"), s_datos->path(),
                                 QStringLiteral("demo"), clave, QStringLiteral("1"), extra, version};
        BSTR b[9];
        for (int i = 0; i < 9; ++i)
            b[i] = BstrFromQString(args[i]);
        const int32_t handle = Entrada<LoadFn>("ZVeLoadDll")(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
        // The caller owns these strings. The tests read the globals after this point, so the
        // module must have made its own copies by then.
        for (BSTR s : b)
            SysFreeString(s);
        return handle;
    }

    // The handle passes through uint32_t so that a negative value is not sign-extended when
    // widened to WId: -1 becomes 0xFFFFFFFF and not a 64-bit value full of ones. An id whose
    // widget has been destroyed gives null, which the unload tests use.
    static QWidget* Forma(int32_t handle) { return QWidget::find(WId(uint32_t(handle))); }

    // Searches the whole tree below the form by object name and type. A control that was renamed
    // or changed its class is recorded as a failure and gives null.
    template <class T>
    static T* Hijo(QWidget* forma, const char* name)
    {
        T* w = forma->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Texts of the dialogs shown since SetUp, in order.
    QStringList m_errores;
    static inline std::unique_ptr<QTemporaryDir> s_datos;
    static inline void* s_handle = nullptr;
};

TEST_F(ShellModulo, LoadAnswersTheLiveMainFormAndFillsTheGlobals)
{
    const int32_t handle = Cargar(QString::fromUtf16(kClave), QString(), QStringLiteral("7.2;27/12/2026"),
                                  QStringLiteral("no se usa"));
    ASSERT_NE(handle, 0);
    QWidget* forma = Forma(handle);
    ASSERT_NE(forma, nullptr);
    EXPECT_EQ(forma->objectName(), QStringLiteral("FrmTalvorn"));
    EXPECT_EQ(forma->windowTitle(), kTitulo);
    EXPECT_TRUE(m_errores.isEmpty()) << m_errores.join(u'\n').toStdString();

    EXPECT_EQ(gStProtocolo, QStringLiteral("local"));
    EXPECT_EQ(gStAliasCnx, QStringLiteral("ZUMBEK"));
    EXPECT_EQ(gStParSrv, s_datos->path());
    EXPECT_EQ(gStParUsu, QStringLiteral("demo"));
    EXPECT_EQ(gStParEmp, QStringLiteral("1"));
    EXPECT_EQ(gStParHpv, QString());
    // The version argument is cut at the semicolon: "7.2;27/12/2026" gives "7.2" here and
    // "27/12/2026" as the date.
    EXPECT_EQ(gStVersionCliente, QStringLiteral("7.2"));
    EXPECT_EQ(gStFechaCliente, QStringLiteral("27/12/2026"));
    EXPECT_EQ(gStNombProg, QStringLiteral("ZTalvorn"));
    EXPECT_FALSE(gStDriver.isEmpty());
    EXPECT_EQ(gStServerGUID, QStringLiteral("{335D3170-6164-4B5C-876C-8CE307CAC092}"));
    EXPECT_EQ(gStServerName, QStringLiteral("ZTalvorn.ZTalvornDmr"));
    EXPECT_EQ(gStServerGUIDNet, QStringLiteral("{2595FBC2-A8B8-4844-A878-E05C2EDD3563}"));
    EXPECT_EQ(gStServerNameNet, QStringLiteral("ZTalvornBD.ZTalvorn"));
    // The token has no fixed value to compare with, so only its form is checked: sixteen lowercase
    // hexadecimal digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(gStPublicKeyToken).hasMatch());

    // Connected and logged in: the companies came from the server, company 1 is chosen.
    auto* empresas = Hijo<QComboBox>(forma, "cmbEmpresa");
    EXPECT_GE(empresas->count(), 2);
    // The Tag holds the code of the chosen company, here the "1" passed to the load.
    EXPECT_EQ(Application().Tag, 1);
    auto* tabs = Hijo<QTabWidget>(forma, "PageControl1");
    // Pages are found by object name and then turned into an index, so the test does not depend on
    // the order of the tabs.
    for (const char* oculto : {"tabAFC", "tabResidencia", "tabAdicional", "tabObservaciones"})
        EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(forma->findChild<QWidget*>(QString::fromLatin1(oculto)))))
            << oculto;
    EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(forma->findChild<QWidget*>(QStringLiteral("tabFirmas")))));
}

TEST_F(ShellModulo, TheQueryByExampleFillsTheContractGridOfTheChosenCompany)
{
    QWidget* forma = Forma(Cargar());
    ASSERT_NE(forma, nullptr);
    auto* qbe = Hijo<TZBDBQbe>(forma, "ZBDBQbe1");
    auto* grid = Hijo<TZumbekDBgrid>(forma, "DBGrid1");
    // No criteria means the whole list of the company; its row count is the yardstick for the
    // narrowed query below.
    qbe->Consultar({});
    const int todos = grid->model()->rowCount();
    EXPECT_GT(todos, 0);
    // The company reaches the query as a parameter and not as a criterion, so the user's criteria
    // cannot widen it to another company.
    EXPECT_EQ(qbe->Dataset()->ParamByName(QStringLiteral("P_COD_EMPR")).AsInteger(), 1);

    const QString contrato = qbe->Dataset()->FieldByName(QStringLiteral("NRO_CONT")).AsString();
    // Filtering by a number taken from the full list must find at least that row. The strict
    // comparison below also needs the demo company to have more than one contract.
    qbe->Consultar({{QStringLiteral("NRO_CONT"), contrato}});
    EXPECT_GE(grid->model()->rowCount(), 1);
    EXPECT_LT(grid->model()->rowCount(), todos);
    EXPECT_TRUE(m_errores.isEmpty()) << m_errores.join(u'\n').toStdString();
}

TEST_F(ShellModulo, CompanyBoxSetsTheApplicationTagAndRemoteFunctionsAnswer)
{
    auto* forma = qobject_cast<TFrmFormaProcesos*>(Forma(Cargar()));
    ASSERT_NE(forma, nullptr);
    auto* empresas = Hijo<QComboBox>(forma, "cmbEmpresa");
    // The company code is stored as text in the item's data, so the item is found by code and not
    // by its position or caption.
    const int segunda = empresas->findData(QStringLiteral("2"));
    ASSERT_GE(segunda, 0);
    empresas->setCurrentIndex(segunda);
    // Qt emits activated only when a user picks an item, not from setCurrentIndex, so the signal
    // that updates the Tag is sent by hand.
    emit empresas->activated(segunda);
    EXPECT_EQ(Application().Tag, 2);

    Variant salida;
    QString error;
    // Zero means success, with the answer in salida. Any other result is a failure whose text in
    // error names the function that was asked for.
    EXPECT_EQ(forma->ExecRemoteFunction(QStringLiteral("IniServidor"), {Variant(QStringLiteral("L"))}, salida, error), 0);
    EXPECT_EQ(salida.Count(), 1);
    EXPECT_NE(forma->ExecRemoteFunction(QStringLiteral("NoExiste"), {}, salida, error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("NoExiste"))) << error.toStdString();
    EXPECT_NE(forma->RptPreview(), nullptr) << "the report data module is registered";
    EXPECT_TRUE(m_errores.isEmpty()) << m_errores.join(u'\n').toStdString();
}

TEST_F(ShellModulo, WideLoadTakesNullPointersAsEmptyTexts)
{
    // Kept in a variable because utf16() points into the string's own buffer, which must stay
    // alive and unchanged during the call.
    const QString servidor = s_datos->path();
    const int32_t handle = Entrada<LoadWFn>("ZVeLoadDllW")(
        nullptr, u"local", nullptr, reinterpret_cast<const char16_t*>(servidor.utf16()), u"demo", kClave, u"1",
        nullptr, u"8.0");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Forma(handle)->windowTitle(), kTitulo);
    EXPECT_EQ(gStAliasCnx, QString());
    // Without a semicolon the whole text is the version and the date stays empty.
    EXPECT_EQ(gStVersionCliente, QStringLiteral("8.0"));
    EXPECT_EQ(gStFechaCliente, QString());
    EXPECT_TRUE(m_errores.isEmpty()) << m_errores.join(u'\n').toStdString();
}

TEST_F(ShellModulo, ServerIdentitiesComeBackFromTheEntries)
{
    struct Caso
    {
        const char* entrada;
        const char* entradaW;
        // Empty marks a value that is not fixed in advance; the loop then checks its pattern
        // instead of its text.
        QString esperado;
    };
    const Caso casos[] = {
        {"getServerGuidNet", "getServerGuidNetW", QStringLiteral("{2595FBC2-A8B8-4844-A878-E05C2EDD3563}")},
        {"getServerNameNet", "getServerNameNetW", QStringLiteral("ZTalvornBD.ZTalvorn")},
        {"getServerPublicT", "getServerPublicTW", QString()},
    };
    for (const Caso& c : casos) {
        // The COM form replaces (and frees) what the caller held with a new string of its own.
        BSTR valor = BstrFromQString(QStringLiteral("anterior"));
        Entrada<TextFn>(c.entrada)(&valor);
        const QString texto = BstrToQString(valor);
        // A BSTR carries its length in front of the characters and a terminating zero behind them,
        // and callers may rely on either, so both are checked.
        EXPECT_EQ(SysStringLen(valor), uint32_t(texto.size()));
        EXPECT_EQ(valor[SysStringLen(valor)], u'\0');
        // The new string now belongs to the caller, unlike the wide form's pointer, which is
        // shared between calls and must not be freed.
        SysFreeString(valor);

        const char16_t* w1 = nullptr;
        const char16_t* w2 = nullptr;
        Entrada<TextWFn>(c.entradaW)(&w1);
        Entrada<TextWFn>(c.entradaW)(&w2);
        ASSERT_NE(w1, nullptr);
        EXPECT_EQ(w1, w2) << c.entradaW << " hands out one constant";
        EXPECT_EQ(QString::fromUtf16(w1), texto) << c.entrada;
        if (c.esperado.isEmpty())
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(texto).hasMatch()) << texto.toStdString();
        else
            EXPECT_EQ(texto, c.esperado);
    }
}

TEST_F(ShellModulo, ResizingEntriesSizeTheMainForm)
{
    // Without a main form the entries do nothing.
    Entrada<TamanoFn>("CambiarTamano")(640, 480);
    // These calls come before any load; an error box raised by them would show up in the
    // empty-list check further down.
    Entrada<AltoFn>("CambiarAltura")(300);

    QWidget* forma = Forma(Cargar());
    ASSERT_NE(forma, nullptr);
    Entrada<TamanoFn>("CambiarTamano")(800, 600);
    EXPECT_EQ(forma->size(), QSize(800, 600));
    Entrada<AltoFn>("CambiarAltura")(500);
    // Only the height changes: 800 x 600 becomes 800 x 500, with the width left from the previous
    // call.
    EXPECT_EQ(forma->size(), QSize(800, 500));
    Entrada<TamanoWFn>("CambiarTamanoW")(u"900", u"650");
    EXPECT_EQ(forma->size(), QSize(900, 650));
    // Checked here so that the single message expected below can come only from the bad text.
    EXPECT_TRUE(m_errores.isEmpty());

    // A text that is no number: the conversion error goes to the error box, the size stays.
    Entrada<TamanoWFn>("CambiarTamanoW")(u"ancho", u"600");
    // The height text, 600, was valid, but it is not applied on its own: a failed conversion
    // leaves both dimensions as they were.
    EXPECT_EQ(forma->size(), QSize(900, 650));
    ASSERT_EQ(m_errores.size(), 1);
    EXPECT_TRUE(m_errores.first().contains(QStringLiteral("ancho"))) << m_errores.first().toStdString();
}

TEST_F(ShellModulo, UnloadFreesTheFormsAndASecondUnloadDoesNothing)
{
    const int32_t handle = Cargar();
    ASSERT_NE(Forma(handle), nullptr);
    // The application may own objects from elsewhere, so the test compares counts before and
    // after. The load adds seven, and the number here must follow when the module gains or loses
    // one.
    const int propios = int(Application().Owned().size());
    EXPECT_GE(propios, 7);

    Entrada<VoidFn>("ZVeUnLoadDll")();
    EXPECT_EQ(Forma(handle), nullptr);
    EXPECT_EQ(int(Application().Owned().size()), propios - 7);
    // After the first unload the module must no longer hold pointers to its forms, or this call
    // and the resize after it would reach freed memory.
    Entrada<VoidFn>("ZVeUnLoadDll")();
    Entrada<TamanoFn>("CambiarTamano")(800, 600);
    EXPECT_TRUE(m_errores.isEmpty()) << m_errores.join(u'\n').toStdString();
}

TEST_F(ShellModulo, FormsFreedByTheHostAreNotFreedAgainAtUnload)
{
    const int32_t handle = Cargar();
    ASSERT_NE(Forma(handle), nullptr);
    // The host's final clean-up frees what the application still owns.
    Application().FreeOwned();
    EXPECT_EQ(Forma(handle), nullptr);
    // The forms were deleted behind the module's back, so the unload and the resize entries must
    // notice that and not use their old pointers.
    Entrada<VoidFn>("ZVeUnLoadDll")();
    Entrada<TamanoFn>("CambiarTamano")(800, 600);
    Entrada<AltoFn>("CambiarAltura")(500);
    EXPECT_TRUE(m_errores.isEmpty()) << m_errores.join(u'\n').toStdString();
}

TEST_F(ShellModulo, SignatoriesTypedBeforeUnloadComeBackAtTheNextLoad)
{
    // Another section of the server's settings text must survive the round trip.
    {
        // A connection of its own, closed at the end of the block, so the settings are already on
        // the server when the module loads.
        TDCOMConnection cnx;
        cnx.SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
        cnx.SetServer(s_datos->path());
        cnx.Login(QStringLiteral("demo"), QString::fromUtf16(kClave));
        // Generic takes two arguments: an array with the function name and its parameters, and a
        // slot for the answer. "G" stores the text that follows; the read further down uses "L".
        QList<Variant> args{VarArrayOf({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("G")),
                                        Variant(QStringLiteral("[OTRA]\r\nCLAVE=valor con ñ\r\n"))}),
                            Variant()};
        ASSERT_EQ(cnx.AppServerCall(QStringLiteral("Generic"), args).toInt(), 0);
    }

    const struct
    {
        const char* edit;
        QString texto;
    } firmas[] = {
        {"edtNombrePrincipal", QStringLiteral("María Pérez")},  {"edtCargoPrincipal", QStringLiteral("Directora")},
        {"edtNombreVoBo", QStringLiteral("Luis Gómez")},        {"edtCargoVoBo", QStringLiteral("Jefe de Personal")},
        {"edtNombreElaboro", QStringLiteral("Ana Ruiz")},       {"edtCargoElaboro", QStringLiteral("Auxiliar")},
    };

    QWidget* forma = Forma(Cargar());
    ASSERT_NE(forma, nullptr);
    for (const auto& f : firmas) {
        // The boxes must start empty, otherwise finding the texts after the second load would
        // prove nothing.
        EXPECT_EQ(Hijo<QLineEdit>(forma, f.edit)->text(), QString()) << f.edit;
        Hijo<QLineEdit>(forma, f.edit)->setText(f.texto);
    }
    // The unload is what stores the six texts; nothing else is called between typing them and
    // loading again.
    Entrada<VoidFn>("ZVeUnLoadDll")();

    forma = Forma(Cargar());
    ASSERT_NE(forma, nullptr);
    for (const auto& f : firmas)
        EXPECT_EQ(Hijo<QLineEdit>(forma, f.edit)->text(), f.texto) << f.edit;
    Entrada<VoidFn>("ZVeUnLoadDll")();
    EXPECT_TRUE(m_errores.isEmpty()) << m_errores.join(u'\n').toStdString();

    // The local copy is gone; the server's text keeps the other section.
    for (const char* raiz : {"XDG_DATA_HOME", "HOME"}) {
        // Searches below both directories at any depth, so the test does not depend on where
        // exactly the module keeps its working copy.
        QDirIterator it(QString::fromLocal8Bit(qgetenv(raiz)), {QStringLiteral("ZTalvorn.ini")}, QDir::Files,
                        QDirIterator::Subdirectories);
        EXPECT_FALSE(it.hasNext()) << raiz;
    }
    TDCOMConnection cnx;
    cnx.SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
    cnx.SetServer(s_datos->path());
    cnx.Login(QStringLiteral("demo"), QString::fromUtf16(kClave));
    QList<Variant> args{VarArrayOf({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("L"))}), Variant()};
    ASSERT_EQ(cnx.AppServerCall(QStringLiteral("Generic"), args).toInt(), 0);
    // The answer slot comes back as an array, with the settings text at index 1.
    const QString texto = args[1].at(1).toString();
    EXPECT_TRUE(texto.contains(QStringLiteral("[OTRA]\r\nCLAVE=valor con ñ\r\n"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("NOMBRE_PRINCIPAL=María Pérez\r\n"))) << texto.toStdString();
}

TEST_F(ShellModulo, AFailedLoginIsShownAndTheFormStillOpens)
{
    // A wrong password must still give a usable handle: the host gets its form, and the reason
    // appears in a dialog.
    const int32_t handle = Cargar(QStringLiteral("otra clave"));
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Forma(handle)->windowTitle(), kTitulo);
    ASSERT_FALSE(m_errores.isEmpty());
    EXPECT_FALSE(m_errores.join(u'\n').contains(QStringLiteral("otra clave"))) << "the password is never shown";
}

TEST_F(ShellModulo, ExtraParametersAreSplitAtLoad)
{
    ASSERT_NE(Cargar(QString::fromUtf16(kClave), QStringLiteral("\"AND A = 1\" B")), 0);
    ASSERT_NE(gSlParams, nullptr);
    // The quoted group begins with AND, so it leaves the list and becomes gStParHpv without its
    // quotes, while B stays as a list item.
    EXPECT_EQ(*gSlParams, QStringList{QStringLiteral("B")});
    EXPECT_EQ(gStParHpv, QStringLiteral("AND A = 1"));
    Entrada<VoidFn>("ZVeUnLoadDll")();

    // Blanks only: kept as received, and the list of the last split stays as it was.
    const QStringList* antes = gSlParams.get();
    ASSERT_NE(Cargar(QString::fromUtf16(kClave), QStringLiteral("   ")), 0);
    EXPECT_EQ(gStParHpv, QStringLiteral("   "));
    // The same pointer as before shows that no new list was built: a text of blanks does not reach
    // the splitter. It also shows that the list outlives an unload.
    EXPECT_EQ(gSlParams.get(), antes);
}

// The same fixture under its own suite name, for a function that needs the library open but no
// form loaded.
class ShellParametros : public ShellModulo
{
};

TEST_F(ShellParametros, SplitsWordsAndQuotedGroupsAndKeepsTheFirstAndItem)
{
    // This is the mangled C++ name of SepararParametros(QString&), as it is not exported with a
    // plain name. Changing its parameter types changes the symbol, and this text must follow.
    auto separar = Entrada<SepararFn>("_Z17SepararParametrosR7QString");
    ASSERT_NE(separar, nullptr);
    // Words and quoted groups become items. Those that begin with AND in either case leave the
    // list, and only the first is kept as the remaining text. In "and x=1 AND y=2" the list is
    // x=1, y=2 and the text becomes "and"; the second AND is dropped. Only the beginning counts,
    // so ANDES is treated the same way.
    const struct
    {
        QString entrada;
        QStringList lista;
        QString resto;
    } casos[] = {
        {QStringLiteral("X=1 \"AND COD_CCOS = 5\" Y=2"), {QStringLiteral("X=1"), QStringLiteral("Y=2")},
         QStringLiteral("AND COD_CCOS = 5")},
        {QStringLiteral("X=1 AND COD_CCOS = 5 Y=2"),
         {QStringLiteral("X=1"), QStringLiteral("COD_CCOS"), QStringLiteral("="), QStringLiteral("5"),
          QStringLiteral("Y=2")},
         QStringLiteral("AND")},
        {QStringLiteral("\"AND A = 1\" B"), {QStringLiteral("B")}, QStringLiteral("AND A = 1")},
        {QStringLiteral("and x=1 AND y=2"), {QStringLiteral("x=1"), QStringLiteral("y=2")}, QStringLiteral("and")},
        {QStringLiteral("A B C"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, QString()},
        {QStringLiteral("A  B\t"), {QStringLiteral("A"), QStringLiteral("B")}, QString()},
        // A quote without its partner gives an empty item; the rest is split as usual.
        {QStringLiteral("A \"B C"), {QStringLiteral("A"), QString(), QStringLiteral("B"), QStringLiteral("C")},
         QString()},
        {QStringLiteral("ANDES \"and y\""), {}, QStringLiteral("ANDES")},
    };
    for (const auto& c : casos) {
        QString texto = c.entrada;
        // The text is rewritten in place: what goes in is the whole parameter line, what comes out
        // is the AND item, or an empty text when there is none.
        separar(texto);
        ASSERT_NE(gSlParams, nullptr);
        EXPECT_EQ(*gSlParams, c.lista) << c.entrada.toStdString();
        EXPECT_EQ(texto, c.resto) << c.entrada.toStdString();
    }
}

}  // namespace
