// TImageList: images known by what they show. Each image's text is the list's name and
// the image's index ("ImageListTrayIcon[1]"), followed by its description if it has one;
// tray icons made from the list carry that text to the station.
#pragma once

#include <string>
#include <vector>

#include "commctrl.h"
#include "forms/classes.h"

namespace vz::forms {

class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* AOwner, int width = 16, int height = 16);
  ~TImageList() override;

  void SetName(const std::string& name) override;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const { return static_cast<int>(FDescriptions.size()); }
  // Adds an image; returns its index.
  int Add(const std::string& description = "");
  void Clear();
  // The text of image index ("" for none).
  std::string ImageText(int index) const;
  HIMAGELIST Handle() const { return FHandle; }
  // An icon showing image index, kept by the list; null for no such image.
  HICON Icon(int index);

 private:
  void Rebuild();

  int FWidth, FHeight;
  HIMAGELIST FHandle;
  std::vector<std::string> FDescriptions;
  std::vector<HICON> FIcons;
};

}  // namespace vz::forms
