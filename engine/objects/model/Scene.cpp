/*
 * Keeps a scene's layout rectangle; setting null lays out again with the stored one.
 */
#include "engine/objects/model/Scene.h"

void Scene::SetLayoutRect(const plat::RECT* rect) {
  if (rect) layoutRect_ = *rect;
  Layout();
}

void Scene::GetLayoutRect(plat::RECT* out) const {
  *out = layoutRect_;
}
