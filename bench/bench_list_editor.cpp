// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Opens the filter list editor on a list of 50,000 entries and saves it, in a
// temporary XDG_CONFIG_HOME, offscreen.
//
//   QT_QPA_PLATFORM=offscreen bench_list_editor [runs]
//
// Open: from building the window (which reads and sorts the file) until it is
// shown and drawn. Save: the Save button, which writes the file and closes the
// window. Prints every run and the medians; exits 1 when a save did not write
// the whole list.

#include "ListFile.h"
#include "MessageBoxes.h"
#include "frmList.h"
#include "ui_frmList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEntries = 50000;

class NoBoxes final : public MessageBoxes
{
public:
    BoxAnswer show(const QString &text, const QString &, BoxIcon, BoxButtons) override
    {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(text));
        ++shown;
        return BoxAnswer::No;
    }
    void notify(const QString &, const QString &text, const QString &, BoxIcon) override
    {
        std::fprintf(stderr, "unexpected notice: %s\n", qPrintable(text));
        ++shown;
    }
    int shown = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());

    // In no particular order, so that opening has to sort them.
    QStringList entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        entries.append(QStringLiteral("Sender %1 <user%1@example.org>").arg(i));
    QRandomGenerator random(20261214);
    std::shuffle(entries.begin(), entries.end(), random);
    ListFile::writeList(ListFile::senderList(), entries);
    const qint64 bytes = QFile(ListFile::listPath(ListFile::senderList())).size();

    NoBoxes boxes;
    std::vector<double> openMs;
    std::vector<double> saveMs;
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        frmList editor(frmList::List::Sender, boxes);
        editor.show();
        editor.repaint();
        QCoreApplication::processEvents();
        const double opened = double(clock.nsecsElapsed()) / 1e6;
        if (editor.entries().size() != kEntries)
            return 1;

        clock.restart();
        editor.controls().cmdSave->click();
        const double saved = double(clock.nsecsElapsed()) / 1e6;
        if (editor.isVisible() || QFile(ListFile::listPath(ListFile::senderList())).size() != bytes)
            return 1;

        openMs.push_back(opened);
        saveMs.push_back(saved);
        std::printf("run %d: open %.1f ms, save %.1f ms\n", run, opened, saved);
    }
    std::printf("%d entries (%lld bytes), median of %d: open %.1f ms, save %.1f ms\n", kEntries,
                static_cast<long long>(bytes), runs, median(openMs), median(saveMs));
    return boxes.shown == 0 ? 0 : 1;
}
