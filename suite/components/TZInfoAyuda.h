#pragma once

#include <QObject>
#include <QString>

// The help component of a form: names the help topic of the form it sits on.
class TZInfoAyuda : public QObject
{
    Q_OBJECT

public:
    explicit TZInfoAyuda(QObject* parent = nullptr) : QObject(parent) {}

    QString Forma;   // form the help belongs to
    QString Tema;    // help topic
};
