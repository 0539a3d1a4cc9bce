// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The help window and the About window as their user meets them: each help
// request opens its topic beside a window that stays usable, every shipped
// topic and link is there, and About sits centred on the settings window and
// closes by its OK button only.

#include "CertificatePins.h"
#include "ChannelFields.h"
#include "DeliveryFields.h"
#include "GsmErrorMeaning.h"
#include "HelpWindow.h"
#include "ModemManagerErrors.h"
#include "ModemManagerNames.h"
#include "ModemManagerSms.h"
#include "ModemResultCode.h"
#include "Notice.h"
#include "ProgramWorld.h"
#include "QuietHours.h"
#include "SmsModem.h"
#include "SmsPdu.h"
#include "TapPageOutcome.h"
#include "TapPager.h"
#include "TrustQuestion.h"
#include "frmAbout.h"
#include "frmKorvelle.h"
#include "ui_frmAbout.h"
#include "ui_frmKorvelle.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

const QString kSourceHelp = QStringLiteral(HELP_SOURCE_DIR);
const QStringList kTopicFiles = {QStringLiteral("index.html"), QStringLiteral("setup.html"),
                                 QStringLiteral("filters.html"), QStringLiteral("troubleshooting.html")};

// The program with complete settings stored and its window shown and active,
// as after a double-click on the icon.
struct World : ProgramWorld
{
    frmKorvelle *window = nullptr;
    Ui::frmKorvelle *ui = nullptr;

    World() : ProgramWorld({.stored = completeSettings()})
    {
        window = &program->mainWindow();
        ui = &window->controls();
        program->ProcMsg();
        QApplication::setActiveWindow(window);
    }

    QString helpShown() const
    {
        HelpWindow *help = program->helpWindow();
        if (!help || !help->isVisible())
            return QStringLiteral("(no help window)");
        return QFileInfo(help->browser().source().toLocalFile()).fileName();
    }
};

// A click that goes the way of a real one, through the window system, where a
// modal window would stop it.
void realClick(QWidget *widget)
{
    QWindow *window = widget->window()->windowHandle();
    QVERIFY(window);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, widget->mapTo(widget->window(), widget->rect().center()));
}

// Runs `inside` while the next modal window is open; `inside` must close it.
void whileModal(std::function<void(QWidget *)> inside)
{
    QTimer::singleShot(0, qApp, [inside] { inside(QApplication::activeModalWidget()); });
}

// Every href in an HTML file.
QStringList linksOf(const QString &html)
{
    QStringList links;
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (auto it = href.globalMatch(html); it.hasNext();)
        links << it.next().captured(1);
    return links;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the program puts into a box in place of a server, a number or a reason
// the help can only name in general.
const QChar kFilledIn(0x1);

// The words of a box that the help must quote: every piece of its text
// between the parts filled in, line by line. A label that starts a line before
// its value ("Issued to:") and a piece of a word or two are left to the prose.
QStringList quotedPieces(QString text, const QStringList &filledIn)
{
    for (const QString &value : filledIn) {
        if (!value.isEmpty())
            text.replace(value, kFilledIn);
    }
    QStringList pieces;
    for (const QString &line : text.split(QLatin1String("\r\n"))) {
        const QStringList parts = line.split(kFilledIn);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString words = parts.at(i).simplified();
            const bool label = i == 0 && words.endsWith(QLatin1Char(':'));
            if (words.count(QLatin1Char(' ')) >= 2 && !label)
                pieces << words;
        }
    }
    return pieces;
}

// The words of a text page's failure, as a channel gives them: its
// description, the service's lines, the values filled in, and whether the
// check owes the page.
struct TextPageFailure
{
    QString row;
    QString description;
    bool owed = false;
    QStringList filledIn = {};
    QStringList serviceMessages = {};
};

// The failures of every text channel: each text the GSM modem's numbered
// errors, TAP and ModemManager can give, and those a channel finds before it
// touches a modem.
QList<TextPageFailure> textPageFailures()
{
    QList<TextPageFailure> failures;
    for (const GsmErrorFamily family : {GsmErrorFamily::Equipment, GsmErrorFamily::MessageService}) {
        const QString prefix = family == GsmErrorFamily::Equipment ? QStringLiteral("+CME ERROR: ")
                                                                   : QStringLiteral("+CMS ERROR: ");
        for (int code = 0; code < 1000; ++code) {
            const GsmErrorMeaning meaning = gsmErrorMeaning(family, code);
            failures.append({meaning.summary, meaning.description, meaning.transient, {prefix + QString::number(code)}});
        }
    }

    using Tap = TapPageOutcome::Kind;
    struct TapCase
    {
        Tap kind;
        int code;
    };
    // A port that cannot be used says so in the port's own words, which the
    // modem's entries explain.
    for (const TapCase &tap : {TapCase{Tap::PortEvent, 1002}, TapCase{Tap::NoModem, 0},
                               TapCase{Tap::DialFailed, ModemResultCode::Busy},
                               TapCase{Tap::DialFailed, ModemResultCode::NoCarrier},
                               TapCase{Tap::DialFailed, ModemResultCode::NoAnswer},
                               TapCase{Tap::DialFailed, ModemResultCode::NoDialTone},
                               TapCase{Tap::DialFailed, ModemResultCode::Error}, TapCase{Tap::NoConnection, 0},
                               TapCase{Tap::NoLogonPrompt, 0}, TapCase{Tap::LogonRefused, 0},
                               TapCase{Tap::LogonRefused, 4711}, TapCase{Tap::LogonNotTaken, 0},
                               TapCase{Tap::NoReply, 0}, TapCase{Tap::BlockRefused, 0},
                               TapCase{Tap::BlockRefused, 511}, TapCase{Tap::BlockRefused, 512},
                               TapCase{Tap::BlockNotTaken, 0}, TapCase{Tap::Disconnected, 0},
                               TapCase{Tap::Disconnected, 512}, TapCase{Tap::LineLost, 0}}) {
        const TapPageOutcome outcome = tapPageOutcome(tap.kind, tap.code);
        const bool dialled = tap.kind == Tap::DialFailed;
        failures.append({QStringLiteral("TAP ") + outcome.summary, outcome.description, outcome.transient,
                         tap.code && !dialled ? QStringList{QString::number(tap.code)} : QStringList()});
    }
    // What TAP refuses before it dials.
    const TapService service{QStringLiteral("ATDT18005551234"), 1200, {}};
    for (const auto &[pagerId, password] : {std::pair{QString(), QString()},
                                            std::pair{QStringLiteral("12345678901234567"), QString()},
                                            std::pair{QStringLiteral("123456"), QStringLiteral("pass\u00e9")}}) {
        TapService asked = service;
        asked.password = password;
        const TapPageOutcome outcome = TapPager().sendPage(ModemPort{1, {}}, asked, pagerId, QStringLiteral("Mail"));
        failures.append({QStringLiteral("TAP ") + outcome.summary, outcome.description, outcome.transient});
    }
    // The service's own lines follow the channel's words.
    const QString refusal = QStringLiteral("511 Invalid pager ID");
    failures.append({QStringLiteral("TAP refused with the service's words"),
                     tapPageOutcome(Tap::BlockRefused, 511).description, false, {refusal, QStringLiteral("511")},
                     {refusal}});

    const QString mmError = ModemManagerNames::errorPrefix;
    for (const char *name :
         {"Message.NoNetwork", "Message.NetworkTimeout", "Message.NetworkNotAllowed", "Message.SmscAddressUnknown",
          "MobileEquipment.SimNotInserted", "MobileEquipment.SimPin", "MobileEquipment.PhSimPin",
          "MobileEquipment.SimPuk", "MobileEquipment.SimPin2", "MobileEquipment.SimPuk2", "MobileEquipment.SimBusy",
          "MobileEquipment.SimFailure", "MobileEquipment.SimWrong", "Message.MemoryFull", "Message.NotAllowed",
          "Message.NotSupported", "Message.InvalidPduParameter", "Message.InvalidTextParameter",
          "MobileEquipment.TextTooLong", "MobileEquipment.InvalidChars", "MobileEquipment.DialStringTooLong",
          "MobileEquipment.InvalidDialString", "Core.Unauthorized", "Core.Unsupported", "Core.InvalidArgs",
          "Core.WrongState", "Core.InProgress", "Core.Retry", "Core.Connected", "Core.Cancelled", "Core.Aborted",
          "Core.TooMany", "Serial.ResponseTimeout"}) {
        const auto meaning = ModemManagerErrors::meaningOf(mmError + QLatin1String(name), QString());
        failures.append({QStringLiteral("ModemManager ") + QLatin1String(name), meaning.description, meaning.transient});
    }
    for (const char *name : {"org.freedesktop.DBus.Error.AccessDenied", "org.freedesktop.DBus.Error.UnknownMethod"}) {
        const auto meaning = ModemManagerErrors::meaningOf(QLatin1String(name), QString());
        failures.append({QLatin1String(name), meaning.description, meaning.transient});
    }
    const QString said = QStringLiteral("Modem is unplugged");
    for (const QString &message : {QString(), said}) {
        const auto meaning = ModemManagerErrors::meaningOf(mmError + QStringLiteral("Core.Failed"), message);
        failures.append({QStringLiteral("ModemManager in its own words"), meaning.description, meaning.transient,
                         {said}});
    }
    // What ModemManager is not asked without: a bus that is never used.
    ModemManagerSms modemManager(QDBusConnection(QStringLiteral("tst_help: no bus")));
    for (const auto &[modem, number] : {std::pair{QString(), QStringLiteral("+491701234567")},
                                        std::pair{QStringLiteral("356938035643809"), QString()}}) {
        const ModemManagerSmsOutcome outcome = modemManager.send(modem, number, QStringLiteral("Mail"));
        failures.append({QStringLiteral("ModemManager ") + outcome.summary(), outcome.description, outcome.transient});
    }

    // What the text message itself cannot be, and what the GSM modem
    // refuses before it opens its port.
    const QString badNumber = QStringLiteral("0170-CALL-ME");
    for (const auto &[number, centre, text] :
         {std::tuple{QString(), QString(), QStringLiteral("Mail")}, std::tuple{badNumber, QString(), QStringLiteral("Mail")},
          std::tuple{QStringLiteral("+491701234567"), badNumber, QStringLiteral("Mail")},
          std::tuple{QStringLiteral("+491701234567"), QString(), QString()}}) {
        SmsPduOptions options;
        options.serviceCentre = centre;
        const SmsPduOutcome outcome = encodeSmsSubmit(number, text, options);
        failures.append({QStringLiteral("SMS ") + outcome.summary(), outcome.description, outcome.transient, {badNumber}});
    }
    // The SIM PINs the program does not enter, and a locked modem's SIM
    // through ModemManager.
    const QString pinRefusal = QStringLiteral("+CME ERROR: 16 (wrong PIN)");
    for (const SmsModemOutcome &outcome : {pinRefusedBefore(pinRefusal), pinLeftToTheUser(1)})
        failures.append({QStringLiteral("SMS ") + outcome.summary, outcome.description, outcome.transient, {pinRefusal}});
    const QString lockedModem = QStringLiteral("Quectel EC25 (ttyUSB2)");
    const QString cardError = QStringLiteral("MobileEquipment.IncorrectPassword");
    for (const ModemManagerSmsOutcome &outcome :
         {ModemManagerSmsOutcome::pinRefusedBefore(lockedModem), ModemManagerSmsOutcome::pinLeftToTheUser(lockedModem),
          ModemManagerSmsOutcome::pinRefused(lockedModem, cardError, {}), ModemManagerSmsOutcome::simBlocked(lockedModem),
          ModemManagerSmsOutcome::unlockedNotReady(lockedModem), ModemManagerSmsOutcome::pinMalformed()}) {
        failures.append({QStringLiteral("ModemManager ") + outcome.summary(), outcome.description, outcome.transient,
                         {lockedModem, cardError}});
    }
    const QList<SmsPduPart> parts = encodeSmsSubmit(QStringLiteral("+491701234567"), QStringLiteral("Mail")).parts;
    for (const auto &[port, pin] : {std::pair{ModemPort{1, QStringLiteral("/dev/null")}, QStringLiteral("12")},
                                    std::pair{ModemPort{4711, {}}, QString()}}) {
        const SmsModemOutcome outcome = SmsModem().send(port, pin, parts);
        failures.append({QStringLiteral("SMS ") + outcome.summary, outcome.description, outcome.transient,
                         {QString::number(port.number)}});
    }
    return failures;
}

// A help topic's text as its reader sees it, in one line.
QString topicText(const QString &file)
{
    QTextDocument document;
    document.setHtml(readAll(kSourceHelp + '/' + file));
    return document.toPlainText().simplified();
}

} // namespace

class tst_Help final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachRequestOpensItsTopic_data();
    void eachRequestOpensItsTopic();
    void oneHelpWindowServesEveryRequest();
    void settingsWindowStaysUsableWhileHelpIsOpen();
    void helpAskedFromAModalWindowCanBeUsed();
    void everyTopicIsShipped_data();
    void everyTopicIsShipped();
    void everyLinkLeadsSomewhere_data();
    void everyLinkLeadsSomewhere();
    void aboutIsCentredOnTheSettingsWindow_data();
    void aboutIsCentredOnTheSettingsWindow();
    void aboutClosesByOKOnly();
    void everyBoxIsExplained_data();
    void everyBoxIsExplained();
    void editorHelpExplainsTheEditor();
};

void tst_Help::eachRequestOpensItsTopic_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("earlier"); // a topic asked for before; 0 for none
    QTest::addColumn<QString>("shown");

    const int filters = int(HelpTopic::Filters);
    const int setup = int(HelpTopic::SettingUp);
    QTest::newRow("Help Content") << "Help Content" << 0 << "index.html";
    QTest::newRow("Help Content after a topic") << "Help Content" << filters << "index.html";
    QTest::newRow("Help button") << "Help button" << 0 << "setup.html";
    QTest::newRow("Help button after another topic") << "Help button" << filters << "setup.html";
    QTest::newRow("list editors") << "list editors" << 0 << "filters.html";
    QTest::newRow("list editors after another topic") << "list editors" << setup << "filters.html";
}

void tst_Help::eachRequestOpensItsTopic()
{
    QFETCH(QString, request);
    QFETCH(int, earlier);
    QFETCH(QString, shown);

    World world;
    QCOMPARE(world.helpShown(), QStringLiteral("(no help window)"));
    if (earlier)
        world.program->showHelpTopic(HelpTopic(earlier));

    if (request == QLatin1String("Help Content"))
        world.ui->mnuHelpHelpContent->trigger();
    else if (request == QLatin1String("Help button"))
        realClick(world.ui->cmdHelp);
    else
        world.program->showHelpTopic(HelpTopic::Filters);

    QCOMPARE(world.helpShown(), shown);
    QCOMPARE(world.program->helpWindow()->browser().source(), QUrl::fromLocalFile(helpFolder() + '/' + shown));
    // The topic's own text, not an empty page.
    QVERIFY(world.program->helpWindow()->browser().toPlainText().contains(QLatin1String("Quen Korvelle")));
    QVERIFY(world.boxes.boxes.size() <= 1); // at most the start-up's own box; help shows none
}

void tst_Help::oneHelpWindowServesEveryRequest()
{
    World world;
    world.ui->mnuHelpHelpContent->trigger();
    HelpWindow *first = world.program->helpWindow();
    QVERIFY(first);
    first->close();
    realClick(world.ui->cmdHelp);
    world.program->showHelpTopic(HelpTopic::Troubleshooting);
    QCOMPARE(world.program->helpWindow(), first);
    QCOMPARE(world.helpShown(), QStringLiteral("troubleshooting.html"));
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.begin(), windows.end(),
                           [](QWidget *w) { return qobject_cast<HelpWindow *>(w) && w->isVisible(); }),
             1);
}

void tst_Help::settingsWindowStaysUsableWhileHelpIsOpen()
{
    World world;
    world.ui->tabSetting->setCurrentIndex(frmKorvelle::FiltersTab);
    realClick(world.ui->cmdHelp);
    QCOMPARE(world.helpShown(), QStringLiteral("setup.html"));

    QVERIFY(world.window->isVisible());
    QVERIFY(world.window->isEnabled());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // A real click still reaches the settings window.
    QVERIFY(!world.ui->optSenderFilter2->isChecked());
    realClick(world.ui->optSenderFilter2);
    QVERIFY(world.ui->optSenderFilter2->isChecked());
    QCOMPARE(world.program->settings().SenderFilter, QStringLiteral("2"));
    // And so does one in the help window.
    realClick(world.program->helpWindow()->findChild<QPushButton *>(QStringLiteral("cmdContents")));
    QCOMPARE(world.helpShown(), QStringLiteral("index.html"));
}

void tst_Help::helpAskedFromAModalWindowCanBeUsed()
{
    World world;
    // What a list editor is: a modal window owned by the settings window.
    QDialog editor(world.window);
    QString shownBeside;
    QString afterClick;
    whileModal([&](QWidget *modal) {
        if (modal == &editor) {
            world.program->showHelpTopic(HelpTopic::Filters);
            shownBeside = world.helpShown();
            realClick(world.program->helpWindow()->findChild<QPushButton *>(QStringLiteral("cmdContents")));
            afterClick = world.helpShown();
        }
        if (modal)
            static_cast<QDialog *>(modal)->accept();
    });
    editor.exec();
    QCOMPARE(shownBeside, QStringLiteral("filters.html"));
    QCOMPARE(afterClick, QStringLiteral("index.html"));
}

void tst_Help::everyTopicIsShipped_data()
{
    QTest::addColumn<QString>("file");
    for (const QString &file : kTopicFiles)
        QTest::newRow(qPrintable(file)) << file;
}

void tst_Help::everyTopicIsShipped()
{
    QFETCH(QString, file);
    QVERIFY(QFileInfo::exists(kSourceHelp + '/' + file));
    QVERIFY2(QFileInfo::exists(helpFolder() + '/' + file), qPrintable(helpFolder()));
    // Nothing shipped that no topic names.
    QCOMPARE(QDir(kSourceHelp).entryList(QDir::Files, QDir::Name), [] {
        QStringList sorted = kTopicFiles;
        sorted.sort();
        return sorted;
    }());
}

void tst_Help::everyLinkLeadsSomewhere_data()
{
    QTest::addColumn<QString>("file");
    for (const QString &file : kTopicFiles)
        QTest::newRow(qPrintable(file)) << file;
}

void tst_Help::everyLinkLeadsSomewhere()
{
    QFETCH(QString, file);
    const QStringList links = linksOf(readAll(kSourceHelp + '/' + file));
    QVERIFY(!links.isEmpty());
    for (const QString &link : links) {
        const QUrl url = QUrl::fromLocalFile(kSourceHelp + '/' + file).resolved(QUrl(link));
        QVERIFY2(url.isLocalFile(), qPrintable(link));
        const QString target = url.toLocalFile();
        QVERIFY2(QFileInfo::exists(target), qPrintable(file + ": " + link));
        if (url.hasFragment()) {
            // The anchor as the help window finds it.
            QTextBrowser browser;
            browser.setSource(QUrl::fromLocalFile(target));
            QStringList anchors;
            for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it)
                    anchors << it.fragment().charFormat().anchorNames();
                anchors << block.charFormat().anchorNames();
            }
            QVERIFY2(anchors.contains(url.fragment()), qPrintable(file + ": " + link));
        }
    }
}

void tst_Help::aboutIsCentredOnTheSettingsWindow_data()
{
    QTest::addColumn<QPoint>("place"); // the settings window's top-left
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTest::newRow("on the screen") << QPoint(100, 80);
    QTest::newRow("off to the top left") << QPoint(-300, -200);
    QTest::newRow("off to the bottom right") << screen.bottomRight() - QPoint(150, 60);
    QTest::newRow("odd place") << QPoint(17, 33);
}

void tst_Help::aboutIsCentredOnTheSettingsWindow()
{
    QFETCH(QPoint, place);
    World world;
    world.window->move(place);
    QCOMPARE(world.window->frameGeometry().topLeft(), place);

    QRect about;
    QRect settings; // both as they stand while About is open
    QWidget *owner = nullptr;
    whileModal([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<frmAbout *>(modal)) {
            about = dialog->frameGeometry();
            settings = world.window->frameGeometry();
            owner = dialog->parentWidget();
            dialog->controls().cmdOK->click();
        }
    });
    world.ui->mnuHelpAbout->trigger();

    QCOMPARE(owner, world.window);
    // The settings window's top-left plus half the difference of the sizes.
    const float left = float(settings.x()) + (float(settings.width()) - float(about.width())) / 2.0f;
    const float top = float(settings.y()) + (float(settings.height()) - float(about.height())) / 2.0f;
    QVERIFY2(qAbs(about.x() - left) <= 1.0f && qAbs(about.y() - top) <= 1.0f,
             qPrintable(QStringLiteral("About at %1,%2; expected %3,%4").arg(about.x()).arg(about.y()).arg(left).arg(top)));
    QVERIFY(qAbs(about.center().x() - settings.center().x()) <= 1);
    QVERIFY(qAbs(about.center().y() - settings.center().y()) <= 1);
}

void tst_Help::aboutClosesByOKOnly()
{
    World world;
    struct Seen
    {
        bool modal = false;
        Qt::WindowFlags flags;
        QString name;
        int pointSize = 0;
        bool bold = false;
        QString warningTitle;
        QString licence;
        bool licenceWhole = false;
        bool settingsBlocked = false;
        bool openAfterEscape = false;
        bool openAfterClose = false;
        bool openAfterOK = true;
    } seen;
    whileModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<frmAbout *>(modal);
        if (!dialog) {
            if (modal)
                modal->close();
            return;
        }
        seen.modal = dialog->isModal();
        seen.flags = dialog->windowFlags();
        seen.name = dialog->controls().lblProgramName->text();
        seen.pointSize = dialog->controls().lblProgramName->font().pointSize();
        seen.bold = dialog->controls().lblProgramName->font().bold();
        seen.warningTitle = dialog->controls().fraWarning->title();
        const QLabel *licence = dialog->controls().lblLicence;
        seen.licence = licence->text();
        // Shown, and not cut off by the window's fixed size.
        seen.licenceWhole = licence->isVisible() && licence->height() >= licence->heightForWidth(licence->width())
                            && dialog->rect().contains(QRect(licence->mapTo(dialog, QPoint(0, 0)), licence->size()));
        // The settings window takes no click while About is open.
        const QString before = world.program->settings().SubjectFilter;
        world.ui->tabSetting->setCurrentIndex(frmKorvelle::FiltersTab);
        realClick(world.ui->optSubjectFilter3);
        seen.settingsBlocked = world.program->settings().SubjectFilter == before;

        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        seen.openAfterEscape = dialog->isVisible();
        dialog->close();
        seen.openAfterClose = dialog->isVisible();
        realClick(dialog->controls().cmdOK);
        seen.openAfterOK = dialog->isVisible();
        if (seen.openAfterOK)
            dialog->accept(); // so that a failure ends the test rather than hangs it
    });
    world.ui->mnuHelpAbout->trigger();

    QVERIFY(seen.modal);
    QVERIFY(seen.flags.testFlag(Qt::CustomizeWindowHint));
    for (const Qt::WindowType part : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                      Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        QVERIFY2(!seen.flags.testFlag(part), qPrintable(QString::number(part, 16)));
    QCOMPARE(seen.name, QStringLiteral("Quen Korvelle 3.0"));
    QCOMPARE(seen.pointSize, 18);
    QVERIFY(seen.bold);
    QCOMPARE(seen.warningTitle, QStringLiteral("Warning"));
    QCOMPARE(seen.licence, QStringLiteral("Licensed under the GNU General Public License, version 3 or later."));
    QVERIFY(seen.licenceWhole);
    QVERIFY(seen.settingsBlocked);
    QVERIFY(seen.openAfterEscape);
    QVERIFY(seen.openAfterClose);
    QVERIFY(!seen.openAfterOK);
    // Made for one showing: nothing of it is left.
    QVERIFY(world.window->findChildren<frmAbout *>().isEmpty());
    QVERIFY(world.window->isEnabled());
}

void tst_Help::everyBoxIsExplained_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("filledIn");

    const QString anything(kFilledIn);
    const int number = 4711;
    const QStringList filledIn = {QString::number(number)};
    // Boxes of notices whose words are all their own; a notice whose whole
    // text comes from elsewhere (the settings store, dial-up, the port) has its
    // entries under the texts it shows.
    const QMetaEnum kinds = QMetaEnum::fromType<Notice::Kind>();
    for (int i = 0; i < kinds.keyCount(); ++i) {
        const auto kind = Notice::Kind(kinds.value(i));
        if (kind == Notice::Kind::SettingsNotLoaded || kind == Notice::Kind::SettingsNotSaved
            || kind == Notice::Kind::DialFailed || kind == Notice::Kind::ModemUnavailable)
            continue;
        if (kind == Notice::Kind::TextPageFailed) {
            // The channel's words, as the check hands them on; each text once.
            QSet<QString> seen;
            for (const TextPageFailure &failure : textPageFailures()) {
                PageOutcome outcome(PageOutcome::Result::TextFailed, 0, failure.description);
                outcome.serviceMessages = failure.serviceMessages;
                std::optional<Notice> notice = pageNotice(outcome);
                QVERIFY(notice);
                notice->pageOwed = failure.owed;
                const QString text = boxFor(*notice).text;
                const QString pieces = quotedPieces(text, failure.filledIn).join(QLatin1Char('|'));
                if (seen.contains(pieces))
                    continue;
                seen.insert(pieces);
                QTest::addRow("%s: %s", kinds.key(i), qPrintable(failure.row)) << text << failure.filledIn;
            }
            continue;
        }
        if (kind == Notice::Kind::ModemResult) {
            for (const int code : {ModemResultCode::Busy, ModemResultCode::NoCarrier, ModemResultCode::NoAnswer,
                                   ModemResultCode::NoDialTone, ModemResultCode::Error, number}) {
                for (const bool owed : {false, true}) {
                    QTest::addRow("%s %d%s", kinds.key(i), code, owed ? " owed" : "")
                        << boxFor(Notice{kind, anything, code, anything, owed}).text
                        << (code == number ? filledIn : QStringList());
                }
            }
            continue;
        }
        QTest::addRow("%s", kinds.key(i)) << boxFor(Notice{kind, anything, number, anything}).text << filledIn;
    }

    // The question whether to trust a certificate, for a server new and known.
    CertificateOffer offer;
    offer.host = anything;
    offer.port = number;
    offer.sha256 = QByteArray(32, '\x11');
    offer.subject = offer.issuer = offer.reason = anything;
    for (const bool changed : {false, true}) {
        offer.trustedBefore = changed ? QByteArray(32, '\x22') : QByteArray();
        QTest::addRow("trust %s", changed ? "changed" : "new")
            << trustQuestion(offer).text
            << QStringList{QString::number(number), fingerprintText(offer.sha256),
                           fingerprintText(offer.trustedBefore), QStringLiteral("(not given)")};
    }

    // The settings window's own boxes.
    for (const char *text :
         {"POP3 Mail Server cannot be blank.", "Email User ID cannot be blank.", "Email Password cannot be blank.",
          "Modem COM Port cannot be blank.", "Paging Sequence cannot be blank.",
          "Testing of the Modem and Paging Sequence has completed.\r\nIf your Pager does not display the correct "
          "message, click\r\nHelp for assistance.",
          "Replace 1234567 with your own Pager Number\r\nand 777 with your prefered Alert Message.\r\nClick the Help "
          "Button for more detail.",
          "The number of attempts before a page is given up must be a whole number from 0 to 999.\r\n0 tries a page "
          "until it goes out.",
          "The number of failed checks before the alarm page must be a whole number from 0 to 99.\r\n0 turns the "
          "alarm page off.",
          "Page Text cannot be blank.", "Mobile Number cannot be blank.", "Pager ID cannot be blank.",
          "The test text message has gone out to the Mobile Number.\r\nIf it does not arrive within a few minutes, "
          "click\r\nHelp for assistance.",
          "The paging service has taken the test page.\r\nIf your Pager does not display it, click\r\nHelp for "
          "assistance."})
        QTest::addRow("window: %.30s", text) << QString::fromLatin1(text) << QStringList();
    // The channel fields' refusals, as the window's checks give them.
    using namespace ChannelFields;
    for (const QString &text : {smsNumberRefusal(QStringLiteral("x")), simPinRefusal(QStringLiteral("1")),
                                serviceCentreRefusal(QStringLiteral("x")), smsPartsRefusal(QStringLiteral("0")),
                                pagerIdRefusal(QString()), tapPasswordRefusal(QStringLiteral("\n"))})
        QTest::addRow("window: %s", qPrintable(text.left(30))) << text << QStringList();
    // The Delivery tab's refusals, as its checks give them; the part of a
    // value a refusal quotes back is filled in.
    using namespace DeliveryFields;
    const struct
    {
        const char *row;
        QString text;
        QStringList filledIn;
    } delivery[] = {
        {"repeat minutes", ackMinutesRefusal(QStringLiteral("0")), {}},
        {"repeats", repeatsRefusal(QString()), {}},
        {"escalate to SMS", escalateToRefusal(PageChannel::Sms, QStringLiteral("boss")), {}},
        {"escalate to numeric, line break", escalateToRefusal(PageChannel::Numeric, QStringLiteral("ATDT1\n")), {}},
        {"escalate to numeric, character",
         escalateToRefusal(PageChannel::Numeric, QStringLiteral("ATDT1\u00e9")), {QStringLiteral("00E9")}},
        {"escalate to TAP", escalateToRefusal(PageChannel::Tap, QStringLiteral("pager 1")), {}},
        {"escalate after failures", escalateAfterFailuresRefusal(QStringLiteral("1000")), {}},
        {"flood minutes", floodMinutesRefusal(QStringLiteral("1441")), {}},
        {"pages per hour", pagesPerHourRefusal(QStringLiteral("x")), {}},
        {"quiet hours, empty part", quietHoursRefusal(QStringLiteral("Mon 01:00-02:00,,Tue 01:00-02:00")), {}},
        {"quiet hours, no days and hours", quietHoursRefusal(QStringLiteral("nights")), {QStringLiteral("nights")}},
        {"quiet hours, no day", quietHoursRefusal(QStringLiteral("Xyz 01:00-02:00")), {QStringLiteral("Xyz")}},
        {"quiet hours, no time of day",
         quietHoursRefusal(QStringLiteral("Mon 25:00-26:00")), {QStringLiteral("Mon 25:00-26:00")}},
        {"quiet hours, ends when it starts",
         quietHoursRefusal(QStringLiteral("Mon 08:00-08:00")), {QStringLiteral("Mon 08:00-08:00")}},
    };
    for (const auto &[row, text, quoted] : delivery) {
        QVERIFY2(!text.isEmpty(), row); // each case is one the tab refuses
        QTest::addRow("delivery: %s", row) << text << quoted;
    }

    // The list editors' boxes; the failure's number and words are the file's.
    for (const char *file : {"Sender.dat", "Subject.dat", "VIP.dat"}) {
        QTest::addRow("editor: %s unreadable", file)
            << anything + QStringLiteral("\r\nUnable to access %1.").arg(QLatin1String(file)) << QStringList();
        QTest::addRow("editor: %s not written", file)
            << anything + QStringLiteral("\r\nOutput to %1 failed.").arg(QLatin1String(file)) << QStringList();
        QTest::addRow("editor: %s kept changes unreadable", file)
            << anything + QStringLiteral("\r\nUnable to access %1 (unsaved).").arg(QLatin1String(file))
            << QStringList();
    }
    QTest::newRow("editor: kept changes offered")
        << QStringLiteral("The list was changed but not saved when the program last ended.\r\nRestore those changes?")
        << QStringList();
    QTest::newRow("editor: clear all") << QStringLiteral("Confirm clear all items in the List?") << QStringList();
    QTest::newRow("editor: closing") << QStringLiteral("Changes not saved to file.\r\nSave now?") << QStringList();
}

// Every box the program can show is listed in the troubleshooting topic with
// its words, so a user who searches the help for what the box said finds it.
void tst_Help::everyBoxIsExplained()
{
    QFETCH(QString, text);
    QFETCH(QStringList, filledIn);
    const QString help = topicText(QStringLiteral("troubleshooting.html"));
    const QStringList pieces = quotedPieces(text, filledIn);
    QVERIFY2(!pieces.isEmpty(), qPrintable(text));
    for (const QString &piece : pieces)
        QVERIFY2(help.contains(piece), qPrintable(QStringLiteral("not in the help: \"%1\"").arg(piece)));
}

// The topic an editor's Help button opens tells how to use that editor: each
// of its buttons, and the key each of its tool tips points to.
void tst_Help::editorHelpExplainsTheEditor()
{
    World world;
    QStringList named;
    QString shown;
    whileModal([&](QWidget *editor) {
        QVERIFY(editor);
        for (const QPushButton *button : editor->findChildren<QPushButton *>())
            named << button->text().remove(QLatin1Char('&'));
        static const QRegularExpression key(QStringLiteral("^Press (\\S+)"));
        for (const QWidget *widget : editor->findChildren<QWidget *>()) {
            if (const QRegularExpressionMatch match = key.match(widget->toolTip()); match.hasMatch())
                named << match.captured(1);
        }
        realClick(editor->findChild<QPushButton *>(QStringLiteral("cmdHelp")));
        shown = world.helpShown();
        static_cast<QDialog *>(editor)->reject();
    });
    world.ui->cmdSenderList->click();

    QVERIFY(named.contains(QLatin1String("Shift+Del")));
    QVERIFY(named.contains(QLatin1String("Clear All")));
    const QString help = topicText(shown);
    for (const QString &name : std::as_const(named))
        QVERIFY2(help.contains(name), qPrintable(QStringLiteral("%1 does not explain %2").arg(shown, name)));
}

QTEST_MAIN(tst_Help)
#include "tst_help.moc"
