// Qt's own dialogs and the calendar widget in the suite's language.
#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// A platform.ini of its own (none when language is empty); Qt's English texts again afterwards.
class Idioma : public ::testing::Test
{
protected:
    // Points the configuration folder at the test's own directory. This must happen before
    // Instalar, which picks the language.
    void SetUp() override
    {
        m_previo = qgetenv("XDG_CONFIG_HOME");
        // Kept apart from the value, because qgetenv gives an empty array both for an unset
        // variable and for an empty one, and TearDown must restore the right state.
        m_tenia = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    }
    // The translator and the default locale belong to the whole process, so both are undone here;
    // otherwise one test's language would carry over into the next.
    void TearDown() override
    {
        if (m_translator) {
            QCoreApplication::removeTranslator(m_translator);
            delete m_translator;
        }
        QLocale::setDefault(QLocale::system());
        if (m_tenia)
            qputenv("XDG_CONFIG_HOME", m_previo);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // Call before Instalar. A failed ASSERT leaves only this helper, not the test that called it.
    void Configurar(const char* language)
    {
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("Zumbek"))));
        QFile f(m_dir.filePath(QStringLiteral("Zumbek/platform.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Platform]\nLanguage=") + language + "\n");
    }
    void Instalar() { m_translator = InstallQtTranslations(); }

    QTemporaryDir m_dir;
    QByteArray m_previo;
    bool m_tenia = false;
    QTranslator* m_translator = nullptr;
};

// Searches the dialog's child widgets and returns an empty string when there is no Cancel button,
// so the comparison fails instead of crashing.
QString TextoCancelar(QWidget& dialog)
{
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    return buttons && buttons->button(QDialogButtonBox::Cancel) ? buttons->button(QDialogButtonBox::Cancel)->text()
                                                                  : QString();
}

// Qt exposes no accessor for the month button, so it is found by its internal object name. The
// calendar is created on each call and so picks up the current default locale.
QString MesMostrado(QDate date)
{
    QCalendarWidget calendar;
    calendar.setSelectedDate(date);
    const auto* month = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    return month ? month->text() : QString();
}

TEST_F(Idioma, SpanishUnlessSetOtherwise)
{
    Instalar();   // no platform.ini: Spanish
    ASSERT_NE(m_translator, nullptr) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(InstallQtTranslations(), m_translator);   // once only

    QFileDialog files(nullptr, QStringLiteral("Guardar"));
    // A native dialog has no Qt button box to search, so Qt's own dialog is required.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(TextoCancelar(files), QStringLiteral("Cancelar"));

    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Close);
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Guardar"));

    EXPECT_EQ(MesMostrado(QDate(2027, 1, 15)), QStringLiteral("enero"));
    EXPECT_EQ(MesMostrado(QDate(2026, 9, 1)), QStringLiteral("septiembre"));
    QCalendarWidget calendar;
    // Day 1 is Monday in QLocale.
    EXPECT_EQ(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("lun"));
}

TEST_F(Idioma, AnotherLanguageKeepsQtsTexts)
{
    Configurar("en");
    Instalar();
    // Nothing is installed for English, so TearDown has no translator to remove.
    EXPECT_EQ(m_translator, nullptr);
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

}  // namespace
