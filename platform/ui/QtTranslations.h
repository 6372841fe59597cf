#pragma once

class QTranslator;

// Qt's own texts (standard buttons, file, print and page dialogs) and the calendar widgets'
// month and day names in the suite's language: the setting Language of section [Platform]
// of platform.ini, "es" (Spanish) unless set. For Spanish, installs Qt's Spanish catalogue
// (qtbase_es.qm of Qt's translations folder) and makes Spanish (Colombia) the default
// QLocale; the platform's own dates and numbers keep coming from its format settings.
// Needs the application object; installs once and answers the translator then installed
// (owned by the application object), null when the language is not Spanish or the
// catalogue is missing (Qt's English texts stay).
QTranslator* InstallQtTranslations();
