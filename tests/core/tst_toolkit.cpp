// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CpuTime.h"
#include "NumericText.h"
#include "QtMessageBoxes.h"
#include "ScreenPointer.h"
#include "Timings.h"
#include "Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class tst_Toolkit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numericValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("digits") << QStringLiteral("5") << 5.0;
        QTest::newRow("leading blanks") << QStringLiteral("   3") << 3.0;
        QTest::newRow("fraction") << QStringLiteral("2.5") << 2.5;
        QTest::newRow("bare fraction") << QStringLiteral(".5") << 0.5;
        QTest::newRow("trailing text") << QStringLiteral("12 mails") << 12.0;
        QTest::newRow("sign") << QStringLiteral("-4") << -4.0;
        QTest::newRow("word") << QStringLiteral("abc") << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("only a point") << QStringLiteral(".") << 0.0;
        QTest::newRow("blank inside") << QStringLiteral("1 2") << 1.0;
        QTest::newRow("huge") << QString(400, QLatin1Char('9')) << 0.0; // not a finite double
    }

    void numericValue()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(::numericValue(text), value);
    }

    void roundedValueHalvesToEven_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("0.5") << QStringLiteral("0.5") << qint64(0);
        QTest::newRow("1.5") << QStringLiteral("1.5") << qint64(2);
        QTest::newRow("2.5") << QStringLiteral("2.5") << qint64(2);
        QTest::newRow("2.6") << QStringLiteral("2.6") << qint64(3);
        QTest::newRow("above range") << QStringLiteral("99999999999") << qint64(2147483647);
        QTest::newRow("below range") << QStringLiteral("-99999999999") << qint64(-2147483648LL);
    }

    void roundedValueHalvesToEven()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(roundedValue(text, -2147483648LL, 2147483647), value);
    }

    void waitEndsWhenItsConditionHolds()
    {
        bool done = false;
        QTimer::singleShot(30, [&] { done = true; });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitUntil([&] { return done; }, QDeadlineTimer(5000)));
        QVERIFY(clock.elapsed() < 4000);
    }

    void waitEndsAtItsDeadlineWithoutSpinning()
    {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processCpuSeconds();
        QVERIFY(!waitUntil([] { return false; }, QDeadlineTimer(1000)));
        const double cpu = processCpuSeconds() - cpuBefore;
        QVERIFY(clock.elapsed() >= 990);
        // A spinning wait would burn the whole second.
        QVERIFY2(cpu < 0.2, qPrintable(QString::number(cpu)));
    }

    void pauseLetsEventsRun()
    {
        Timings timings;
        timings.pauseSecond = std::chrono::milliseconds(100);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        QElapsedTimer clock;
        clock.start();
        pauseFor(3, timings);
        QVERIFY(clock.elapsed() >= 295);
        QVERIFY(ticks > 5);
    }

    void screenPointer()
    {
        setScreenPointer(PointerShape::Hourglass);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QCOMPARE(::screenPointer(), PointerShape::Hourglass);
        setScreenPointer(PointerShape::ArrowHourglass);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QCOMPARE(::screenPointer(), PointerShape::ArrowHourglass);
        setScreenPointer(PointerShape::Default);
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(::screenPointer(), PointerShape::Default);
    }

    void messageBoxShowsWhatItIsGiven_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << int(BoxButtons::Ok) << QString() << int(BoxAnswer::Ok);
        QTest::newRow("Yes by default") << int(BoxButtons::YesNo) << QString() << int(BoxAnswer::Yes);
        QTest::newRow("No") << int(BoxButtons::YesNo) << QStringLiteral("No") << int(BoxAnswer::No);
    }

    void messageBoxShowsWhatItIsGiven()
    {
        QFETCH(int, buttons);
        QFETCH(QString, press);
        QFETCH(int, answer);
        QString seenText, seenTitle;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        int seenButtons = 0;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenText = box->text();
            seenTitle = box->windowTitle();
            seenIcon = box->icon();
            seenButtons = box->buttons().size();
            if (press.isEmpty()) {
                box->defaultButton()->click();
            } else {
                for (QAbstractButton *b : box->buttons())
                    if (box->standardButton(b) == QMessageBox::No)
                        b->click();
            }
        });
        QtMessageBoxes boxes;
        const BoxAnswer got = boxes.show(QStringLiteral("first line\r\nsecond <b>line</b>"), QString(),
                                         BoxIcon::Question, BoxButtons(buttons));
        QCOMPARE(int(got), answer);
        QCOMPARE(seenText, QStringLiteral("first line\nsecond <b>line</b>"));
        QCOMPARE(seenTitle, QString());
        QCOMPARE(seenIcon, QMessageBox::Question);
        QCOMPARE(seenButtons, buttons == int(BoxButtons::YesNo) ? 2 : 1);
    }
};

QTEST_MAIN(tst_Toolkit)
#include "tst_toolkit.moc"
