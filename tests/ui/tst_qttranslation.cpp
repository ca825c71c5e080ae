/*
 * Compares Qt's standard dialog buttons before and after installQtChinese() puts a translator on
 * the application: English first, Chinese afterwards.
 */
#include "ui/qttranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

using namespace vetrel;

// Qt's own buttons read Chinese once the program loaded Qt's translation.
class QtTranslationTest : public QObject {
    Q_OBJECT

private slots:
    void standardButtons_readChinese()
    {
        {
            QDialogButtonBox before(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            QCOMPARE(before.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
                     QStringLiteral("Cancel"));
        }
        QTranslator *translator = installQtChinese(*qApp, QCoreApplication::applicationDirPath());
        QVERIFY2(translator, "qtbase_zh_CN.qm not found: scripts/install-deps installs qt6-translations-l10n");
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        // A Chinese translation may carry its shortcut letter in brackets: "取消(&C)" loses the "&"
        // and then everything after two characters, leaving "取消".
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')).left(2), QStringLiteral("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')).left(2), QStringLiteral("保存"));
        // Taken off again, so the application ends the test with no Chinese translator.
        QCoreApplication::removeTranslator(translator);
    }
};

QTEST_MAIN(QtTranslationTest)
#include "tst_qttranslation.moc"
