// Defaults for every fuzz target: any sanitizer report ends the run with its input
// saved, and the memory Qt keeps on purpose is not taken for a leak.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" ZELK_LSAN_SUPPRESSIONS;
}

extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
