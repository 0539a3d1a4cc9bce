#include "Program.h"

#include "ModemPager.h"
#include "NetworkManagerDialUp.h"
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
        : boxes(replacement ? replacement : &qtBoxes), dialUp(shared), pager(shared, *boxes)
    {
    }

    QtMessageBoxes qtBoxes;
    MessageBoxes *boxes;
    NoMailCheck mail;
    NetworkManagerDialUp dialUp;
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
    if (!m_window->isVisible()) {
        m_window->Timer().setOn(true);
        qCInfo(lcProgram).noquote() << "Watching the mailbox; interval" << m_shared.ProgramSetting.Interval
                                    << "minutes";
    }
}
