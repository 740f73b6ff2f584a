// An element of a list of objects set in scene data, or nullptr with an error log naming the
// component, the list and the index, for lists a level index may run past.
#pragma once

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/runtime/script.h"

namespace tinto {

inline GameObject* listEntry(const Script& owner, const std::vector<ObjectRef>& list, const char* name, int i) {
  if (i >= 0 && static_cast<std::size_t>(i) < list.size()) return list[static_cast<std::size_t>(i)].get();
  owner.log().error(std::string(owner.typeName()) + ": " + name + " has no entry " + std::to_string(i) + " (it has " +
                    std::to_string(list.size()) + ")");
  return nullptr;
}

}  // namespace tinto
