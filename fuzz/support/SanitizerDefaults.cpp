// Linked into every fuzz program. An allocation that a library asks for beyond what the
// sanitizer's allocator can give at all (a size read from a damaged header) returns null,
// as the system's malloc does, instead of ending the run: the libraries check for it and
// report the file as damaged. A throwing new still ends the run, and libFuzzer still
// reports any allocation above its memory limit. ASAN_OPTIONS adds to or overrides this.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
