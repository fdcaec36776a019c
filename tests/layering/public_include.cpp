// What tests and the component library may include.
#include <windows.h>
#include <win32/backend.h>
#include <win32/button.h>
#include <win32/images.h>

int main() { return 0; }
