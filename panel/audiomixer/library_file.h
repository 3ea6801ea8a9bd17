// Where the endpoint library is loaded from: by full path from the program's own
// folder, or else from a copy of the image the program carries, written under a
// name created exclusively in a private folder of the user's own (mode 0700). Never
// by bare name: the loader's search would include the current folder, and whoever
// can write there could put code into the program.
#pragma once

#include <cstddef>
#include <string>

#include "windows.h"

namespace vz::panel {

struct LibraryImage {
  const unsigned char* data = nullptr;
  size_t size = 0;
};

// The endpoint library this project builds, embedded at build time.
LibraryImage EmbeddedEndpointLibrary();

// Loads `fileName` from `programFolder`, else writes `image` privately and loads that
// copy. The copy and its folder are removed once loaded; the loaded module stays
// mapped. Null when neither works.
HMODULE LoadLibrarySafely(const std::string& programFolder, const std::string& fileName,
                          const LibraryImage& image);

// The folder of the running program.
std::string ProgramFolder();

}  // namespace vz::panel
