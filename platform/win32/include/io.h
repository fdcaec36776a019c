// Low-level file calls of the Windows C run time that the programs use.
#ifndef LAYER_IO_H
#define LAYER_IO_H

// Flushes an open file's data to the disk; 0 on success, -1 with errno set.
int _commit(int fd);

#endif
