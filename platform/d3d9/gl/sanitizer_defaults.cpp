// The address sanitizer's defaults for every program that loads the GL driver (read by the
// sanitizer's runtime at start; in other builds an unused function).
//
// The runtime records each dynamic thread-local block through its __tls_get_addr hook so that
// the leak check can scan it. To find a block's extent it guesses: a block 16 bytes past a page
// boundary is taken to follow a glibc header holding its start and size. Under the address
// sanitizer those 16 bytes are the allocator's own chunk header, so the range recorded is
// garbage, and the leak check's tracer faults scanning it as the process exits, before any
// report. The software rasteriser's code generator makes such a 24-byte block when the first
// shader compiles; whether it lands 16 past a page depends only on how many small allocations
// came before (about one binary in 256), so any change can make any drawing binary crash.
// Turning the recording off keeps the leak check on: fewer ranges scanned can only add
// reports, never hide a leak. ASAN_OPTIONS in the environment still adds to these.
extern "C" [[gnu::used, gnu::visibility("default")]] const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
