// The same header under the spelling of Windows' case-blind file names.
#include "windows.h"
