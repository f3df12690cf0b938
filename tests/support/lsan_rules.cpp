// Linked into each test program that renders a PDF (directly, not through a library, so that
// the sanitizer runtime finds these functions).
//
// Under LeakSanitizer: leaks inside fontconfig and cairo are not the PDF writer's. fontconfig
// stores the values of its patterns at offsets from the pattern rather than as pointers, so the
// patterns its caches and Pango's font map hold look unreachable at exit; cairo 1.16 keeps one
// small array of each PDF surface whose fonts come from fontconfig patterns when the surface is
// finished (768 bytes a document), though the writer destroys every surface it creates. Full
// stacks let the second rule match by function.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:cairo_surface_finish\n";
}
extern "C" const char* __lsan_default_options() {
  return "fast_unwind_on_malloc=0";
}
