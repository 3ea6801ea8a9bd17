// Image lists and icons. Headless: an image is its description, an icon a handle to one.
#include "shell/icons.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "winbase.h"
#include "winerror.h"

namespace vz::shell {

namespace {

// Image lists and icons are both keyed by handle value and guarded by mu, which every exported
// call below holds for its whole body. A list is its images' descriptions in index order. An icon
// owns its own copy of one description.
struct Tables {
  std::mutex mu;
  std::map<uintptr_t, std::vector<std::string>> lists;
  std::map<uintptr_t, std::string> icons;
  // Handles count up and are never reused, so a stale handle names nothing.
  uintptr_t next = 0x10000;
};

Tables& tables() {
  // Allocated once and never deleted, so the tables are never destroyed, even at exit.
  static auto* t = new Tables;
  return *t;
}

uintptr_t key(const void* h) {
  return reinterpret_cast<uintptr_t>(h);
}

// The caller must hold t.mu. An unknown handle sets ERROR_INVALID_HANDLE and gives null.
std::vector<std::string>* find_list(Tables& t, HIMAGELIST himl) {
  auto it = t.lists.find(key(himl));
  if (it == t.lists.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

// AddNamedA keeps only the first 200 bytes of a longer description.
constexpr size_t kMaxDescription = 200;

}  // namespace

bool icon_description(HICON icon, std::string& out) {
  auto& t = tables();
  std::lock_guard lock(t.mu);
  auto it = t.icons.find(key(icon));
  if (it == t.icons.end()) return false;
  out = it->second;
  return true;
}

}  // namespace vz::shell

using vz::shell::tables;

extern "C" {

// Only the sizes are checked; flags and counts are ignored. List and icon handles come from the
// same counter, so they never collide.
HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& t = tables();
  std::lock_guard lock(t.mu);
  uintptr_t h = t.next++;
  t.lists[h];
  return reinterpret_cast<HIMAGELIST>(h);
}

// Icons taken from the list keep their own copies and stay valid.
BOOL ImageList_Destroy(HIMAGELIST himl) {
  auto& t = tables();
  std::lock_guard lock(t.mu);
  return t.lists.erase(vz::shell::key(himl)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST himl) {
  auto& t = tables();
  std::lock_guard lock(t.mu);
  auto* list = vz::shell::find_list(t, himl);
  return list ? static_cast<int>(list->size()) : 0;
}

// -1 empties the list. Otherwise later images move down one place: removing 1 from [a,b,c] leaves
// [a,c]. A bad index returns FALSE without setting the last error.
BOOL ImageList_Remove(HIMAGELIST himl, int index) {
  auto& t = tables();
  std::lock_guard lock(t.mu);
  auto* list = vz::shell::find_list(t, himl);
  if (!list) return FALSE;
  if (index == -1) {
    list->clear();
    return TRUE;
  }
  if (index < 0 || static_cast<size_t>(index) >= list->size()) return FALSE;
  list->erase(list->begin() + index);
  return TRUE;
}

// A null description is stored as empty text. The result is the new image's index, or -1 for an
// unknown list.
int ImageList_AddNamedA(HIMAGELIST himl, LPCSTR description) {
  auto& t = tables();
  std::lock_guard lock(t.mu);
  auto* list = vz::shell::find_list(t, himl);
  if (!list) return -1;
  std::string text = description ? description : "";
  if (text.size() > vz::shell::kMaxDescription) text.resize(vz::shell::kMaxDescription);
  list->push_back(std::move(text));
  return static_cast<int>(list->size() - 1);
}

// -1 appends the icon's description; any other valid index replaces that image in place. An
// unknown icon also gives -1, but only an unknown list sets the last error.
int ImageList_ReplaceIcon(HIMAGELIST himl, int index, HICON icon) {
  auto& t = tables();
  std::lock_guard lock(t.mu);
  auto* list = vz::shell::find_list(t, himl);
  auto it = t.icons.find(vz::shell::key(icon));
  if (!list || it == t.icons.end()) return -1;
  if (index == -1) {
    list->push_back(it->second);
    return static_cast<int>(list->size() - 1);
  }
  if (index < 0 || static_cast<size_t>(index) >= list->size()) return -1;
  (*list)[static_cast<size_t>(index)] = it->second;
  return index;
}

// Each call makes a new icon handle with a copy of the description. Two calls on one image give
// two handles, each needing DestroyIcon, and later changes to the list do not reach them.
HICON ImageList_GetIcon(HIMAGELIST himl, int index, UINT) {
  auto& t = tables();
  std::lock_guard lock(t.mu);
  auto* list = vz::shell::find_list(t, himl);
  if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
  uintptr_t h = t.next++;
  t.icons[h] = (*list)[static_cast<size_t>(index)];
  return reinterpret_cast<HICON>(h);
}

// FALSE for an unknown or already destroyed handle.
BOOL DestroyIcon(HICON icon) {
  auto& t = tables();
  std::lock_guard lock(t.mu);
  return t.icons.erase(vz::shell::key(icon)) ? TRUE : FALSE;
}

}  // extern "C"
