#pragma once

// The module opened in-process on a demo data folder of its own, as the host opens it, with
// helpers to answer its modal dialogs and to reach the application server directly.

#include "module/CTalvorn.h"
#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "platform/system/IniFile.h"
#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"
#include "platform/values/Variant.h"
#include "shared/uTbxDCOMFileTransfer.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/server/DataFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace formtest {

inline const QString kClave = QStringLiteral("clave-forma");

class ModuloCargado : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_datos = std::make_unique<QTemporaryDir>();
        qputenv("ZUMBEK_DEMO_PASSWORD", kClave.toUtf8());
        DataFolder::Init(s_datos->path(), true);
        qunsetenv("ZUMBEK_DEMO_PASSWORD");
    }

    static void TearDownTestSuite() { s_datos.reset(); }

    void SetUp() override
    {
        mensajes.clear();
        SetDialogHandler([this](const TDialogRequest& r) {
            mensajes.append(r.kind == TDialogRequest::KindException ? r.message : r.text);
            return mrOk;
        });
        // Documents open with a program that ends at once, never the desktop's.
        Asociar(QStandardPaths::findExecutable(QStringLiteral("true")));
        if (CargarAlIniciar())
            Cargar();
    }

    void TearDown() override
    {
        ZVeUnLoadDll();
        delete m_timers;
        m_timers = nullptr;
        SetDialogHandler({});
        Asociar(QString());
    }

    virtual bool CargarAlIniciar() const { return true; }

    // Messages and error boxes are recorded in mensajes; a save dialog takes the path that
    // guardar answers (empty: cancelled).
    void ResponderDialogos(std::function<QString(const TDialogRequest&)> guardar)
    {
        SetDialogHandler([this, guardar](const TDialogRequest& r) {
            if (r.kind == TDialogRequest::KindSaveFile) {
                const QString ruta = guardar(r);
                if (ruta.isEmpty())
                    return mrCancel;
                *r.answer = ruta;
                return mrOk;
            }
            mensajes.append(r.kind == TDialogRequest::KindException ? r.message : r.text);
            return mrOk;
        });
    }

    // The program that documents open with (empty: the desktop's association again).
    static void Asociar(const QString& programa)
    {
        QDir().mkpath(QFileInfo(PlatformSettingsFile()).absolutePath());
        TIniFile ini(PlatformSettingsFile());
        for (const QString& ext : {QStringLiteral("doc"), QStringLiteral("docx")}) {
            if (programa.isEmpty())
                ini.DeleteKey(QStringLiteral("Associations"), ext);
            else
                ini.WriteString(QStringLiteral("Associations"), ext, programa);
        }
    }

    void Cargar()
    {
        const QString args[9] = {QString(),          QStringLiteral("local"), QStringLiteral("ZUMBEK"),
                                 s_datos->path(),    QStringLiteral("demo"),  kClave,
                                 QStringLiteral("1"), QString(),              QStringLiteral("7.2;27/12/2026")};
        ASSERT_NE(AbrirModulo(args), 0);
        forma = FrmTalvorn;
        ASSERT_NE(forma, nullptr);
        ASSERT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
    }

    // The message of the error that 'accion' raises, or "" when it raises none.
    static QString Falla(const std::function<void()>& accion)
    {
        try {
            accion();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }

    // Once a modal dialog of class T shows, runs 'accion' on it; a dialog still open after
    // that is cancelled. 'visto' tells whether it showed.
    template <class T>
    void AlMostrar(std::function<void(T&)> accion, bool* visto = nullptr)
    {
        if (!m_timers)
            m_timers = new QObject;
        auto* timer = new QTimer(m_timers);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, accion, visto] {
            auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            if (visto)
                *visto = true;
            QPointer<T> guarda(d);
            accion(*d);
            if (guarda && guarda->isVisible())
                guarda->reject();
        });
        timer->start();
    }

    // A connection of its own to the demo server.
    static std::unique_ptr<TDCOMConnection> Conexion()
    {
        auto cnx = std::make_unique<TDCOMConnection>();
        cnx->SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
        cnx->SetServer(s_datos->path());
        cnx->Login(QStringLiteral("demo"), kClave);
        return cnx;
    }

    // The server's generic function; answers its result code, 'salida' its reply array.
    static int Generico(const QList<Variant>& entrada, Variant& salida)
    {
        auto cnx = Conexion();
        QList<Variant> args{Variant::arrayOf(entrada), Variant()};
        const int r = cnx->AppServerCall(QStringLiteral("Generic"), args).toInt();
        salida = args[1];
        return r;
    }

    static void TextoServidor(const QString& texto)
    {
        Variant salida;
        ASSERT_EQ(Generico({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("G")), Variant(texto)},
                           salida),
                  0);
    }

    static QString TextoServidor()
    {
        Variant salida;
        EXPECT_EQ(Generico({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("L"))}, salida), 0);
        return salida.items().value(1).toString();
    }

    // A server file's bytes; empty with 'existe' false when the server cannot give it.
    static QByteArray ArchivoServidor(const QString& remoto, bool* existe = nullptr)
    {
        auto cnx = Conexion();
        QTemporaryDir tmp;
        const QString local = tmp.filePath(QStringLiteral("bajado"));
        QString mensaje;
        const bool ok = DCOMGetFile(remoto, local, cnx.get(), mensaje);
        if (existe)
            *existe = ok;
        if (!ok)
            return {};
        QFile f(local);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    static void SubirServidor(const QString& remoto, const QByteArray& bytes)
    {
        QTemporaryDir tmp;
        const QString local = tmp.filePath(QStringLiteral("subido"));
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        auto cnx = Conexion();
        QString mensaje;
        ASSERT_TRUE(DCOMPutFile(local, remoto, cnx.get(), mensaje)) << mensaje.toStdString();
    }

    TFrmTalvorn* forma = nullptr;
    QStringList mensajes;
    static inline std::unique_ptr<QTemporaryDir> s_datos;

private:
    QObject* m_timers = nullptr;
};

}  // namespace formtest
