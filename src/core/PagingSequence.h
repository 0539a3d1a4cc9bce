#pragma once

#include <QString>

// Why a paging sequence cannot be sent to a modem as it stands, in plain
// words; "" when it can. A modem takes printable ASCII only, and a line break
// would end the dial command early and send the rest as commands of their
// own. Whether a sequence is needed at all is the settings' rule, not this.
QString pagingSequenceProblem(const QString &sequence);
