#include "Program.h"

#include "ModemPager.h"
#include "NotificationArea.h"
#include "QtMessageBoxes.h"
#include "Seams.h"
#include "frmKorvelle.h"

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
    Parts(SharedValues &shared, MessageBoxes *replacement)
        : boxes(replacement ? replacement : &qtBoxes), pager(shared, *boxes)
    {
    }

    QtMessageBoxes qtBoxes;
    MessageBoxes *boxes;
    NoMailCheck mail;
    NoDialUp dialUp;
    ModemPager pager;
    NoNotificationArea tray;
};

Program::Program(MessageBoxes *boxes)
    : m_parts(std::make_unique<Parts>(m_shared, boxes))
{
    m_window = std::make_unique<frmKorvelle>(m_shared, *m_parts->boxes, m_parts->mail, m_parts->dialUp,
                                             m_parts->tray);
}

Program::~Program() = default;

void Program::Main()
{
    m_window->Form_Load();
    if (!m_window->isVisible())
        m_window->Timer().setOn(true);
}
