// The database client layer in one include: connections, commands, texts and
// the error type.
#pragma once

#include "saclient/SACommand.h"
#include "saclient/SAConnection.h"
#include "saclient/SAException.h"
#include "saclient/SAString.h"
