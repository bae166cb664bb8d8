// The sanitizer settings every fuzz target starts with, natively as under
// emulation (where scripts/run32 sets the same): freed memory is held back
// in a quarantine of 64 MB rather than the default 256 MB, which on a 32-bit
// process with libFuzzer's memory limit grows a long run into a false
// out-of-memory report. Settings given in ASAN_OPTIONS still win.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }
