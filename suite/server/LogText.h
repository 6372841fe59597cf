#pragma once

#include <QString>

// Client text as the server's log shows it, on one line of bounded length: control
// characters, line and paragraph separators, quotes and backslashes are escaped (\n, \", \x01,
// \u2028), and text past maxChars is cut with a note of its full length.
QString LogText(const QString& text, int maxChars = 64);
