#pragma once

#include "Settings.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class frmKorvelle;
}

// The settings window, which is also the program's main window: it is loaded
// hidden at start-up and lives until the program ends. It shows a settings
// record and hands back what the user made of it; keeping, saving and using
// the settings is the program's business.
class frmKorvelle final : public QMainWindow
{
    Q_OBJECT
public:
    enum class FilterGroup { Sender, Subject };

    explicit frmKorvelle(QWidget *parent = nullptr);
    ~frmKorvelle() override;

    // The dial-up entries the connection box offers.
    void setConnectionEntries(const QStringList &entries);
    // Puts the record into the fields and the start-at-login switch into its
    // check box. A filter mode other than "1", "2" or "3" leaves its option
    // buttons as they were.
    void showSettings(const ProgramSettingRecord &record, bool launchAtLogin);
    // `base` with the fields' texts and the unattended switch taken from the
    // window, exactly as they stand. The filter modes are not read here: the
    // option buttons report them the moment they are chosen.
    ProgramSettingRecord edited(const ProgramSettingRecord &base) const;
    bool launchAtLogin() const;

    void setCaption(const QString &caption);

    void Form_Unload();
    bool isUnloaded() const { return m_unloaded; }

    Ui::frmKorvelle &controls() { return *m_ui; }

Q_SIGNALS:
    // An option button of a filter group was chosen: mode "1", "2" or "3".
    void filterChosen(frmKorvelle::FilterGroup group, const QString &mode);
    // The window has been unloaded; nothing of the program is left to run.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void mnuFileExit_Click();

    std::unique_ptr<Ui::frmKorvelle> m_ui;
    bool m_unloaded = false;
};
