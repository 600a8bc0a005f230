// The few POSIX names the program's shared code uses that the Windows C
// library does not declare, given their Windows meaning. The Windows build
// puts this header before every source file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

// Owners and groups: Windows files have security descriptors instead; the
// numbers stay 0.
typedef short uid_t;  // as the C library's struct stat has them
typedef short gid_t;

// The hangup: on Windows the console window closed, the user logged off or
// the machine shutting down, which end the run from outside as a hangup
// does on a terminal.
#ifndef SIGHUP
#define SIGHUP 1
#endif

// Windows has no symbolic links that the C library's stat would follow.
#define lstat stat

// A load's lock: on Windows the sharing given when the file is opened does
// its work (a program holding the file without read sharing makes the open
// fail, as a lock held for itself does), so taking it always succeeds.
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
inline int flock(int, int) { return 0; }
