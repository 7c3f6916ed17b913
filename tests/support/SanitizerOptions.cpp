// Defaults for the sanitized test builds, so that every run, test discovery included,
// reports leaks, and fails on any report. Qt and fontconfig keep some memory for the
// life of the process on purpose; that is not ours to free.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:halt_on_error=1:strict_string_checks=1";
}

extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libQt6Core\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Widgets\n"
           "leak:libqoffscreen\n"
           "leak:libglib\n"
           "leak:libdbus\n";
}
