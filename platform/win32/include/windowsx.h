// The message crackers' header; GET_X_LPARAM and GET_Y_LPARAM are declared
// in <windows.h> itself.
#include "windows.h"
