// Qt objects created with a parent belong to that parent, which deletes them
// with itself. This creates one straight into that ownership.
#pragma once

#include <QtGlobal>

#include <memory>
#include <utility>

template <class T, class... Args>
T* make_owned(Args&&... args) {
  auto object = std::make_unique<T>(std::forward<Args>(args)...);
  Q_ASSERT(object->parent() != nullptr);
  return object.release();
}
