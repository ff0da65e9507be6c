/* Preloaded into a process under test (LD_PRELOAD), fails its calls on one file as a full disk
 * or a failing device would. Set in the environment:
 *   TOVRANE_FAIL_CALL   write, fsync or close: the kind of call to fail
 *   TOVRANE_FAIL_PATH   the calls on descriptors whose file's path contains this are counted
 *   TOVRANE_FAIL_AT     the first counted call that fails (1 the first); every later one fails
 *                       too, as on a full disk. 0 or unset: none fails, calls are only counted
 *   TOVRANE_FAIL_ERRNO  the error the failing calls give (a number; EIO when unset)
 *   TOVRANE_COUNT_FILE  where the number of counted calls is written at exit
 * A failing close still closes the descriptor, as Linux does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long counted;

static int countsAndFails(const char* call, int fd) {
    const char* kind = getenv("TOVRANE_FAIL_CALL");
    const char* pattern = getenv("TOVRANE_FAIL_PATH");
    if (kind == NULL || pattern == NULL || strcmp(kind, call) != 0) {
        return 0;
    }
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) {
        return 0;
    }
    path[n] = '\0';
    if (strstr(path, pattern) == NULL) {
        return 0;
    }
    ++counted;
    const char* at = getenv("TOVRANE_FAIL_AT");
    const long first = at != NULL ? atol(at) : 0;
    return first > 0 && counted >= first;
}

static int failure(void) {
    const char* number = getenv("TOVRANE_FAIL_ERRNO");
    return number != NULL ? atoi(number) : EIO;
}

ssize_t write(int fd, const void* data, size_t bytes) {
    static ssize_t (*next)(int, const void*, size_t);
    if (next == NULL) {
        next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    }
    if (countsAndFails("write", fd)) {
        errno = failure();
        return -1;
    }
    return next(fd, data, bytes);
}

int fsync(int fd) {
    static int (*next)(int);
    if (next == NULL) {
        next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    }
    if (countsAndFails("fsync", fd)) {
        errno = failure();
        return -1;
    }
    return next(fd);
}

int close(int fd) {
    static int (*next)(int);
    if (next == NULL) {
        next = (int (*)(int))dlsym(RTLD_NEXT, "close");
    }
    const int fails = countsAndFails("close", fd);
    const int result = next(fd);
    if (fails) {
        errno = failure();
        return -1;
    }
    return result;
}

__attribute__((destructor)) static void reportCount(void) {
    const char* file = getenv("TOVRANE_COUNT_FILE");
    if (file == NULL) {
        return;
    }
    FILE* f = fopen(file, "w");
    if (f != NULL) {
        fprintf(f, "%ld\n", counted);
        fclose(f);
    }
}
