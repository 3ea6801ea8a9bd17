/*
 * Components register with their owner on construction; an owner's destruction frees what it owns,
 * newest first.
 */
#include "forms/classes.h"

#include <algorithm>

namespace vz::forms {

void TObject::Free() {
  BeforeDestruction();
  delete this;
}

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (FOwner) std::erase(FOwner->FComponents, this);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    FComponents.pop_back();
    // Cleared so the child's destructor does not erase itself from the list being emptied.
    last->FOwner = nullptr;
    last->Free();
  }
}

}  // namespace vz::forms
