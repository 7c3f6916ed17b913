// Defaults for the sanitized test builds, so that every run, test discovery included,
// reports leaks and fails on any report.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:halt_on_error=1:strict_string_checks=1";
}

extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1";
}
