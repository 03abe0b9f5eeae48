/* A library whose only thread-local variable is a block of 32 bytes: glibc allocates it
   on the heap for each thread that first touches it after loading the library with
   dlopen. The leak-check test of the test programs places such a block (SanitizerDefaults.cpp). */
__thread char veTlsProbe[32];

char* VeTlsProbeBlock(void)
{
    return veTlsProbe;
}
