/*
 * Flushes a descriptor's written data to storage through fsync, returning its result.
 */
#include <io.h>

#include <unistd.h>

int _commit(int fd) { return fsync(fd); }
