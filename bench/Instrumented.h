#pragma once
// Where callgrind counts, when started with --instr-atstart=no: only between the two marks. Without
// valgrind's header the marks are nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif
