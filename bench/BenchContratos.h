#pragma once

// A demo data folder scaled to 1,000 contracts of company 1, served in this process and over
// loopback HTTP, for the benchmarks that drive the loaded module.
#include "module/CTalvorn.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"
#include "suite/server/AppServer.h"
#include "suite/server/DataFolder.h"
#include "suite/server/db/ServerDatabase.h"
#include "suite/server/http/HttpServer.h"
#include "suite/server/store/ServerSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace benchcontratos {

constexpr int kContratos = 1000;
constexpr int kEmpresa = 1;
// Copies of the demo employees get codes above this, one block per copy.
constexpr double kBloque = 1e10;
const QString kClave = QStringLiteral("clave-banco");

inline void Ejecutar(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw EDatabaseError(q.lastError().text() + QStringLiteral(" en ") + sql);
}

// A demo data folder whose company 1 has exactly kContratos contracts: the demo employees are
// copied with new codes, together with every row that belongs to them (contracts, payroll,
// accumulations, salary history, absences and the rest), and the surplus contracts of the
// last copy are dropped.
class Datos
{
public:
    // escalar false: the demo data as they come.
    explicit Datos(bool escalar = true)
    {
        qputenv("ZUMBEK_DEMO_PASSWORD", kClave.toUtf8());
        DataFolder::Init(m_dir.path(), true);
        qunsetenv("ZUMBEK_DEMO_PASSWORD");
        if (escalar)
            Escalar();
    }

    QString dir() const { return m_dir.path(); }

private:
    void Escalar()
    {
        const QString nombre = QStringLiteral("bench_escala");
        {
            QSqlDatabase db = ServerDatabase::OpenDirect(ServerSettings::Load(m_dir.path()), nombre, false);
            QSqlQuery q(db);
            // Tables with rows per employee, and their columns.
            QStringList tablas;
            Ejecutar(q, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
            while (q.next())
                tablas << q.value(0).toString();
            QList<QPair<QString, QStringList>> copiar;
            for (const QString& t : tablas) {
                QStringList columnas;
                Ejecutar(q, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(t));
                while (q.next())
                    columnas << q.value(0).toString().toUpper();
                if (columnas.contains(u"COD_EMPL"_qs) && columnas.contains(u"COD_EMPR"_qs))
                    copiar.append({t, columnas});
            }

            Ejecutar(q, QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = %1").arg(kEmpresa));
            q.next();
            const int demo = q.value(0).toInt();
            if (demo <= 0)
                throw Exception(QStringLiteral("la demostración no trae contratos"));
            const int copias = (kContratos + demo - 1) / demo - 1;

            db.transaction();
            for (int k = 1; k <= copias; ++k) {
                for (const auto& [tabla, columnas] : copiar) {
                    QStringList valores = columnas;
                    valores[columnas.indexOf(u"COD_EMPL"_qs)] = QStringLiteral("COD_EMPL + %1").arg(k * kBloque, 0, 'f', 0);
                    Ejecutar(q, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE COD_EMPR = %4 AND COD_EMPL < %5")
                                    .arg(tabla, columnas.join(u", "), valores.join(u", "))
                                    .arg(kEmpresa)
                                    .arg(kBloque, 0, 'f', 0));
                }
            }
            Ejecutar(q, QStringLiteral("DELETE FROM NM_CONTR WHERE rowid IN (SELECT rowid FROM NM_CONTR WHERE COD_EMPR = %1"
                                       " ORDER BY COD_EMPL DESC, NRO_CONT DESC LIMIT (SELECT COUNT(*) - %2 FROM NM_CONTR"
                                       " WHERE COD_EMPR = %1))")
                            .arg(kEmpresa)
                            .arg(kContratos));
            if (!db.commit())
                throw EDatabaseError(db.lastError().text());
            Ejecutar(q, QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = %1").arg(kEmpresa));
            q.next();
            if (q.value(0).toInt() != kContratos)
                throw Exception(QStringLiteral("se esperaban %1 contratos").arg(kContratos));
            q.clear();
            db.close();
        }
        QSqlDatabase::removeDatabase(nombre);
    }

    QTemporaryDir m_dir;
};

inline std::unique_ptr<Datos> g_datos;
inline std::unique_ptr<HttpServer> g_http;
inline int g_puerto = 0;

inline Datos& datos()
{
    if (!g_datos)
        g_datos = std::make_unique<Datos>();
    return *g_datos;
}

inline int puerto()
{
    if (!g_http) {
        g_http = std::make_unique<HttpServer>(AppServer::Shared(datos().dir()));
        g_puerto = g_http->Start(QStringLiteral("127.0.0.1"), 0);
    }
    return g_puerto;
}

// The module opened as the host opens it on those data (or, in this process, on the data
// folder carpeta); its error boxes are collected instead of shown, and a save dialog answers
// guardarComo (none is expected when it is empty).
class Modulo
{
public:
    Modulo(bool http, const QString& guardarComo, const QString& carpeta = QString())
    {
        SetDialogHandler([this, guardarComo](const TDialogRequest& r) {
            if (r.kind == TDialogRequest::KindSaveFile && !guardarComo.isEmpty()) {
                *r.answer = guardarComo;
                return mrOk;
            }
            m_mensajes << (r.kind == TDialogRequest::KindException ? r.message : r.text);
            return mrOk;
        });
        const QString servidor = http ? QStringLiteral("127.0.0.1:%1").arg(puerto())
                                      : carpeta.isEmpty() ? datos().dir() : carpeta;
        const QString args[9] = {QString(),           http ? QStringLiteral("http") : QStringLiteral("local"),
                                 QStringLiteral("ZUMBEK"), servidor,
                                 QStringLiteral("demo"), kClave,
                                 QString::number(kEmpresa), QString(),
                                 QStringLiteral("7.2;27/12/2026")};
        AbrirModulo(args);
    }

    ~Modulo()
    {
        ZVeUnLoadDll();
        SetDialogHandler({});
    }

    QString Fallas() const { return m_mensajes.join(u'\n'); }

private:
    QStringList m_mensajes;
};

// Runs the benchmarks with the mapped Windows paths and special folders in a private root,
// then stops the HTTP server and removes the data folder.
inline int RunBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir raiz;
    qputenv("ZUMBEK_ROOT", raiz.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (raiz.path() + QStringLiteral("/xdg-data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (raiz.path() + QStringLiteral("/xdg-config")).toLocal8Bit());
    qputenv("HOME", (raiz.path() + QStringLiteral("/home")).toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_http)
        g_http->Stop();
    g_http.reset();
    g_datos.reset();
    return 0;
}

}  // namespace benchcontratos
