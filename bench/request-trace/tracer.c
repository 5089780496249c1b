/* Records every function entered, as the object it lies in, its offset there and how deep the call is, one
   line each, into the file $BMPUTIL_TRACE (appended, so that the program and the modules it loads write to
   one file). Linked into a build whose code is compiled with -finstrument-functions. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static _Thread_local int depth;

__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* function, void* caller) {
    (void)caller;
    ++depth;
    static FILE* file;
    if (file == NULL) {
        const char* path = getenv("BMPUTIL_TRACE");
        if (path == NULL || (file = fopen(path, "a")) == NULL) return;
        setvbuf(file, NULL, _IOLBF, 0); /* whole lines, in order, whichever object writes them */
    }
    Dl_info info;
    if (dladdr(function, &info) == 0 || info.dli_fname == NULL) return;
    fprintf(file, "%s %lx %d\n", info.dli_fname, (unsigned long)((char*)function - (char*)info.dli_fbase),
            depth);
}

__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void* function, void* caller) {
    (void)function;
    (void)caller;
    --depth;
}
