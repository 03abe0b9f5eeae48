// Linked into every test program. The sanitizer runtime of GCC 12 records the thread-local
// blocks that glibc allocates for loaded libraries (through __tls_get_addr) so that the
// leak check at exit can scan them, and it takes a block that starts 16 bytes past a page
// boundary for one of glibc 2.19, reading an address and a length from the two words in
// front of it. Since glibc 2.25 those words are whatever lies there, here the allocator's
// chunk header, so the check's tracer reads a wild range and dies ("Tracer caught signal
// 11") after a test that passed. Where a block lands depends on the allocations before it,
// so the same build fails on every run while another passes. Without the recording the
// blocks are still scanned: they are heap chunks that the thread's vector of blocks,
// which lies in its static thread-local area, points to. ASAN_OPTIONS adds to or
// overrides this.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
