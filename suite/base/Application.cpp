/*
 * Turns exceptions thrown by event handlers into the error box and keeps the list of objects the
 * application must free. The single instance is created on first use and never deleted, so
 * FreeOwned has to be called explicitly.
 */
#include "suite/base/Application.h"

#include "platform/ui/Dialogs.h"

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

void TApplication::RunHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

void TApplication::ShowException(const std::exception& error)
{
    ::ShowException(error);
}

void TApplication::Adopt(QObject* object)
{
    m_owned.append(QPointer<QObject>(object));
}

QList<QObject*> TApplication::Owned() const
{
    QList<QObject*> result;
    for (const auto& p : m_owned)
        if (p)
            result.append(p.data());
    return result;
}

void TApplication::FreeOwned()
{
    // Newest first, as created objects may use older ones while they go.
    while (!m_owned.isEmpty()) {
        QPointer<QObject> p = m_owned.takeLast();
        // An object destroyed elsewhere left a null pointer here, and deleting null does nothing.
        delete p.data();
    }
}

TApplication& Application()
{
    static TApplication* instance = new TApplication();  // lives as long as the process
    return *instance;
}
