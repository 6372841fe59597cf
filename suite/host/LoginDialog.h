#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the user's password; the text is never echoed.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    LoginDialog(const QString& usuario, const QString& servidor, QWidget* parent = nullptr);
    QString Usuario() const;
    QString Clave() const;

private:
    QLineEdit* m_usuario;
    QLineEdit* m_clave;
};
