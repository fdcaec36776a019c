// Must not compile outside the layer: its insides are not on the path.
#include "user_internal.h"

int main() { return 0; }
