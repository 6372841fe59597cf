#pragma once

#include <QObject>
#include <QString>

// The notes component of a process form: the form's title and name as the suite's
// notes show them.
class TZNotas : public QObject
{
    Q_OBJECT

public:
    explicit TZNotas(QObject* parent = nullptr) : QObject(parent) {}

    QString TituloForma;
    QString Forma;
};
