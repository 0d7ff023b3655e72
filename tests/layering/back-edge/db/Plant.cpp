// A database source that reaches up into the module: the layering check must
// report this include.
#include "module/DbSettings.h"
