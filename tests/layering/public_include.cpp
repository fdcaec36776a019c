// What tests and the component library may include, built as every target
// of the tree is: without the min and max macros.
#define NOMINMAX
#include <windows.h>
#include <win32/backend.h>
#include <win32/button.h>
#include <win32/images.h>

int main() { return 0; }
