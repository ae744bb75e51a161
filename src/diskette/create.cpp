// Not yet built: the creation loop.
#include "diskette/create.h"

#include "console/console.h"

void create_diskette(RunState& rs) { report_fatal(rs, msg(rs, MSG_DATA_FORMAT_ERROR)); }
