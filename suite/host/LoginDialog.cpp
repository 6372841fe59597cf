/*
 * Asks for user and password, with the server shown as plain text. Both buttons only end the
 * dialog; the caller checks the result and then reads Usuario and Clave from the edit fields,
 * which keep their text while the dialog object exists.
 */
#include "LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LoginDialog::LoginDialog(const QString& usuario, const QString& servidor, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Zumbek - Ingreso"));
    auto* form = new QFormLayout(this);
    // Widgets made here without a parent are adopted by the dialog through its layout.
    form->addRow(new QLabel(QStringLiteral("Servidor:")), new QLabel(servidor));
    m_usuario = new QLineEdit(usuario);
    m_usuario->setObjectName(QStringLiteral("edtUsuario"));
    m_clave = new QLineEdit;
    m_clave->setObjectName(QStringLiteral("edtClave"));
    m_clave->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Usuario:"), m_usuario);
    form->addRow(QStringLiteral("Contraseña:"), m_clave);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // With the user already filled in, typing can start at the password.
    if (!usuario.isEmpty())
        m_clave->setFocus();
}

// The text is returned exactly as typed, without trimming.
QString LoginDialog::Usuario() const { return m_usuario->text(); }
QString LoginDialog::Clave() const { return m_clave->text(); }
