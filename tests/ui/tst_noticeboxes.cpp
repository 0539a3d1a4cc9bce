// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The program's own boxes, offscreen: a notice goes up and the program goes
// on at once, a newer notice of the same kind takes the place of the open one,
// a question still waits for its answer; and through the program, a modem that
// never answers Test leaves its box up while the next check runs.

#include "CheckTimer.h"
#include "MailCheck.h"
#include "Notice.h"
#include "ProgramWorld.h"
#include "PtyModem.h"
#include "QtMessageBoxes.h"
#include "RecordingSeams.h"
#include "ScriptedPop3Server.h"
#include "TestWorld.h"
#include "frmKorvelle.h"
#include "ui_frmKorvelle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kModemBox =
    QStringLiteral("Modem failed to respond. Please check Modem Setting in your Window Control Panel.");

// The message boxes on the screen now.
QList<QMessageBox *> visibleBoxes()
{
    QList<QMessageBox *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            shown.append(box);
    }
    return shown;
}

QStringList visibleTexts()
{
    QStringList texts;
    for (const QMessageBox *box : visibleBoxes())
        texts.append(box->text());
    texts.sort();
    return texts;
}

// Answers every box that waits (a modal one) as soon as it shows, with No
// where it asks and OK otherwise, and notes its text: without it, a box that
// waits would hold the test until its time-out.
class WaitingBoxAnswerer final : public QObject
{
public:
    WaitingBoxAnswerer() { qApp->installEventFilter(this); }
    ~WaitingBoxAnswerer() override { qApp->removeEventFilter(this); }

    QStringList waited;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *const box = qobject_cast<QMessageBox *>(watched);
        if (event->type() == QEvent::Show && box && box->isModal()) {
            waited.append(box->text());
            QPointer<QMessageBox> answered(box);
            QMetaObject::invokeMethod(
                this,
                [answered] {
                    if (!answered)
                        return;
                    QAbstractButton *button = answered->button(QMessageBox::No);
                    (button ? button : answered->button(QMessageBox::Ok))->click();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

class tst_NoticeBoxes final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void aNoticeReturnsAtOnceAndStaysUntilItsOk();
    void aNoticeOfTheSameKindTakesThePlaceOfTheOpenOne();
    void aQuestionStillWaitsForItsAnswer();
    void onlyItsButtonsAnswerAQuestion_data();
    void onlyItsButtonsAnswerAQuestion();
    void aQuestionTheProgramsEndLeftHasNoAnswer();
    void silentModemAtTestHoldsUpNoCheck();
};

void tst_NoticeBoxes::cleanup()
{
    // Deferred deletions of closed boxes run, so no test sees another's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(visibleBoxes().size(), 0);
}

// Shown whatever Unattended Execution says; nothing waits for the click.
void tst_NoticeBoxes::aNoticeReturnsAtOnceAndStaysUntilItsOk()
{
    WaitingBoxAnswerer answerer;
    QtMessageBoxes boxes;
    BoxReporter reporter(boxes);

    reporter.report({Notice::Kind::ModemNoAnswer, {}}, false);

    QCOMPARE(answerer.waited, QStringList());
    QCOMPARE(visibleTexts(), QStringList{kModemBox});
    QMessageBox *const box = visibleBoxes().first();
    QCOMPARE(box->windowTitle(), QStringLiteral("Quen Korvelle 3.0"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QVERIFY(!box->isModal());
    QVERIFY(!QApplication::activeModalWidget());

    // Its OK closes it and frees it: a box a month does not add up.
    const QPointer<QMessageBox> shown(box);
    box->button(QMessageBox::Ok)->click();
    QVERIFY(!shown || !shown->isVisible());
    QTRY_VERIFY(!shown);
}

void tst_NoticeBoxes::aNoticeOfTheSameKindTakesThePlaceOfTheOpenOne()
{
    WaitingBoxAnswerer answerer;
    QPointer<QMessageBox> first;
    {
        QtMessageBoxes boxes;
        BoxReporter reporter(boxes);
        reporter.report({Notice::Kind::ModemEvent, {}, 1001}, true);
        QCOMPARE(visibleBoxes().size(), 1);
        first = visibleBoxes().first();

        reporter.report({Notice::Kind::ModemEvent, {}, 1003}, true);
        QCOMPARE(visibleTexts(), QStringList{"Modem Error - 1003\nPlease check Modem setup in Control Panel."});
        QTRY_VERIFY(!first);

        reporter.report({Notice::Kind::CannotConnect, QStringLiteral("pop.example.org")}, true);
        QCOMPARE(visibleTexts(),
                 (QStringList{"Modem Error - 1003\nPlease check Modem setup in Control Panel.",
                              "Unable to connect to pop.example.org\nPlease check Network Connection."}));
        first = visibleBoxes().first();
        QCOMPARE(answerer.waited, QStringList());
    }
    // The program's end takes its open notices with it.
    QVERIFY(!first);
    QCOMPARE(visibleBoxes().size(), 0);
}

// A box whose answer the caller reads is still modal and waits for it.
void tst_NoticeBoxes::aQuestionStillWaitsForItsAnswer()
{
    WaitingBoxAnswerer answerer;
    QtMessageBoxes boxes;
    boxes.notify(QStringLiteral("SystemBusy"), QStringLiteral("busy"), QStringLiteral("Quen Korvelle 3.0"),
                 BoxIcon::Information);

    const BoxAnswer answer = boxes.show(QStringLiteral("Trust it?"), QStringLiteral("Quen Korvelle 3.0"),
                                        BoxIcon::Question, BoxButtons::YesNo);

    QCOMPARE(answerer.waited, QStringList{"Trust it?"});
    QCOMPARE(answer, BoxAnswer::No);
    QCOMPARE(visibleTexts(), QStringList{"busy"});
}

void tst_NoticeBoxes::onlyItsButtonsAnswerAQuestion_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("the window's close button") << "close button";
    QTest::newRow("close()") << "close()";
}

// Neither Escape nor the close button is taken for No: a reflex at "Save
// now?" would drop what the user typed. The question stays until a click.
void tst_NoticeBoxes::onlyItsButtonsAnswerAQuestion()
{
    QFETCH(QString, way);
    QtMessageBoxes boxes;
    bool active = false;
    bool stillUp = false;
    QTimer::singleShot(0, this, [&] {
        const QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        active = QTest::qWaitForWindowActive(box);
        if (way == QLatin1String("Escape"))
            QTest::keyClick(box->windowHandle(), Qt::Key_Escape); // to the focused button, as a real key
        else if (way == QLatin1String("close button"))
            box->windowHandle()->close(); // as the window manager asks
        else
            box->close();
        stillUp = box && box->isVisible();
        if (box && box->isVisible())
            box->button(QMessageBox::Yes)->click();
    });

    const BoxAnswer answer = boxes.show(QStringLiteral("Changes not saved to file.\r\nSave now?"),
                                        QStringLiteral("Save to File"), BoxIcon::Question, BoxButtons::YesNo);

    QVERIFY(active);
    QVERIFY(stillUp);
    QCOMPARE(answer, BoxAnswer::Yes);
}

// As in the program: the question waits inside the main event loop, which
// the program's end leaves; nobody answered.
void tst_NoticeBoxes::aQuestionTheProgramsEndLeftHasNoAnswer()
{
    QtMessageBoxes boxes;
    BoxAnswer answer = BoxAnswer::Yes;
    bool asked = false;
    QTimer::singleShot(0, this, [&] {
        answer = boxes.show(QStringLiteral("Changes not saved to file.\r\nSave now?"), QStringLiteral("Save to File"),
                            BoxIcon::Question, BoxButtons::YesNo);
    });
    QTimer::singleShot(0, this, [&] {
        asked = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
        QCoreApplication::exit(0);
    });

    QCoreApplication::exec();

    QVERIFY(asked);
    QCOMPARE(answer, BoxAnswer::None);
}

// The program with its own boxes: Test through a modem that never answers
// leaves the box up, the program is not busy, and a timed check runs.
void tst_NoticeBoxes::silentModemAtTestHoldsUpNoCheck()
{
    constexpr int kComPort = 4;
    WaitingBoxAnswerer answerer;
    ScriptedPop3Server server;
    PtyModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
    modem.setReplies({PtyModem::Reply::silence()});
    ProgramSettingRecord stored = completeSettings();
    stored.COMPort = QString::number(kComPort);
    stored.NoMessages = QStringLiteral("1"); // the modem's box shows regardless
    ProgramWorld world;
    world.timings.modemAnswer = 300ms;
    Program &program =
        world.start({.stored = stored, .modem = &modem, .mailPort = server.port(), .recordBoxes = false});
    program.ProcMsg();
    Ui::frmKorvelle &ui = program.mainWindow().controls();
    ui.tabSetting->setCurrentIndex(frmKorvelle::ModemTab);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No OK from the modem")));
    ui.cmdTest->click();

    QCOMPARE(answerer.waited, QStringList());
    QCOMPARE(visibleTexts(), QStringList{kModemBox});
    QVERIFY(!program.mailCheck().isBusy());
    QVERIFY(program.mainWindow().isEnabled());
    QVERIFY(modem.sync());
    QCOMPARE(modem.received(), QByteArray("AT\r"));

    // Cancel hides the window and starts the timer; its ticks reach the interval.
    ui.cmdCancel->click();
    QVERIFY(program.timer().isOn());
    for (int minute = 0; minute < 5; ++minute)
        program.timer().Timer_Timer();

    QCOMPARE(server.commands(), (QList<QByteArray>{"USER joe", "PASS secret", "STAT", "QUIT"}));
    QCOMPARE(visibleTexts(), QStringList{kModemBox});
    QCOMPARE(answerer.waited, QStringList());
}

QTEST_MAIN(tst_NoticeBoxes)
#include "tst_noticeboxes.moc"
