// Scenes and templates as data files. A scene is assets/scenes/<index>-<name>.json, index = build
// index: {"name": ..., "objects": [node, ...]}. A template is assets/prefabs/<resource path>.json
// holding one node. A node is
//   {"name", "tag", "layer", "active", "position", "euler", "scale", "rect": {"size", "pivot"},
//    "components": [{"type": "RawImage", "enabled": true, <fields>...}], "children": [node, ...]}
// with everything but "name" optional. References inside a file are written as the referenced
// object's path from the file's roots ("Canvas/UIPanel/Top"); a template is written as
// {"template": "Prefab/LevelBtn"}. Every fault names the file and the place in it.
//
// Objects nest at most kMaxNesting levels deep (a root is level 1); a deeper file is refused with
// an error, so that no file, however made, can exhaust the stack or memory. Reading takes memory in
// proportion to the file: a fault's place is spelt out only when there is a fault.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/result.h"

namespace tinto {

class Engine;
class GameObject;
class Resources;

/// The deepest nesting of objects a scene or template file may have (ours go 6 deep).
inline constexpr int kMaxNesting = 64;

struct SceneEntry {
  int index = 0;
  std::string name;
  std::filesystem::path file;
};

/// The scenes of a folder by build index; an error names a malformed file name or a duplicate index.
Result<std::vector<SceneEntry>> listScenes(const std::filesystem::path& folder);

/// Builds the objects of a scene file as trees that are not in the scene yet (the caller enters
/// them). `name` receives the scene's name.
Result<std::vector<GameObject*>> readSceneFile(Engine& engine, const std::filesystem::path& file, std::string* name);
/// Builds a template's object tree (not in the scene).
Result<GameObject*> readTemplateFile(Engine& engine, const std::filesystem::path& file);
/// The pictures a scene or template file names, and those of the templates it places, each once:
/// what loading it will ask for. An unreadable file names none (loading it reports why).
std::vector<std::string> picturesNamedIn(const Resources& resources, const std::filesystem::path& file);
/// Every distinct text of the file and of the templates it places, in the order met: the names
/// picturesNamedIn takes among them, before it asks which pictures are here.
std::vector<std::string> textsNamedIn(const Resources& resources, const std::filesystem::path& file);
/// Builds object trees from parsed nodes; `label` names their source in errors.
Result<std::vector<GameObject*>> buildObjects(Engine& engine, const nlohmann::json& nodes, const std::string& label);

}  // namespace tinto
