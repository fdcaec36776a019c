/*
 * Fixes the default image name at build time from PIXSHOW_IMAGE_FILE.
 */
#include "Viewer.h"

const char imageFileName[] = PIXSHOW_IMAGE_FILE;
