// The debug dump: the scene as JSON, for tests, replays and acceptance checks.
//   {"time", "scene": {"index", "name"}, "objects": [...]}
// with, for every object in hierarchy order: path, name, activeSelf, activeInHierarchy, tag, layer,
// localPosition, localEuler, localScale, components (type names) and fields (one object per
// component, from its field description, then its run-time state); UI graphics add alpha, texture (the resource path, "" for
// a picture made at run time, null for none) and screenRect [x0, y0, x1, y1] in screen pixels.
// Objects not under a canvas add worldPosition [x, y, z] and screenPoint [x, y, depth]: where the
// main camera shows them, in screen pixels with the origin at the bottom-left (as pointer input
// takes them), depth the distance in front of the camera; null when there is no main camera.
#pragma once

#include <nlohmann/json.hpp>

namespace tinto {

class Engine;

/// The scene as it stands now.
nlohmann::ordered_json dumpScene(Engine& engine);

}  // namespace tinto
