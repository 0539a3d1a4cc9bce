#pragma once

#include "ListMatcher.h"
#include "Pop3Session.h"
#include "Seams.h"

#include <QString>

class MessageBoxes;
struct SharedValues;

// The check cycle: logs on to the mailbox, counts the mail, reads the headers
// of new messages and matches them against the sender and subject lists,
// shows the count in the caption and, when a message earns it, has the pager
// page. Dial-up and paging go through their subsystems' interfaces.
class MailCheck final : public MailChecker
{
public:
    MailCheck(SharedValues &shared, MessageBoxes &boxes, MainWindowView &window, DialUp &dialUp, Pager &pager);

    void CheckMailbox() override;

    // 110 unless set otherwise.
    void setPort(quint16 port);

private:
    struct Outcome;

    void runCycle(Outcome &outcome);
    void runSession(Outcome &outcome);
    void examine(qint32 count, Outcome &outcome);

    SharedValues &m_shared;
    MessageBoxes &m_boxes;
    MainWindowView &m_window;
    DialUp &m_dialUp;
    Pager &m_pager;
    Pop3Session m_session;
    // Built afresh from the lists in every check that examines messages; kept
    // between checks only so that their memory is used again.
    ListMatcher m_senderMatcher;
    ListMatcher m_subjectMatcher;
};
