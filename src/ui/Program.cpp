#include "Program.h"

#include "MailCheck.h"
#include "NotificationArea.h"
#include "QtMessageBoxes.h"
#include "Seams.h"
#include "frmKorvelle.h"

namespace {

// The main window's timer needs the checker when the window is built, and the
// check needs the window to show its count: the timer gets this forwarder,
// which the real check is put into once the window exists.
class ForwardingMailChecker final : public MailChecker
{
public:
    void CheckMailbox() override
    {
        if (check)
            check->CheckMailbox();
    }
    std::unique_ptr<MailCheck> check;
};

// Stand-ins for subsystems that are not built yet; they do nothing visible.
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
    ForwardingMailChecker mail;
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
    m_parts->mail.check = std::make_unique<MailCheck>(m_shared, *m_parts->boxes, *m_window, m_parts->dialUp,
                                                      m_parts->pager);
}

Program::~Program()
{
    // The check refers to the window, so it goes before the window does.
    m_parts->mail.check.reset();
}

void Program::Main()
{
    m_window->Form_Load();
    if (!m_window->isVisible())
        m_window->Timer().setOn(true);
}
