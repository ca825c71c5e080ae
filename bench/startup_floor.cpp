// The floor of bench_startup: an empty Qt Widgets main window of the
// program's size, shown, then quit, as the program does with
// --quit-when-started.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(813, 548);
    window.show();
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
