#pragma once

#include "CheckTimer.h"
#include "Seams.h"
#include "SettingsForm.h"
#include "SettingsStore.h"

#include <QMainWindow>

#include <memory>

class MessageBoxes;
class NotificationArea;
struct SharedValues;

namespace Ui {
class frmKorvelle;
}

// The settings window, which is also the program's main window: it is loaded
// hidden at start-up and lives until the program ends.
class frmKorvelle final : public QMainWindow, public SettingsForm, public MainWindowView
{
    Q_OBJECT
public:
    frmKorvelle(SharedValues &shared, MessageBoxes &boxes, MailChecker &checker, DialUp &dialUp,
                NotificationArea &tray, QWidget *parent = nullptr);
    ~frmKorvelle() override;

    void Form_Load();
    void Form_Unload();
    bool isUnloaded() const { return m_unloaded; }

    CheckTimer &Timer() { return m_timer; }
    SettingsStore &store() { return m_store; }
    const QString &helpFile() const { return m_helpFile; }
    Ui::frmKorvelle &controls() { return *m_ui; }

    // SettingsForm
    QString fieldText(Text field) const override;
    void setFieldText(Text field, const QString &text) override;
    bool isChecked(Check box) const override;
    void setChecked(Check box, bool checked) override;
    void selectFilter(FilterGroup group, int option) override;

    // MainWindowView
    void setCaption(const QString &caption) override;
    void refresh() override;

Q_SIGNALS:
    // The window has been unloaded; nothing of the program is left to run.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void mnuFileExit_Click();
    bool settingsComplete() const;

    std::unique_ptr<Ui::frmKorvelle> m_ui;
    SharedValues &m_shared;
    MessageBoxes &m_boxes;
    DialUp &m_dialUp;
    NotificationArea &m_tray;
    SettingsStore m_store;
    CheckTimer m_timer;
    QString m_helpFile;
    bool m_unloaded = false;
};
