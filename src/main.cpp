/*
 * Starts the program: it prepares the Qt application, reads the command line, then builds the main
 * program and runs the event loop. Bad options, a help text and a failed start each end it before
 * the loop, with exit codes 2, 0 and 1.
 */
#include "app/program.h"
#include "link/qtserialdevice.h"
#include "ui/chinesefont.h"
#include "ui/qttranslation.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vetrel"));
    vetrel::installQtChinese(app, QApplication::applicationDirPath());
    vetrel::preferChineseFace();
    // Declared before program, dialogs and clock are destroyed after it, so they outlast the
    // object whose start receives them.
    vetrel::QtDialogs dialogs;
    vetrel::SystemClock clock;

    QString error;
    const std::optional<vetrel::ProgramOptions> options =
        vetrel::programOptions(QApplication::arguments(), QApplication::applicationDirPath(), error);
    if (!options) {
        // Said on the terminal too, for whoever started it from one.
        std::fprintf(stderr, "vetrel: %s\n", error.toLocal8Bit().constData());
        dialogs.show({error, QStringLiteral("系统提示"), vetrel::MessageIcon::Critical});
        return 2;
    }
    if (!options->help.isEmpty()) {
        std::fputs(options->help.toLocal8Bit().constData(), stdout);
        return 0;
    }
    std::unique_ptr<vetrel::Program> program = vetrel::Program::start(
        options->dir, dialogs, clock, std::make_unique<vetrel::QtSerialDevice>(), options->layout);
    if (!program)
        return 1;
    // Set only now, because no window exists while the options are read and the program starts.
    dialogs.setParent(&program->window());
    program->window().show();
    if (options->quitWhenStarted) // queued behind the rest of start-up
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
