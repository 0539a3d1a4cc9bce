#include "DialLog.h"

Q_LOGGING_CATEGORY(lcDialUp, "korvelle.dialup")
