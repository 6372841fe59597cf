#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// Every test executable runs with a widget application (offscreen) and a
// private root for the mapped Windows paths and the special folders.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("ZUMBEK_ROOT", root.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/xdg-data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/xdg-config")).toLocal8Bit());
    qputenv("HOME", (root.path() + QStringLiteral("/home")).toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
