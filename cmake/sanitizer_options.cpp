// Linked into every executable of a sanitizer build: the options the sanitizers start with, so
// that every run of the binaries (by CTest, the end-to-end harness or by hand) stops at the first
// finding, a leak included. The loader's own failures end with exit status 1, so a sanitizer
// finding must not end with that status too: each one aborts instead (status 134). Settings in
// ASAN_OPTIONS and UBSAN_OPTIONS are read after these and win.

extern "C" {

const char* __asan_default_options();
const char* __ubsan_default_options();

const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=1:"
           "strict_string_checks=1:check_initialization_order=1:strict_init_order=1";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1:abort_on_error=1";
}
}
