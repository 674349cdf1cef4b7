// Runs every registered window test class; fails when any of them fails.
// A first argument naming a class (such as ViewsTest) runs that class alone; the arguments after
// it go to Qt Test.
#include <QApplication>
#include <QTest>
#include <cstring>

#include "ui_test_support.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const char* only = nullptr;
    std::vector<char*> args(argv, argv + argc);
    if (argc > 1 && argv[1][0] != '-') {
        only = argv[1];
        args.erase(args.begin() + 1);
    }
    int failures = 0;
    for (const auto& make : lorix::test::testRegistry()) {
        std::unique_ptr<QObject> test = make();
        const QString name = QString::fromLatin1(test->metaObject()->className()).section(QStringLiteral("::"), -1);
        if (only && name != QLatin1String(only)) continue;
        failures += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data()) != 0 ? 1 : 0;
    }
    return failures == 0 ? 0 : 1;
}
