/*
 * Checks the memory layout of BSTR strings and the way the application object runs handlers that
 * may throw. The string test turns each text into a BSTR, inspects it and converts it back. The
 * application test creates Creable objects, whose static flag fallar decides whether creation
 * throws, and collects the reported messages through a dialog handler. The flag and the handler
 * are shared state, so the test sets the flag before each creation and removes the handler at the
 * end.
 */
#include "platform/ui/Dialogs.h"
#include "platform/values/Bstr.h"
#include "platform/values/Exception.h"
#include "suite/base/Application.h"

#include <QObject>
#include <QString>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

TEST(BaseBstr, LengthPrefixTerminatorAndRoundTrip)
{
    // The last text has a zero inside: 8 characters, so a prefix of 16 bytes. Its length must come
    // from the prefix, since a search for the terminator would stop after 3.
    const QString textos[] = {QString(), QStringLiteral("a"), QStringLiteral("Nómina ñ €"),
                              QString(QStringLiteral("con\0cero"))};
    for (const QString& t : textos) {
        BSTR b = BstrFromQString(t);
        ASSERT_NE(b, nullptr);
        uint32_t prefijo = 0;
        // The prefix sits in the 4 bytes before the address that b holds; memcpy reads them
        // without treating character memory as an integer object.
        std::memcpy(&prefijo, reinterpret_cast<const char*>(b) - 4, 4);
        EXPECT_EQ(prefijo, uint32_t(t.size() * 2)) << "byte length before the characters";
        EXPECT_EQ(SysStringLen(b), uint32_t(t.size()));
        EXPECT_EQ(SysStringByteLen(b), prefijo);
        EXPECT_EQ(b[t.size()], u'\0');
        EXPECT_EQ(BstrToQString(b), t);
        SysFreeString(b);
    }
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BstrToQString(nullptr), QString());
    SysFreeString(nullptr);

    BSTR b = SysAllocString(u"hola");
    EXPECT_EQ(SysStringLen(b), 4u);
    SysFreeString(b);
    BSTR vacio = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(SysStringLen(vacio), 3u);
    EXPECT_EQ(vacio[0], u'\0');
    SysFreeString(vacio);
}

class Creable : public QObject
{
public:
    static inline int creados = 0;
    static inline bool fallar = false;
    bool restoCorrio = false;
    // restoCorrio is set after the possible throw, so it tells whether the handler ran to its end.
    void DoCreate()
    {
        ++creados;
        if (fallar)
            throw EDatabaseError(QStringLiteral("No se pudo abrir"));
        restoCorrio = true;
    }
};

TEST(BaseApplication, ErrorsOfCreationHandlersGoToTheErrorBoxAndTheObjectStays)
{
    QStringList errores;
    // The lambda holds a reference to the local errores, so it must be uninstalled before this
    // test returns.
    SetDialogHandler([&](const TDialogRequest& r) {
        errores.append(r.message);
        return mrOk;
    });
    TApplication app;
    Creable::fallar = true;
    Creable* c = app.CreateForm<Creable>();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->restoCorrio);
    EXPECT_EQ(errores, QStringList{QStringLiteral("No se pudo abrir")});
    EXPECT_TRUE(app.Owned().contains(c));

    Creable::fallar = false;
    Creable* d = app.CreateForm<Creable>();
    EXPECT_TRUE(d->restoCorrio);
    delete c;  // freed elsewhere: the application forgets it
    EXPECT_EQ(app.Owned(), QList<QObject*>{d});

    // EAbort is silent.
    app.RunHandler([] { throw EAbort(QStringLiteral("x")); });
    EXPECT_EQ(errores.size(), 1);
    app.RunHandler([] { throw std::runtime_error("otro"); });
    EXPECT_EQ(errores.size(), 2);

    // A QPointer turns null when its object is destroyed, which shows that FreeOwned deletes and
    // does not merely forget.
    QPointer<QObject> vigilado(d);
    app.FreeOwned();
    EXPECT_TRUE(vigilado.isNull());
    EXPECT_TRUE(app.Owned().isEmpty());
    SetDialogHandler({});
}

}  // namespace
