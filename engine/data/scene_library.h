// Scene and template files (JSON under assets/): building them into a world, the build order of
// scenes/build.json, and templates that can be copied into the world at a pose.
//
// A file builds in two passes: every object and component first (fields untouched), then every
// field in file order, so a reference may name any object of the file wherever it sits. A bad
// file stops at its first fault with one log line naming the file, the object path and the
// field, and leaves nothing behind; the world's scene load then quits with exit code 2.
#pragma once

#include "engine/core/asset.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class World;
class SceneLibrary;
struct BuildRecipe;

/// A template file, parsed and checked once; instantiating it builds a fresh, independent tree.
class TemplateFile : public Prefab {
public:
    TemplateFile(SceneLibrary& library, std::string name, std::string file, nlohmann::json doc);
    ~TemplateFile() override;
    const std::string& name() const override { return name_; }
    /// On a fault: one log line, nothing left behind, the world quits with exit code 2, null.
    GameObject* instantiate(World& world, const vec3& position, const quat& rotation,
                            GameObject* parent = nullptr) const override;

    const std::string& file() const { return file_; }
    const nlohmann::json& root() const { return doc_["objects"][0]; }
    /// What its first build did, if made with this version of the library's templates.
    const BuildRecipe* recipe(std::uint64_t templatesVersion) const;
    /// The same, shared: put-off components read its field values later.
    std::shared_ptr<const BuildRecipe> sharedRecipe() const { return recipe_; }
    void keepRecipe(std::unique_ptr<BuildRecipe> recipe) const;

private:
    SceneLibrary& library_;
    std::string name_;
    std::string file_;
    nlohmann::json doc_;
    mutable std::shared_ptr<BuildRecipe> recipe_;
};

/// The world's scene and template files (a service installed by the data module).
class SceneLibrary {
public:
    explicit SceneLibrary(std::string assetsDir = "assets");
    ~SceneLibrary();

    const std::string& assetsDir() const { return assetsDir_; }

    /// Adds every scene of scenes/build.json to the world in that order; a name without a
    /// file is skipped with a warning. Returns how many were added.
    int registerBuildScenes(World& world);
    /// Adds scenes/NAME.json to the world's scenes (after those already there).
    bool addSceneEntry(World& world, const std::string& name);

    /// Builds scenes/NAME.json into the world now. False (after one log line) on a fault.
    bool buildScene(World& world, const std::string& name);
    /// Builds a document given as text; `label` stands for the file name in messages.
    bool buildText(World& world, const std::string& text, const std::string& label);

    /// templates/NAME.json, read and checked the first time; null if there is no such file.
    /// A file that exists but is broken throws LoadFailure (inside a load) via findTemplateOrThrow.
    TemplateFile* findTemplate(const std::string& name);
    /// Supplies a template from text, as if it were templates/NAME.json (tests, tools).
    /// False (after a log line) when it does not parse or check.
    bool addTemplateText(const std::string& name, const std::string& text);

    /// A load fault: the complete one-line message.
    struct LoadFailure {
        std::string message;
    };
    /// Like findTemplate, but a broken template file throws its LoadFailure.
    TemplateFile* findTemplateOrThrow(const std::string& name);
    /// Moves whenever a template is replaced by another text.
    std::uint64_t templatesVersion() const { return templatesVersion_; }

private:
    TemplateFile* loadTemplate(const std::string& name, const std::string& file, const std::string* text);

    std::string assetsDir_;
    std::map<std::string, std::shared_ptr<BuildRecipe>> recipes_;  // file -> what its first build did
    std::uint64_t templatesVersion_ = 0;
    std::map<std::string, std::unique_ptr<TemplateFile>> templates_;
    std::map<std::string, std::string> brokenTemplates_;  // name -> its fault message
    std::vector<std::unique_ptr<TemplateFile>> retired_;  // replaced, still pointed at
};

}  // namespace eng
