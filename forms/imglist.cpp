/*
 * An image list whose count is the number of stored descriptions, kept beside a cache of icons
 * made on demand. Each image is added under its text, and the name is part of that text, so
 * renaming rebuilds every image.
 */
#include "forms/imglist.h"

namespace vz::forms {

TImageList::TImageList(TComponent* AOwner, int width, int height)
    : TComponent(AOwner),
      FWidth(width),
      FHeight(height),
      FHandle(ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 2, 2)) {}

TImageList::~TImageList() {
  Clear();
  ImageList_Destroy(FHandle);
}

void TImageList::SetName(const std::string& name) {
  TComponent::SetName(name);
  Rebuild();
}

std::string TImageList::ImageText(int index) const {
  if (index < 0 || index >= Count()) return {};
  // For example, name "Tray", index 1 and description "busy" give "Tray[1] busy"; an empty
  // description gives "Tray[1]".
  std::string text = Name() + "[" + std::to_string(index) + "]";
  const std::string& description = FDescriptions[static_cast<size_t>(index)];
  return description.empty() ? text : text + " " + description;
}

int TImageList::Add(const std::string& description) {
  FDescriptions.push_back(description);
  // The null slot is filled by Icon on first use.
  FIcons.push_back(nullptr);
  // The description is pushed first so that ImageText sees this index as in range.
  int index = Count() - 1;
  ImageList_AddNamedA(FHandle, ImageText(index).c_str());
  return index;
}

void TImageList::Clear() {
  for (HICON icon : FIcons)
    if (icon) DestroyIcon(icon);
  FIcons.clear();
  FDescriptions.clear();
  // -1 removes every image from the list.
  ImageList_Remove(FHandle, -1);
}

HICON TImageList::Icon(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  HICON& icon = FIcons[static_cast<size_t>(index)];
  // The icon is cached: later calls return the same handle until Clear destroys it.
  if (!icon) icon = ImageList_GetIcon(FHandle, index, ILD_NORMAL);
  return icon;
}

// The texts name the list, so a new name makes the images anew.
void TImageList::Rebuild() {
  // A copy is needed because Clear empties FDescriptions before the images are added again.
  std::vector<std::string> descriptions = FDescriptions;
  Clear();
  for (const auto& d : descriptions) Add(d);
}

}  // namespace vz::forms
