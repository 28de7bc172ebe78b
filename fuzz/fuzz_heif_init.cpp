// libheif's dav1d plugin (libheif 1.15) loses a small block of dav1d's when dav1d refuses a
// damaged AV1 stream: the library's leak, not ours (libheif issue 1753), so it is not
// reported; a leak anywhere else still is.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdav1d.so\n";
}
