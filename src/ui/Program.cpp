#include "Program.h"

#include "NotificationArea.h"
#include "QtMessageBoxes.h"
#include "Seams.h"
#include "frmKorvelle.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProgram, "korvelle.program")

namespace {

// Stand-ins for subsystems that are not built yet; they do nothing visible.
class NoMailCheck final : public MailChecker
{
public:
    void CheckMailbox() override {}
};

class NoDialUp final : public DialUp
{
public:
    qint32 EnumConnections(QStringList &entries) override
    {
        entries.clear();
        return 0;
    }
    QString DialConnection() override { return {}; }
    void HangUp() override {}
};

class NoPager final : public Pager
{
public:
    void SendPage() override {}
};

class NoNotificationArea final : public NotificationArea
{
public:
    void ShellTrayAdd() override {}
    void HookWindow() override {}
    void ShellTrayDelete() override {}
    void UnhookWindow() override {}
};

} // namespace

struct Program::Parts
{
    QtMessageBoxes qtBoxes;
    MessageBoxes *boxes = &qtBoxes;
    NoMailCheck mail;
    NoDialUp dialUp;
    NoPager pager;
    NoNotificationArea tray;
};

Program::Program(MessageBoxes *boxes)
    : m_parts(std::make_unique<Parts>())
{
    if (boxes)
        m_parts->boxes = boxes;
    m_window = std::make_unique<frmKorvelle>(m_shared, *m_parts->boxes, m_parts->mail, m_parts->dialUp,
                                             m_parts->tray);
}

Program::~Program() = default;

void Program::Main()
{
    m_window->Form_Load();
    if (!m_window->isVisible()) {
        m_window->Timer().setOn(true);
        qCInfo(lcProgram).noquote() << "Watching the mailbox; interval" << m_shared.ProgramSetting.Interval
                                    << "minutes";
    }
}
