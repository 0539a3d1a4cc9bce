// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "HelpWindow.h"

#include "Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Serves both as the Contents page and as the file whose presence marks a folder as holding the
// help.
const QString kIndex = QStringLiteral("index.html");

} // namespace

// Gathers the candidate folders in order of preference and returns the first that has the index
// page. The disk is looked at on each call and nothing is remembered.
QString helpFolder()
{
    // An installed copy comes before the source tree, which may be stale or
    // gone on the machine that runs the program.
    QStringList candidates;
    // With the program in /usr/bin this becomes /usr/share/quen-korvelle/help, as cleanPath
    // resolves the "..".
    candidates << QDir::cleanPath(Application::folder() + QLatin1String("/../share/quen-korvelle/help"));
    // locate() gives the path of the index file itself, or an empty text when no data folder has
    // it, so the folder is cut out of it below.
    const QString located =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("quen-korvelle/help/") + kIndex);
    if (!located.isEmpty())
        candidates << QFileInfo(located).absolutePath();
    candidates << QStringLiteral(KORVELLE_HELP_SOURCE_DIR);
    for (const QString &folder : std::as_const(candidates)) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + kIndex))
            return folder;
    }
    return {};
}

QString helpTopicFile(HelpTopic topic)
{
    QString name;
    // A new topic needs a case here, since its file name comes from nowhere else.
    switch (topic) {
    case HelpTopic::Contents:
        name = kIndex;
        break;
    case HelpTopic::SettingUp:
        name = QStringLiteral("setup.html");
        break;
    case HelpTopic::Filters:
        name = QStringLiteral("filters.html");
        break;
    case HelpTopic::Troubleshooting:
        name = QStringLiteral("troubleshooting.html");
        break;
    }
    return helpFolder() + QLatin1Char('/') + name;
}

// Qt::Window keeps this a separate top-level window even when it is given a parent.
HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Quen Korvelle Help"));
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("txtHelp"));
    m_browser->setAccessibleName(QStringLiteral("Help text"));
    // Every link stays inside the help.
    m_browser->setOpenExternalLinks(false);

    auto *contents = new QPushButton(QStringLiteral("&Contents"), this);
    contents->setObjectName(QStringLiteral("cmdContents"));
    m_back = new QPushButton(QStringLiteral("&Back"), this);
    m_back->setObjectName(QStringLiteral("cmdBack"));
    m_forward = new QPushButton(QStringLiteral("&Forward"), this);
    m_forward->setObjectName(QStringLiteral("cmdForward"));
    auto *close = new QPushButton(QStringLiteral("Cl&ose"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    // There is no history yet; from here on the browser's own signals switch these two buttons.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);
    resize(640, 560);

    // Takes the same path as a request from the program, so the help folder is looked up afresh.
    connect(contents, &QPushButton::clicked, this, [this] { showTopic(HelpTopic::Contents); });
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QPushButton::setEnabled);
    // Closing merely hides the window, as it is not set to delete itself on close. The browser
    // keeps its page and history for the next showTopic().
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

void HelpWindow::showTopic(HelpTopic topic)
{
    // Loading a different topic adds to the browser's history, so Back can return to the page read
    // before, even one from an earlier request.
    m_browser->setSource(QUrl::fromLocalFile(helpTopicFile(topic)));
    show();
    // show() does nothing for a window already visible, so raising and activating are what bring
    // an open one forward.
    raise();
    activateWindow();
}
