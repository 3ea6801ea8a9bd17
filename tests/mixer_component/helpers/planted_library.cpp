// A library planted where the endpoint library must never be loaded from: loading it
// runs its constructor, which leaves a marker file named by VZ_PLANTED_MARKER.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void MarkLoaded() {
  if (const char* marker = std::getenv("VZ_PLANTED_MARKER"))
    if (FILE* f = std::fopen(marker, "w")) std::fclose(f);
}

extern "C" bool epvdevenum() {
  return true;
}
