#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>

// The application object that the host and the modules it loads share. Forms and data
// modules created through CreateForm belong to it; Tag carries the selected company.
class TApplication : public QObject
{
    Q_OBJECT

public:
    TApplication();
    ~TApplication() override;

    int Tag = 0;

    // Creates an object owned by the application and runs its creation handler
    // (DoCreate, when the class has one). An error inside that handler goes to the standard error box and the
    // object stays created; an error of the construction itself reaches the caller.
    template <class T>
    T* CreateForm()
    {
        T* object = new T();
        Adopt(object);
        if constexpr (requires { object->DoCreate(); })
            RunHandler([object] { object->DoCreate(); });
        return object;
    }

    // Runs an event handler: an error goes to the standard error box instead of the caller.
    void RunHandler(const std::function<void()>& handler);
    // The standard error box (EAbort shows nothing).
    void ShowException(const std::exception& error);

    // Ownership of objects created through CreateForm; freeing an owned object elsewhere
    // is allowed (the list only keeps guarded pointers).
    void Adopt(QObject* object);
    QList<QObject*> Owned() const;
    // Frees every object still owned (the host calls it before it quits).
    void FreeOwned();

private:
    QList<QPointer<QObject>> m_owned;
};

TApplication& Application();
