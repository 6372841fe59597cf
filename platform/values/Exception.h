#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Errors carry the user-facing (Spanish) message; the standard error box shows Message().
class Exception : public std::exception
{
public:
    explicit Exception(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }

    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

#define ZB_DECLARE_EXCEPTION(Name, Base)          \
    class Name : public Base                      \
    {                                             \
    public:                                       \
        using Base::Base;                         \
    };

ZB_DECLARE_EXCEPTION(EConvertError, Exception)   // text/number/date conversions
ZB_DECLARE_EXCEPTION(EVariantError, Exception)   // variant conversions and array access
ZB_DECLARE_EXCEPTION(EDatabaseError, Exception)  // datasets, fields, parameters
ZB_DECLARE_EXCEPTION(EInOutError, Exception)     // files and folders
ZB_DECLARE_EXCEPTION(EServerError, Exception)    // application server answers and transport
ZB_DECLARE_EXCEPTION(EAbort, Exception)          // silent abort: the error box shows nothing
