/*
 * Defines the one shared settings object, which starts out zeroed.
 */
#include "module/DbSettings.h"

DbSettings g_dbSettings = {};
