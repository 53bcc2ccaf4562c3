#include "testmain.h"

#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

class IconsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testIcons_data()
    {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(":/org.zanthe.velmora/assets/images"), {QStringLiteral("*.svg")});
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(it.fileName())) << path;
        }
        QVERIFY(QFile::exists(QStringLiteral(":/org.zanthe.velmora/assets/images/question.svg")));
    }

    // Every embedded pictogram parses and draws something at toolbar size.
    void testIcons()
    {
        QFETCH(QString, path);
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter painter(&img);
        renderer.render(&painter);
        painter.end();
        int painted = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                painted += qAlpha(img.pixel(x, y)) > 64 ? 1 : 0;
            }
        }
        // Neither empty nor a filled square.
        QVERIFY2(painted > 12, qPrintable(QString::number(painted)));
        QVERIFY2(painted < 24 * 24 * 9 / 10, qPrintable(QString::number(painted)));
    }
};

VELMORA_TEST_GUI_MAIN(IconsTest)

#include "tst_icons.moc"
