// The tree of an open mixer: its destinations, each with its source lines
// (connections), and the controls of every line. Each node keeps a copy of the record
// that describes it, read once when the tree is built; nothing refreshes it later.
// A line that cannot be read is left out, so positions count readable lines only.
#pragma once

#include <memory>
#include <vector>

#include "forms/classes.h"
#include "mmsystem.h"

namespace vz::panel {

class TAudioMixer;
using forms::TObject;

// A list of item pointers. FreeItem is called for every item, in list order, when
// the list is emptied or goes; the plain list owns nothing.
class TMixerList : public TObject {
 public:
  ~TMixerList() override { Clear(); }
  void Add(void* item) { FList.push_back(item); }
  int Count() const { return static_cast<int>(FList.size()); }
  void* Items(int index) const { return FList.at(static_cast<size_t>(index)); }

 protected:
  virtual void FreeItem(void*) {}
  // Owning lists call this from their own destructor, where FreeItem is still theirs.
  void Clear();

  std::vector<void*> FList;
};

// The controls of one line: the records in one block, listed in the system's order.
class TMixerControls : public TObject {
 public:
  TMixerControls(HMIXER mixer, const MIXERLINEA& line);
  int Count() const { return FItems.Count(); }
  const MIXERCONTROLA& Items(int index) const {
    return *static_cast<const MIXERCONTROLA*>(FItems.Items(index));
  }

 private:
  std::vector<MIXERCONTROLA> FBuffer;
  TMixerList FItems;  // points into FBuffer
};

class TMixerConnection : public TObject {
 public:
  TMixerConnection(TAudioMixer* owner, HMIXER mixer, const MIXERLINEA& line);
  const MIXERLINEA& Line() const { return FLine; }
  const TMixerControls& Controls() const { return FControls; }

 private:
  TAudioMixer* FOwner;
  MIXERLINEA FLine;
  TMixerControls FControls;
};

// A list that owns its items, of type T.
template <typename T>
class TOwningMixerList : public TMixerList {
 public:
  ~TOwningMixerList() override { Clear(); }

 protected:
  void FreeItem(void* item) override { delete static_cast<T*>(item); }
};

class TMixerConnectionList : public TOwningMixerList<TMixerConnection> {};

// The readable source lines of a destination.
class TMixerConnections : public TObject {
 public:
  TMixerConnections(TAudioMixer* owner, HMIXER mixer, const MIXERLINEA& destination);
  int Count() const { return FItems.Count(); }
  const TMixerConnection& Items(int index) const {
    return *static_cast<const TMixerConnection*>(FItems.Items(index));
  }

 private:
  TAudioMixer* FOwner;
  TMixerConnectionList FItems;
};

class TMixerDestination : public TObject {
 public:
  TMixerDestination(TAudioMixer* owner, HMIXER mixer, const MIXERLINEA& line);
  const MIXERLINEA& Line() const { return FLine; }
  const TMixerControls& Controls() const { return *FControls; }
  const TMixerConnections& Connections() const { return *FConnections; }

 private:
  TAudioMixer* FOwner;
  MIXERLINEA FLine;
  // Connections are read before the destination's own controls.
  std::unique_ptr<TMixerConnections> FConnections;
  std::unique_ptr<TMixerControls> FControls;
};

class TMixerDestinationList : public TOwningMixerList<TMixerDestination> {};

// The readable destinations of a mixer with `count` destinations.
class TMixerDestinations : public TObject {
 public:
  TMixerDestinations(TAudioMixer* owner, HMIXER mixer, DWORD count);
  int Count() const { return FItems.Count(); }
  const TMixerDestination& Items(int index) const {
    return *static_cast<const TMixerDestination*>(FItems.Items(index));
  }

 private:
  TMixerDestinationList FItems;
};

}  // namespace vz::panel
