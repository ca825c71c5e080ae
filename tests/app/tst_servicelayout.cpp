/*
 * Checks the choice between the shipped and the service window layout, from the command line to
 * the running window. The first two tests call programOptions() directly with made-up arguments
 * and folders, so they need no window. The other two set ProgramFixture's layout, which has to
 * happen before start(), and then look at the widgets. The comparison runs one program of each
 * layout side by side, flattens each window to a map from object name to visibility, and exempts
 * what lies in ServicePanels.
 */
#include "app/program.h"
#include "support/programfixture.h"

#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vetrel;
using vetrel::test::hex;
using vetrel::test::ProgramFixture;
using vetrel::test::sound;

namespace {

// Object names of the panels that the service layout adds. The comparison test exempts whatever
// lies inside them, so a panel missing here would be reported as an unwanted change.
const QStringList ServicePanels = {QStringLiteral("fraProductInfo"), QStringLiteral("Frame17"),
                                   QStringLiteral("fraUsers")};

// Whether each named widget of the window would show, by objectName.
QMap<QString, bool> shownByName(MainWindow &window)
{
    // isVisibleTo() asks what would show if the window itself were shown, so neither program has
    // to open its window. The map sorts its keys, which makes two windows comparable whatever the
    // order of their children.
    QMap<QString, bool> shown;
    // Widgets with no name, or with Qt's own qt_ prefix, are left out because they cannot be
    // matched by name between two windows.
    for (const QWidget *w : window.findChildren<QWidget *>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            shown[w->objectName()] = w->isVisibleTo(&window);
    return shown;
}

// True for a panel itself and for a widget at any depth below it, since findChild() searches
// recursively. A panel that the window lacks is passed over.
bool insideServicePanel(MainWindow &window, const QString &name)
{
    for (const QString &panel : ServicePanels)
        if (const auto *frame = window.findChild<QGroupBox *>(panel))
            if (name == panel || frame->findChild<QWidget *>(name))
                return true;
    return false;
}

} // namespace

// --service shows the three panels the shipped window hides; without it
// the window is the shipped one.
class ServiceLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("inDir"); // the program folder is the --dir folder
        QTest::newRow("none") << QStringList{} << true << false << false;
        QTest::newRow("--service") << QStringList{QStringLiteral("--service")} << true << true << false;
        // DIR is a placeholder: the folder exists only once options() has made it, so the path is
        // put in there.
        QTest::newRow("--dir") << QStringList{QStringLiteral("--dir"), QStringLiteral("DIR")} << true << false << true;
        QTest::newRow("--dir and --service")
            << QStringList{QStringLiteral("--dir"), QStringLiteral("DIR"), QStringLiteral("--service")} << true << true
            << true;
        // A shortened option must be refused, not taken as a prefix of --service.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--servic")} << false << false << false;
        QTest::newRow("--service=1 takes no value")
            << QStringList{QStringLiteral("--service=1")} << false << false << false;
        // The --service after the bad folder is valid in itself, yet the whole command line is
        // refused.
        QTest::newRow("missing folder") << QStringList{QStringLiteral("--dir"), QStringLiteral("/nonexistent/vetrel"),
                                                       QStringLiteral("--service")}
                                        << false << false << false;
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        QFETCH(bool, service);
        QFETCH(bool, inDir);
        QTemporaryDir dir;
        QTemporaryDir exeDir;
        // The replacement is case-sensitive, so it turns DIR into the path and leaves the option
        // --dir alone.
        arguments.replaceInStrings(QStringLiteral("DIR"), dir.path());
        arguments.prepend(QStringLiteral("vetrel"));
        QString error;
        const std::optional<ProgramOptions> options = programOptions(arguments, exeDir.path(), error);
        QCOMPARE(options.has_value(), accepted);
        // The error text and the result must agree: a refusal gives a reason, and an accepted line
        // leaves the text empty.
        QCOMPARE(error.isEmpty(), accepted);
        // A refused line has no options to look into, so the checks below would dereference an
        // empty optional.
        if (!accepted)
            return;
        QCOMPARE(options->layout, service ? WindowLayout::Service : WindowLayout::Shipped);
        QCOMPARE(options->dir.absolutePath(), QDir(inDir ? dir.path() : exeDir.path()).absolutePath());
    }

    void help_namesTheOptionsAndMakesNoFolder()
    {
        // An installed program: its first real start would copy the shipped
        // settings into the user's folder; asking for the help must not.
        QTemporaryDir root;
        // The program sits in usr/bin with its settings in usr/share/vetrel beside it, which is
        // the installed arrangement this test needs.
        QDir(root.path()).mkpath(QStringLiteral("usr/bin"));
        QDir(root.path()).mkpath(QStringLiteral("usr/share/vetrel"));
        QFile shipped(root.filePath(QStringLiteral("usr/share/vetrel/comm.set")));
        QVERIFY(shipped.open(QIODevice::WriteOnly) && shipped.write("4,19200\r\n") > 0);
        shipped.close();
        // qgetenv() gives a null array for an unset variable, which lets the restore below tell
        // unset from set but empty.
        const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
        // Points the user's data folder into the temporary root. The folder data is not created
        // here, so its mere existence later shows that programOptions() made it.
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
        for (const char *flag : {"--help", "-h"}) {
            QString error;
            const std::optional<ProgramOptions> options = programOptions(
                {QStringLiteral("vetrel"), QLatin1String(flag)}, root.filePath(QStringLiteral("usr/bin")), error);
            QVERIFY2(options && error.isEmpty(), flag);
            for (const char *shown : {"--dir", "--service", "--help"})
                QVERIFY2(options->help.contains(QLatin1String(shown)), shown);
            // This option is accepted by no row above and must stay out of the help text.
            QVERIFY(!options->help.contains(QLatin1String("quit-when-started")));
        }
        QVERIFY(!QDir(root.filePath(QStringLiteral("data"))).exists());
        // Without it, the same start makes the user's folder.
        QString error;
        const std::optional<ProgramOptions> started =
            programOptions({QStringLiteral("vetrel")}, root.filePath(QStringLiteral("usr/bin")), error);
        // The environment is put back before the last two checks, because a failing check returns
        // from the method at once.
        if (savedXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedXdg);
        QVERIFY2(started && started->help.isEmpty(), qPrintable(error));
        QVERIFY(QFile::exists(root.filePath(QStringLiteral("data/vetrel/comm.set"))));
    }

    void service_showsTheHiddenPanelsAndNothingElseChanges()
    {
        ProgramFixture shipped;
        QVERIFY(shipped.start());
        ProgramFixture service;
        service.layout = WindowLayout::Service;
        QVERIFY(service.start());

        for (const QString &panel : ServicePanels) {
            // isHidden() reports only a widget's own hidden state, so it gives the right answer
            // although neither window is shown.
            QVERIFY2(shipped.find<QGroupBox>(panel)->isHidden(), qPrintable(panel));
            QVERIFY2(!service.find<QGroupBox>(panel)->isHidden(), qPrintable(panel));
        }
        // What the panels keep hidden inside stays hidden: the module and
        // channel boxes of the software settings.
        QVERIFY(service.find<QWidget>(QStringLiteral("txtModuleNum"))->isHidden());
        QVERIFY(service.find<QWidget>(QStringLiteral("txtChnnelNum"))->isHidden());
        // Unlike isHidden(), isVisibleTo() also fails when a parent in between is hidden, so this
        // proves that the panel around the box is open too.
        QVERIFY(service.find<QWidget>(QStringLiteral("txtDoADDress"))->isVisibleTo(&service.window()));
        QVERIFY(service.find<QWidget>(QStringLiteral("UserName"))->isVisibleTo(&service.window()));

        const QMap<QString, bool> before = shownByName(shipped.window());
        const QMap<QString, bool> after = shownByName(service.window());
        // Both layouts must hold the same named widgets; the layout may change only whether they
        // show.
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!insideServicePanel(service.window(), it.key()))
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    void service_panelsWork()
    {
        ProgramFixture f;
        f.layout = WindowLayout::Service;
        // Written before start(), which reads it. The two records are the two entries expected in
        // UserName below.
        f.setFile(QStringLiteral("login.set"), "\"admin\",\"x\"\r\n\"op\",\"y\"\r\n");
        QVERIFY(f.start());
        f.logIn();
        f.click(QStringLiteral("CmdReadProductInfo"));
        // Comparing the whole list also proves that nothing else was sent to the device before or
        // after this request.
        QCOMPARE(f.device().written, QByteArrayList{hex("FA 25 04 00 00 05 98 B5")});
        QCOMPARE(f.find<QListWidget>(QStringLiteral("UserName"))->count(), 2);
        f.click(QStringLiteral("cmdSaveSet"));
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("设备初始设置保存成功")});
    }
};

// Supplies the QApplication that the widgets need. The moc file is included below because the
// class is declared in a source file, not in a header.
QTEST_MAIN(ServiceLayoutTest)
#include "tst_servicelayout.moc"
