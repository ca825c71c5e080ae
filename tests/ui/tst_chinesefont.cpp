#include "ui/chinesefont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QRawFont>
#include <QTest>

using namespace vetrel;

// The application font is one face that has the window's Chinese and its
// Latin letters and digits alike, at the platform's size.
class ChineseFontTest : public QObject {
    Q_OBJECT

private slots:
    void applicationFont_drawsChineseAndLatinFromOneFace()
    {
        const QFont before = QApplication::font();
        preferChineseFace();
        const QFont font = QApplication::font();
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC"))) {
            QCOMPARE(font, before);
            QSKIP("Noto Sans CJK SC is not installed: scripts/install-deps installs fonts-noto-cjk");
        }
        QCOMPARE(font.pointSizeF(), before.pointSizeF());
        // The face Qt loads first for the font (for Latin text, no fallback).
        const QRawFont face = QRawFont::fromFont(font, QFontDatabase::Latin);
        QVERIFY(face.isValid());
        QCOMPARE(face.familyName(), QStringLiteral("Noto Sans CJK SC"));
        for (const QChar c : QStringLiteral("温度监测系统℃ COM4 19200,N,8,1 #-.:"))
            QVERIFY2(face.supportsCharacter(c), qPrintable(QString(c)));
        // The login title asks for 黑体: whichever face stands for it has
        // the title's Latin letters and Han alike.
        const QRawFont hei = QRawFont::fromFont(QFont(QStringLiteral("黑体"), 15), QFontDatabase::Latin);
        for (const QChar c : QStringLiteral("Quenta数字动态温度监测系统软件"))
            QVERIFY2(hei.supportsCharacter(c), qPrintable(hei.familyName() + QLatin1Char(' ') + c));
    }
};

QTEST_MAIN(ChineseFontTest)
#include "tst_chinesefont.moc"
