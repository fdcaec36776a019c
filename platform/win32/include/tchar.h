// Generic-text names of the C run time for a program built without UNICODE:
// _TCHAR is char and every _t name is the char call.
#ifndef LAYER_TCHAR_H
#define LAYER_TCHAR_H

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

// Plain char may be signed, so a byte above 127 can be negative; _TUCHAR gives its value as 0 to
// 255.
typedef char _TCHAR;
typedef signed char _TSCHAR;
typedef unsigned char _TUCHAR;
typedef char _TXCHAR;
typedef int _TINT;
#define _T(x) x
#define _TEXT(x) x
#define _TEOF EOF

// The macro renames the function where it is defined, so a program's _tmain becomes the main that
// the C run time starts.
#define _tmain main
#define _tWinMain WinMain

#define _tcslen strlen
#define _tcscpy strcpy
// Writes no terminator when the source fills the count: copying "abcd" with count 4 stores four
// letters and no NUL.
#define _tcsncpy strncpy
#define _tcscat strcat
#define _tcsncat strncat
#define _tcscmp strcmp
#define _tcsncmp strncmp
#define _tcsicmp strcasecmp
#define _tcsnicmp strncasecmp
#define _tcschr strchr
#define _tcsrchr strrchr
#define _tcsstr strstr
#define _tcstok strtok
#define _tcsdup strdup
#define _tcsspn strspn
#define _tcscspn strcspn
#define _tcstol strtol
#define _tcstoul strtoul
#define _tcstod strtod
#define _ttoi atoi
#define _ttol atol
#define _tstoi atoi
#define _tstof atof

#define _tprintf printf
#define _ftprintf fprintf
#define _stprintf sprintf
// Cuts the text to fit but returns the full length: "abcdef" with size 4 stores "abc" and returns
// 6.
#define _sntprintf snprintf
#define _vtprintf vprintf
#define _vftprintf vfprintf
#define _vstprintf vsprintf
#define _vsntprintf vsnprintf
#define _tscanf scanf
#define _ftscanf fscanf
#define _stscanf sscanf

#define _tfopen fopen
#define _fgetts fgets
#define _fputts fputs
#define _fgettc fgetc
#define _fputtc fputc
#define _gettchar getchar
#define _puttchar putchar
#define _putts puts

// These take an unsigned char value or EOF, so cast a _TCHAR to _TUCHAR first.
#define _istalpha isalpha
#define _istdigit isdigit
#define _istalnum isalnum
#define _istspace isspace
#define _istupper isupper
#define _istlower islower
#define _istpunct ispunct
#define _istprint isprint
#define _istxdigit isxdigit
#define _totupper toupper
#define _totlower tolower

#endif
