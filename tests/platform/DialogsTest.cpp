/*
 * Checks the message and file dialogs along the three ways a call can be answered. With a handler
 * installed, each request is recorded and a preset answer returned; without one, a real
 * QMessageBox opens; in unattended mode the call returns at once with an escape answer. The
 * handler and the unattended switch outlive a single call, so whoever sets them has to reset them
 * before the next test.
 */
#include "TestSupport.h"

#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <vector>

class DlgHandler : public ::testing::Test
{
protected:
    std::vector<TDialogRequest> seen;
    // Read when a dialog is requested, not when the handler is installed, so a test can set it
    // after SetUp and before its call.
    int answer = 0;
    void SetUp() override
    {
        SetDialogHandler([this](const TDialogRequest& r) {
            seen.push_back(r);
            return answer;
        });
    }
    // The handler holds a pointer to this fixture, so it must go before the fixture does; the
    // tests without the fixture also assert that none is installed.
    void TearDown() override { SetDialogHandler({}); }
};

TEST_F(DlgHandler, MessageDlgPassesTypeButtonsAndAnswer)
{
    answer = mrNo;
    EXPECT_EQ(MessageDlg(QStringLiteral("¿Continuar?"), mtConfirmation, mbYesNo), mrNo);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, TDialogRequest::KindMessageDlg);
    EXPECT_EQ(seen[0].text, QStringLiteral("¿Continuar?"));
    EXPECT_EQ(seen[0].type, mtConfirmation);
    EXPECT_TRUE(seen[0].buttons.Contains(mbYes));
    EXPECT_TRUE(seen[0].buttons.Contains(mbNo));
    EXPECT_FALSE(seen[0].buttons.Contains(mbOK));
}

TEST_F(DlgHandler, MessageBoxPassesFlagsAndAnswer)
{
    answer = IDYES;
    EXPECT_EQ(MessageBox(QStringLiteral("No se pudo abrir la carpeta"), QStringLiteral("Error"),
                         MB_YESNO | MB_ICONWARNING),
              IDYES);
    ShowMessage(QStringLiteral("Hola"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, TDialogRequest::KindMessageBox);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Error"));
    // Button set and icon share one integer, and the masks pick them apart.
    EXPECT_EQ(seen[0].flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(seen[0].flags & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(seen[1].kind, TDialogRequest::KindShowMessage);
    EXPECT_EQ(seen[1].text, QStringLiteral("Hola"));
}

TEST_F(DlgHandler, StandardErrorBox)
{
    // The message is the exception's own text, and shown is what the box displays. A full stop is
    // added to plain text, while text ending in "." or "!" and empty text stay as they are.
    struct Case { QString message; QString shown; };
    const Case cases[] = {
        {QStringLiteral("Debe seleccionar la fecha"), QStringLiteral("Debe seleccionar la fecha.")},
        {QStringLiteral("Fin."), QStringLiteral("Fin.")},
        {QStringLiteral("¡Error!"), QStringLiteral("¡Error!")},
        {QStringLiteral("Línea 1\rLínea 2"), QStringLiteral("Línea 1\rLínea 2.")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        // Each case looks at seen[0], so requests from the case before must be gone.
        seen.clear();
        ShowException(EConvertError(c.message));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, TDialogRequest::KindException);
        EXPECT_EQ(seen[0].text, c.shown);
        // The unpunctuated text travels beside the displayed one.
        EXPECT_EQ(seen[0].message, c.message);
        EXPECT_EQ(seen[0].exceptionClass, QStringLiteral("EConvertError"));
    }
    seen.clear();
    ShowException(EAbort(QStringLiteral("silencio")));
    // EAbort ends an operation silently: no request reaches the handler.
    EXPECT_TRUE(seen.empty());
    ShowException(std::runtime_error("boom"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("boom."));
}

TEST(DlgReal, MessageBoxWithoutHandlerShowsAQMessageBox)
{
    ASSERT_FALSE(HasDialogHandler());
    QString shownText;
    QStringList buttons;
    // MessageBox blocks in its own event loop, so the click is queued beforehand and runs once the
    // box is open.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        QPushButton* no = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            buttons << b->text();
            // The ampersand marks the shortcut key and is part of the text Qt returns.
            if (b->text() == QStringLiteral("&No"))
                no = qobject_cast<QPushButton*>(b);
        }
        ASSERT_NE(no, nullptr);
        no->click();
    });
    EXPECT_EQ(MessageBox(QStringLiteral("¿Guardar?"), QStringLiteral("Zumbek"), MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(shownText, QStringLiteral("¿Guardar?"));
    EXPECT_EQ(buttons.size(), 3);
}

// Unattended nothing waits for an answer: every box takes its escape answer, a file dialog none.
TEST(DlgUnattended, NoBoxWaits)
{
    ASSERT_FALSE(HasDialogHandler());
    bool modal = false;
    // If a box did open, its event loop would fire this timer, which notes the fact and closes the
    // box, so the test fails instead of hanging.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            modal = true;
            w->close();
        }
    });
    guard.start(50);
    SetUnattended(true);
    // The counter may already hold earlier messages, so only the difference is checked.
    const int before = UnattendedMessages();
    EXPECT_EQ(MessageBox(QStringLiteral("¿Guardar?"), QStringLiteral("Zumbek"), MB_YESNO), IDNO);
    EXPECT_EQ(MessageDlg(QStringLiteral("¿Seguir?"), mtConfirmation, mbOKCancel), mrCancel);
    ShowException(std::runtime_error("falló"));
    TSaveDialogOptions options;
    options.Title = QStringLiteral("Guardar como");
    options.FileName = QStringLiteral("hoja5.pdf");
    EXPECT_TRUE(PromptForFileName(options).isEmpty());
    EXPECT_TRUE(PromptForOpenFileName(options).isEmpty());
    SetUnattended(false);
    // Two message boxes, one exception and two file prompts make five.
    EXPECT_EQ(UnattendedMessages() - before, 5);
    EXPECT_FALSE(modal);
}
