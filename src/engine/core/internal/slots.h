// Slot lists behind generation-checked ids: the world's objects and components, tweens and
// routines all keep a vector of slots, each with a generation, and a list of free slots. Taking a
// slot reuses a free one first; releasing bumps its generation (never to 0, which would make a
// stale id look like an empty one), so ids of the old occupant no longer match.
#pragma once

#include <cstdint>
#include <vector>

namespace tinto {

/// A free slot's index, or a new slot's at the end; `Slot` needs a `generation` member.
template <class Slot>
std::uint32_t takeSlot(std::vector<Slot>& slots, std::vector<std::uint32_t>& freeList) {
  if (!freeList.empty()) {
    const std::uint32_t index = freeList.back();
    freeList.pop_back();
    return index;
  }
  slots.emplace_back();
  return static_cast<std::uint32_t>(slots.size() - 1);
}

/// Bumps the slot's generation and puts it on the free list.
template <class Slot>
void releaseSlot(std::vector<Slot>& slots, std::vector<std::uint32_t>& freeList, std::uint32_t index) {
  if (++slots[index].generation == 0) slots[index].generation = 1;
  freeList.push_back(index);
}

}  // namespace tinto
