#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

// Every test executable runs with a widget application (offscreen, on one screen of
// 1024x768) and a private root for the mapped Windows paths and the special folders.
int main(int argc, char** argv)
{
    QTemporaryDir root;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        const QString config = root.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                       R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }
    qputenv("ZUMBEK_ROOT", root.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/xdg-data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/xdg-config")).toLocal8Bit());
    qputenv("HOME", (root.path() + QStringLiteral("/home")).toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
