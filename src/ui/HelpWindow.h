// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QTextBrowser;

// The help's topics by number: a request names one of these.
enum class HelpTopic {
    Contents = 1,
    SettingUp = 2,
    Filters = 3,
    Troubleshooting = 4,
};

// The folder that holds the help's HTML files: next to the installed program
// (<prefix>/share/quen-korvelle/help), else in the user's or the system's data
// folders, else the source tree the program was built from. Empty when none
// holds the help.
QString helpFolder();
// The file of one topic, in helpFolder().
QString helpTopicFile(HelpTopic topic);

// The help viewer: one window of its own, not modal, that the program reuses
// for every request.
class HelpWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Shows the window at the topic and brings it to the front.
    void showTopic(HelpTopic topic);
    QTextBrowser &browser() { return *m_browser; }

private:
    QTextBrowser *m_browser = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_forward = nullptr;
};
