// Defaults for every fuzz target: any sanitizer report ends the run with its input
// saved.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
