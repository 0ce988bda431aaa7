/* Preloaded into a tool under test, this library makes the system short of
 * what the tool asks for, as limits do: with SWTEST_LARGEST_ALLOCATION=N,
 * every malloc of more than N bytes fails (as under a small ulimit -v);
 * with SWTEST_THREADS_ALLOWED=N, every pthread_create after the first N
 * fails with EAGAIN (as under ulimit -u or a cgroup's pids limit). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>

extern void *__libc_malloc(size_t size);

static size_t largestAllocation; /* 0: any */
static long threadsAllowed = -1; /* -1: any */
static atomic_long threadsMade;

__attribute__((constructor)) static void ReadLimits(void) {
    const char *largest = getenv("SWTEST_LARGEST_ALLOCATION");
    const char *threads = getenv("SWTEST_THREADS_ALLOWED");
    if (threads != NULL)
        threadsAllowed = atol(threads);
    if (largest != NULL)
        largestAllocation = (size_t)atol(largest);
}

void *malloc(size_t size) {
    if (largestAllocation != 0 && size > largestAllocation) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *), void *argument) {
    static int (*create)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    if (create == NULL)
        create = (int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *))dlsym(RTLD_NEXT,
                                                                                                 "pthread_create");
    if (threadsAllowed >= 0 && atomic_fetch_add(&threadsMade, 1) >= threadsAllowed)
        return EAGAIN;
    return create(thread, attributes, start, argument);
}
