// zumbek-appserver: set-up and HTTP serving of an application-server data folder.
#include "platform/values/Exception.h"
#include "suite/server/AppServer.h"
#include "suite/server/DataFolder.h"
#include "suite/server/demo/DemoData.h"
#include "suite/server/http/HttpServer.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Returns 2, so a caller can print the help and leave with that exit status in one statement.
// serve uses 2 for a bad address as well, while main answers 1 for a caught Exception and 0 for
// success.
int usage()
{
    std::fputs("Uso:\n"
               "  zumbek-appserver init DIR [--demo [--year AAAA]]   (--year: nómina abierta en diciembre de AAAA)\n"
               "  zumbek-appserver serve DIR [--listen HOST:PORT]   (por omisión 127.0.0.1:8211)\n"
               "  zumbek-appserver user add DIR NAME                (la contraseña se lee de la entrada estándar)\n"
               "  zumbek-appserver user remove DIR NAME\n",
               stderr);
    return 2;
}

// One line from standard input, without echo when it is a terminal.
QString readPassword()
{
    // Piped input gets no prompt and leaves the terminal alone, so a script can feed the password
    // in.
    const bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        std::fputs("Contraseña: ", stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also throws away what was typed before the prompt, so stray keys do not end up
        // in the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        // The saved modes must go back on before returning, since they belong to the terminal and
        // would outlive the process. The line break is printed by hand because the user's Enter
        // was not echoed.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    // getline strips only the line feed, so text piped with CRLF endings would otherwise keep a
    // carriage return in the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

int serve(const QString& dir, const QString& listen)
{
    // The last colon parts host from port, so IPv6 works in brackets: "[::1]:8211" splits at index
    // 5 into "[::1]" and 8211, and the brackets are then dropped to give "::1". With no colon, or
    // with one at index 0 as in ":8211", ok stays false and the address is refused.
    const int colon = int(listen.lastIndexOf(u':'));
    bool ok = false;
    const int port = colon > 0 ? listen.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port <= 0 || port > 65535) {
        std::fprintf(stderr, "Dirección no válida: %s\n", qPrintable(listen));
        return 2;
    }
    QString host = listen.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);

    // SIGINT and SIGTERM stop the server from a thread of their own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any server object exists, because new threads inherit the mask. A thread with
    // these signals unblocked could take one by its default action and end the process before
    // sigwait sees it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Memory freed after a request goes back to the system rather than stay with the allocator:
    // long buffers (bodies, replies, results) are mapped apart, and the workers share a few
    // arenas instead of keeping one each with what their last request left in it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Both limits are set before the server starts to allocate. Fixing the threshold above at 1
    // MiB also stops glibc from raising it by itself as large blocks are freed.
    mallopt(M_ARENA_MAX, 8);

    auto app = std::make_shared<AppServer>(dir);
    HttpServer http(app);
    const int bound = http.Start(host, port);
    std::fprintf(stderr, "zumbek-appserver: %s en %s:%d (%s)\n", http.IsTls() ? "HTTPS" : "HTTP",
                 qPrintable(host), bound, qPrintable(app->DriverName()));
    // Started only after Start has returned, so an exception from there unwinds with no thread
    // left to join. The lambda holds references to this function's locals, which is why the thread
    // is joined before returning.
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        http.RequestStop();
    });
    http.Wait();
    // Wakes the waiter when the server ended without a signal. It then calls RequestStop once
    // more, after Wait has returned, so that call must tolerate a stopped server. If the waiter
    // has already finished, its handle still holds until join.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    // Drops the program name, so args[0] is the command.
    const QStringList args = QCoreApplication::arguments().mid(1);
    try {
        if (args.size() >= 2 && args[0] == u"init") {
            const bool demo = args.size() >= 3 && args[2] == u"--demo";
            // The open payroll is this month's, or December of the year given.
            QDate open = QDate::currentDate();
            // The accepted forms are "init DIR", "init DIR --demo" and "init DIR --demo --year
            // AAAA". A year without --demo, or options in another order, falls to the usage text
            // before anything is created.
            if (demo && args.size() == 5 && args[3] == u"--year") {
                bool ok = false;
                const int year = args[4].toInt(&ok);
                if (!ok || year < 1900 || year > 9999)
                    return usage();
                open = QDate(year, 12, 1);
            } else if (args.size() != 2 && !(demo && args.size() == 3)) {
                return usage();
            }
            DataFolder::Init(args[1], demo, open);
            std::fprintf(stderr, "Carpeta de datos creada: %s\n", qPrintable(args[1]));
            if (demo) {
                // Only the message needs the first of the month; Init gets the date as it is. For
                // 17/03/2025 month is 01/03/2025, so the text says closed up to 28/02/2025 and
                // open for 03/2025.
                const QDate month(open.year(), open.month(), 1);
                const int year = DemoReferenceYear(month);
                std::fprintf(stderr,
                             "Nómina de demostración: cerrada hasta %s, abierta la de %s; "
                             "retroactivo de %d pagado el 30/04/%d\n",
                             qPrintable(month.addDays(-1).toString(QStringLiteral("dd/MM/yyyy"))),
                             qPrintable(month.toString(QStringLiteral("MM/yyyy"))), year, year);
            }
            return 0;
        }
        if (args.size() >= 2 && args[0] == u"serve") {
            QString listen = QStringLiteral("127.0.0.1:8211");
            if (args.size() == 4 && args[2] == u"--listen")
                listen = args[3];
            else if (args.size() != 2)
                return usage();
            return serve(args[1], listen);
        }
        if (args.size() == 4 && args[0] == u"user" && args[1] == u"add") {
            // The argument count is checked before the password is asked for, so a mistyped
            // command fails without a prompt.
            DataFolder::AddUser(args[2], args[3], readPassword());
            std::fprintf(stderr, "Usuario guardado: %s\n", qPrintable(args[3]));
            return 0;
        }
        if (args.size() == 4 && args[0] == u"user" && args[1] == u"remove") {
            DataFolder::RemoveUser(args[2], args[3]);
            std::fprintf(stderr, "Usuario eliminado: %s\n", qPrintable(args[3]));
            return 0;
        }
    } catch (const Exception& e) {
        // Covers the commands above, serve included: a failure raised as Exception becomes one
        // line on stderr and exit status 1.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Reached by an unknown command and by a known one whose argument count fits none of the
    // branches.
    return usage();
}
