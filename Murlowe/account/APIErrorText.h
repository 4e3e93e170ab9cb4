#pragma once

#include "Murlowe/base/APIError.h"

#include <QString>

// An error written out for a log line: its case name and payload, as in serverError(500) or network.
QString logText(const APIError& error);
