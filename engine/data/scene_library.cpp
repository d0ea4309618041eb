#include "engine/core/type_registry.h"
#include "engine/data/scene_library.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/data/assets.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

using nlohmann::json;
using LoadFailure = SceneLibrary::LoadFailure;
namespace fs = std::filesystem;

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// "at line 3, column 7" from a byte offset, which is what a designer can find in an editor.
std::string lineAndColumn(const std::string& text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Walks a document that the parser refused for a reason other than its syntax (a number too
// large for a double) and says where: the object path, the field, the line and column.
class FaultLocator {
public:
    using string_t = json::string_t;

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(json::number_integer_t) { return value(); }
    bool number_unsigned(json::number_unsigned_t) { return value(); }
    bool number_float(json::number_float_t, const string_t&) { return value(); }
    bool string(string_t& v) {
        if (!stack_.empty() && stack_.back().object) {
            if (stack_.back().key == "name") stack_.back().name = v;
            if (stack_.back().key == "type") stack_.back().type = v;
        }
        return value();
    }
    bool binary(json::binary_t&) { return value(); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& k) {
        stack_.back().key = k;
        return true;
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        position_ = position;
        token_ = token;
        (void)e;
        return false;
    }

    std::size_t position() const { return position_; }
    const std::string& token() const { return token_; }

    // "object \"A/B\", field \"Text.fontSize\"" for where the walk stopped.
    std::string where() const {
        std::string path, field, last;
        for (size_t i = 0; i < stack_.size(); ++i) {
            const Frame& f = stack_[i];
            const Frame* up = i > 0 ? &stack_[i - 1] : nullptr;
            const Frame* upper = i > 1 ? &stack_[i - 2] : nullptr;
            bool inList = up && !up->object && upper && upper->object;
            if (f.object && inList && (upper->key == "objects" || upper->key == "children")) {
                path += (path.empty() ? "" : "/") + (f.name.empty() ? "#" + std::to_string(up->index) : f.name);
                field.clear();
                if (!f.key.empty() && f.key != "components" && f.key != "children") field = f.key;
            } else if (f.object && inList && upper->key == "components") {
                field = (f.type.empty() ? "" : f.type + ".") + f.key;
            }
            last = f.object ? f.key : "[" + std::to_string(f.index) + "]";
        }
        std::string out = path.empty() ? std::string() : "object " + inQuotes(path);
        if (!field.empty()) out += (out.empty() ? "" : ", ") + std::string("field ") + inQuotes(field);
        if (out.empty() && !last.empty()) out = "key " + inQuotes(last);
        return out;
    }

private:
    struct Frame {
        bool object;
        size_t index = 0;  // arrays: the element being read
        std::string key, name, type;
    };
    bool open(bool object) {
        stack_.push_back(Frame{object});
        return true;
    }
    bool close() {
        stack_.pop_back();
        return value();
    }
    bool value() {
        if (!stack_.empty() && !stack_.back().object) ++stack_.back().index;
        return true;
    }
    std::vector<Frame> stack_;
    std::size_t position_ = 0;
    std::string token_;
};

json parseOrThrow(const std::string& text, const std::string& file) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // nlohmann's text repeats its own position; keep the reason after the last ": ".
        size_t cut = what.rfind(": ");
        std::string reason = cut == std::string::npos ? what : what.substr(cut + 2);
        throw LoadFailure{file + ": syntax error at " + lineAndColumn(text, e.byte ? e.byte - 1 : 0) + ": " + reason};
    } catch (const json::exception& e) {
        // Every other kind (a number too large for a double) once escaped as a crash; it is a
        // fault of the file like any other.
        FaultLocator locate;
        json::sax_parse(text, &locate);
        std::string where = locate.where();
        std::string reason = e.what();
        if (size_t cut = reason.find("] "); reason.rfind("[json.exception.", 0) == 0 && cut != std::string::npos)
            reason.erase(0, cut + 2);
        size_t at = locate.position() >= locate.token().size() ? locate.position() - locate.token().size() : 0;
        throw LoadFailure{file + ": " + (where.empty() ? "" : where + ": ") + reason + " at " + lineAndColumn(text, at)};
    }
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

const std::set<std::string> kObjectKeys = {"name", "tag", "active", "position", "rotation", "scale",
                                           "components", "children"};
const std::set<std::string> kInstanceKeys = {"template", "name", "tag", "active", "position", "rotation",
                                             "scale", "overrides", "children"};
const std::set<std::string> kOverrideKeys = {"path", "component", "fields"};

std::string childPath(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

// The first fault in the shape of a document: an object list, objects, components and fields
// that the registry knows. Types and references are checked when it is built.
class Checker {
public:
    explicit Checker(const std::string& file) : file_(file) {}

    void document(const json& doc, bool isTemplate) {
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
            fail("", "the file must be {\"objects\": [...]}");
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "objects") fail("", "unknown key " + inQuotes(it.key()) + " at the top (only \"objects\")");
        if (isTemplate && doc["objects"].size() != 1)
            fail("", "a template has exactly one root object, found " + std::to_string(doc["objects"].size()));
    }

    [[noreturn]] void fail(const std::string& path, const std::string& what) const {
        throw LoadFailure{file_ + (path.empty() ? "" : ": object " + inQuotes(path)) + ": " + what};
    }

private:
    const std::string& file_;
};

}  // namespace

// ---- building --------------------------------------------------------------------------------

namespace {

// Where paths in one file start: its roots, by the names the file gives them.
struct FileScope {
    const std::string* file;
    std::vector<std::pair<std::string, GameObject*>> roots;
};


}  // namespace

// What the first build of a file did, to do again without reading its document: the objects
// with their names and poses, their components and overrides, the fields to set (values still
// pointing into the parsed document, which the library keeps) and the warnings it gave. The
// checks of the file's shape ran on that first build; what depends on the world (references,
// assets) is still read on every build.
struct BuildRecipe {
    struct Field {
        const FieldInfo* field;
        const json* value;
        // The object paths its setter looks up, in order (a pure function of the value once
        // the build succeeded): known after the recipe's first replay, for fields put off.
        mutable std::vector<std::string> paths;
        mutable bool traced = false;
    };
    struct Part {  // a component of an object, or an override of a template instance
        const TypeInfo* type = nullptr;
        std::string typeName;
        std::string sub;    // overrides: the object under the instance ("" for its root)
        std::string where;  // the object's path as written, for messages
        signed char enabled = -1;
        std::vector<Field> fields;
    };
    struct Node {
        std::string name;  // instances: the name the file gives, "" to keep the template's
        std::string path;
        const TemplateFile* tmpl = nullptr;
        bool hasTag = false, hasPosition = false, hasRotation = false, hasScale = false, hasActive = false;
        std::string tag;
        vec3 position{0}, euler{0}, scale{1};
        bool active = true;
        std::vector<Part> components, overrides;
        std::vector<Node> children;
        std::vector<std::string> warnings;  // given once the children were built
        // An inactive object of the file: may its descendants' components be put off until
        // they are needed? -1 not known yet, 0 no, 1 yes (see Builder::replay).
        mutable signed char defer = -1;
    };
    std::vector<Node> roots;
    std::vector<std::string> warnings;
    std::uint64_t templates = 0;  // the library's template version it was made with
    std::deque<json> values;      // field values of its own, once its document is gone
    mutable bool analysed = false;  // a replay has decided which inactive groups may wait

    // Points every field at a copy of its value kept here.
    void ownValues() {
        for (Node& n : roots) own(n);
    }

private:
    void own(Node& n) {
        for (auto* parts : {&n.components, &n.overrides})
            for (Part& p : *parts)
                for (Field& f : p.fields) f.value = &values.emplace_back(*f.value);
        for (Node& c : n.children) own(c);
    }
};

namespace {

using Recipe = BuildRecipe;

struct SceneDeferred;

// The components of an inactive group of a scene file, put off (see DeferredBuild): what to
// make, with the serials reserved at the build, and each field's value with the objects its
// setter looked up, found at the build as a full build finds them.
struct SceneDeferred : DeferredBuild {
    struct Part {
        GameObject* object;
        const TypeInfo* type;
        std::uint64_t serial;
        bool enabled = true;
        Component* made = nullptr;
    };
    struct Set {
        size_t part;
        const FieldInfo* field;
        const json* value;
        const std::vector<std::string>* paths;
        std::vector<GameObject*> found;  // what each of `paths` named at the build
        const std::string* where;
        const std::string* typeName;
    };
    SceneLibrary* library = nullptr;
    std::string file;
    std::vector<Part> parts;
    std::vector<Set> sets;
    std::vector<std::shared_ptr<const BuildRecipe>> keep;  // the values and texts pointed at

    void keepRecipe(std::shared_ptr<const BuildRecipe> r) {
        if (r && std::find(keep.begin(), keep.end(), r) == keep.end()) keep.push_back(std::move(r));
    }
    void complete(World& world) override;
};

// Hands a put-off setter the objects found at the build, in the order it asks for them.
class FoundObjects : public LoadContext {
public:
    FoundObjects(World& world, SceneLibrary& library, const SceneDeferred::Set& set)
        : world_(world), library_(library), set_(set) {}
    GameObject* resolveObject(const std::string& path) override {
        if (next_ < set_.found.size() && (*set_.paths)[next_] == path) return set_.found[next_++];
        return world_.findAny(path);  // never reached: the same value asks for the same paths
    }
    Asset* resolveAsset(std::type_index type, const std::string& name) override {
        // Assets stay loaded for the world's life, by name: the same one a build found.
        if (!AssetResolvers::global().has(type))
            throw FieldError("no module loads assets of type " + codec::componentLabel(type) + " (wanted " +
                             inQuotes(name) + ")");
        return AssetResolvers::global().resolve(world_, type, name);
    }
    Prefab* resolveTemplate(const std::string& name) override { return library_.findTemplateOrThrow(name); }

private:
    World& world_;
    SceneLibrary& library_;
    const SceneDeferred::Set& set_;
    size_t next_ = 0;
};

void SceneDeferred::complete(World& world) {
    for (Part& p : parts) {
        std::unique_ptr<Component> c = p.type->create();
        p.made = c.get();
        world.attachDeferred(*p.object, std::move(c), p.serial, p.enabled);
    }
    for (const Set& set : sets) {
        FoundObjects found(world, *library, set);
        std::string fault;
        try {
            set.field->set(*parts[set.part].made, *set.value, found);
        } catch (const FieldError& e) {
            fault = e.what();
        } catch (const json::exception& e) {
            fault = e.what();
        } catch (const SceneLibrary::LoadFailure& f) {
            fault = f.message;
        }
        // The build set the same value with the same objects: a fault here means the world
        // changed underneath (a template replaced by a tool), and the build is long over.
        if (!fault.empty())
            logError(file + ": object " + inQuotes(*set.where) + ", field " + inQuotes(*set.typeName + "." + set.field->name) +
                     ": " + fault);
    }
}

struct PendingField {
    Component* component;
    const FieldInfo* field;
    const json* value;
    const FileScope* scope;
    GameObject* object;
    const std::string* where;     // object path as written in the file
    const std::string* typeName;  // registered component name
    const BuildRecipe::Field* src = nullptr;       // the recipe's field, when replayed
    const BuildRecipe::Node* group = nullptr;      // the inactive group it lies in (while analysed)
    SceneDeferred* deferred = nullptr;            // put off: the component is part `part` of this
    size_t part = 0;
};

class Builder : public LoadContext {
public:
    Builder(World& world, SceneLibrary& library) : world_(world), library_(library) {}

    // Walks the document, checking it, and writes what it built into `rec`.
    void document(const json& doc, const std::string& file, Recipe& rec) {
        Checker(file).document(doc, false);
        FileScope& scope = scopes_.emplace_back(FileScope{&file, {}});
        std::set<std::string> names;
        for (const json& j : doc["objects"]) {
            std::string written;
            Recipe::Node& n = rec.roots.emplace_back();
            GameObject* go = node(j, scope, nullptr, "", &written, n);
            if (!names.insert(written).second) {
                rec.warnings.push_back(file + ": two root objects are called " + inQuotes(written) + "; paths reach the first");
                logWarn(rec.warnings.back());
            }
            scope.roots.emplace_back(written, go);
        }
    }

    // Builds what an earlier walk of the same file wrote down.
    void replayDocument(const Recipe& rec, const std::string& file) {
        FileScope& scope = scopes_.emplace_back(FileScope{&file, {}});
        for (const Recipe::Node& n : rec.roots) scope.roots.emplace_back(n.path, replay(n, scope, nullptr));
        for (const std::string& w : rec.warnings) logWarn(w);
    }

    // A template's tree under `parent` (null: a root), fields not yet applied.
    GameObject* templateRoot(const TemplateFile& t, GameObject* parent) {
        if (const Recipe* rec = t.recipe(library_.templatesVersion())) {
            FileScope& scope = scopes_.emplace_back(FileScope{&t.file(), {}});
            if (group_) group_->keepRecipe(t.sharedRecipe());
            ++inTemplate_;
            GameObject* root = replay(rec->roots[0], scope, parent);
            --inTemplate_;
            scope.roots.emplace_back(rec->roots[0].path, root);
            return root;
        }
        if (std::find(stack_.begin(), stack_.end(), t.name()) != stack_.end())
            throw LoadFailure{t.file() + ": template " + inQuotes(t.name()) + " contains itself"};
        stack_.push_back(t.name());
        FileScope& scope = scopes_.emplace_back(FileScope{&t.file(), {}});
        auto rec = std::make_unique<Recipe>();
        std::string written;
        GameObject* root = node(t.root(), scope, parent, "", &written, rec->roots.emplace_back());
        scope.roots.emplace_back(written, root);
        stack_.pop_back();
        rec->templates = library_.templatesVersion();
        t.keepRecipe(std::move(rec));
        return root;
    }

    void applyFields() {
        // Index loop: nothing appends while fields are set, but keep it cheap and safe.
        for (size_t i = 0; i < pending_.size(); ++i) {
            const PendingField& p = pending_[i];
            scope_ = p.scope;
            object_ = p.object;
            current_ = &p;
            if (p.deferred) {
                findForLater(p);
                continue;
            }
            try {
                p.field->set(*p.component, *p.value, *this);
            } catch (const FieldError& e) {
                throw LoadFailure{*p.scope->file + ": object " + inQuotes(*p.where) + ", field " +
                                  inQuotes(*p.typeName + "." + p.field->name) + ": " + e.what()};
            } catch (const json::exception& e) {
                // A value of the wrong JSON kind deep inside a field: still name the place.
                throw LoadFailure{*p.scope->file + ": object " + inQuotes(*p.where) + ", field " +
                                  inQuotes(*p.typeName + "." + p.field->name) + ": " + e.what()};
            }
            if (mode_ == Mode::Analyse) {
                // A static of the class is set by every build of the field, wherever it lies.
                if (p.group && (!p.src || p.field->global)) p.group->defer = 0;
                if (p.src) p.src->traced = true;
            }
        }
        current_ = nullptr;
        pending_.clear();
        if (mode_ == Mode::Analyse)
            for (const Recipe::Node* n : candidates_)
                if (n->defer < 0) n->defer = 1;
        for (auto& g : groups_) world_.deferBuild(std::move(g));
        groups_.clear();
    }

    enum class Mode { Plain, Analyse, Defer };
    /// Plain builds everything; Analyse (a recipe's first replay) builds everything and decides
    /// which inactive groups may wait; Defer puts those groups' components off.
    void setMode(Mode m, std::shared_ptr<const BuildRecipe> recipe) {
        mode_ = m;
        sceneRecipe_ = std::move(recipe);
    }

    // ---- LoadContext ----
    GameObject* resolveObject(const std::string& path) override {
        bool fromWorld = false;
        GameObject* found = resolvePath(path, fromWorld);
        if (mode_ == Mode::Analyse && current_) {
            const PendingField& p = *current_;
            if (p.src && !p.src->traced) p.src->paths.push_back(path);
            // A group waits only if what its fields find cannot depend on when they look (no
            // object found through the world rather than the file) and nothing outside it
            // points into it (its top object aside, which is built in full).
            if (p.group && fromWorld) p.group->defer = 0;
            if (found)
                if (auto it = groupOf_.find(found); it != groupOf_.end() && it->second != p.group) it->second->defer = 0;
        }
        return found;
    }

    GameObject* resolvePath(const std::string& path, bool& fromWorld) {
        if (path == "." || path.rfind("./", 0) == 0 || path.rfind("../", 0) == 0 || path == "..")
            return relative(path);
        std::string_view p = path;
        while (!p.empty() && p.front() == '/') p.remove_prefix(1);
        if (p.empty()) return nullptr;
        size_t slash = p.find('/');
        std::string_view first = p.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? std::string_view() : p.substr(slash + 1);
        if (scope_)
            for (auto& [name, go] : scope_->roots)
                if (name == first) return rest.empty() ? go : go->findChild(rest);
        fromWorld = true;
        return world_.findAny(std::string(p));
    }

    // A put-off field: the objects its setter will ask for are found now, as a full build
    // finds them here.
    void findForLater(const PendingField& p) {
        SceneDeferred& g = *p.deferred;
        SceneDeferred::Set set{p.part, p.field, p.value, &p.src->paths, {}, p.where, p.typeName};
        set.found.reserve(p.src->paths.size());
        for (const std::string& path : p.src->paths) {
            GameObject* found = resolveObject(path);
            if (!found)
                throw LoadFailure{*p.scope->file + ": object " + inQuotes(*p.where) + ", field " +
                                  inQuotes(*p.typeName + "." + p.field->name) + ": no object at " + inQuotes(path)};
            set.found.push_back(found);
            g.targets.push_back(found);
        }
        g.sets.push_back(std::move(set));
    }

    Asset* resolveAsset(std::type_index type, const std::string& name) override {
        if (!AssetResolvers::global().has(type))
            throw FieldError("no module loads assets of type " + codec::componentLabel(type) +
                             " (wanted " + inQuotes(name) + ")");
        return AssetResolvers::global().resolve(world_, type, name);
    }

    Prefab* resolveTemplate(const std::string& name) override { return library_.findTemplateOrThrow(name); }

private:
    GameObject* relative(const std::string& path) {
        GameObject* at = object_;
        size_t start = 0;
        while (at && start <= path.size()) {
            size_t slash = path.find('/', start);
            std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (part == "..") at = at->parent();
            else if (!part.empty() && part != ".") at = at->findChild(part);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return at;
    }

    [[noreturn]] void fail(const FileScope& scope, const std::string& path, const std::string& what) {
        throw LoadFailure{*scope.file + ": object " + inQuotes(path) + ": " + what};
    }

    static void checkKeys(const json& j, const std::set<std::string>& allowed, const FileScope& scope,
                          const std::string& path, const char* what) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!allowed.count(it.key()))
                throw LoadFailure{*scope.file + ": object " + inQuotes(path) + ": unknown key " + inQuotes(it.key()) +
                                  " in " + what};
    }

    template <class T>
    void readValue(const json& j, const char* key, T& out, const FileScope& scope, const std::string& path) {
        try {
            codec::read(j, out, *this);
        } catch (const FieldError& e) {
            throw LoadFailure{*scope.file + ": object " + inQuotes(path) + ", field " + inQuotes(key) + ": " + e.what()};
        }
    }

    // Name, tag, activity and local pose: shared by objects and template instances.
    void header(const json& j, Recipe::Node& n, const FileScope& scope, const std::string& path) {
        if (j.contains("tag")) {
            readValue(j["tag"], "tag", n.tag, scope, path);
            n.hasTag = true;
        }
        if (j.contains("position")) {
            readValue(j["position"], "position", n.position, scope, path);
            n.hasPosition = true;
        }
        if (j.contains("rotation")) {
            readValue(j["rotation"], "rotation", n.euler, scope, path);
            n.hasRotation = true;
        }
        if (j.contains("scale")) {
            readValue(j["scale"], "scale", n.scale, scope, path);
            n.hasScale = true;
        }
        if (j.contains("active")) {
            readValue(j["active"], "active", n.active, scope, path);
            n.hasActive = true;
        }
    }

    static void applyHeader(const Recipe::Node& n, GameObject& go) {
        if (n.hasTag) go.setTag(n.tag);
        Transform& t = go.transform();
        if (n.hasPosition) t.setLocalPosition(n.position);
        if (n.hasRotation) t.setLocalEulerAngles(n.euler);
        if (n.hasScale) t.setLocalScale(n.scale);
        if (n.hasActive) go.setActive(n.active);
    }

    std::string nameOf(const json& j, const FileScope& scope, const std::string& parentPath, bool required) {
        if (!j.contains("name")) {
            if (required) fail(scope, childPath(parentPath, "?"), "an object needs a \"name\"");
            return {};
        }
        if (!j["name"].is_string() || j["name"].get<std::string>().empty())
            fail(scope, childPath(parentPath, "?"), "\"name\" must be a non-empty text");
        std::string name = j["name"].get<std::string>();
        if (name.find('/') != std::string::npos)
            fail(scope, childPath(parentPath, name), "a name may not contain \"/\"");
        return name;
    }

    GameObject* node(const json& j, FileScope& scope, GameObject* parent, const std::string& parentPath,
                     std::string* writtenName, Recipe::Node& n) {
        if (!j.is_object()) fail(scope, childPath(parentPath, "?"), "expected an object {...}, found " + std::string(j.type_name()));
        // A runaway nesting (or a generated file gone wrong) must not exhaust the stack.
        if (++depth_ > kMaxDepth) fail(scope, parentPath, "objects nested more than " + std::to_string(kMaxDepth) + " deep");
        struct Leave { int& d; ~Leave() { --d; } } leave{depth_};
        if (j.contains("template")) return instance(j, scope, parent, parentPath, writtenName, n);
        n.name = nameOf(j, scope, parentPath, true);
        n.path = childPath(parentPath, n.name);
        checkKeys(j, kObjectKeys, scope, n.path, "an object");
        if (writtenName) *writtenName = n.name;

        GameObject* go = world_.createObject(n.name, parent);
        header(j, n, scope, n.path);
        applyHeader(n, *go);
        if (j.contains("components")) {
            const json& list = j["components"];
            if (!list.is_array()) fail(scope, n.path, "\"components\" must be a list");
            for (const json& c : list) component(c, *go, scope, n);
        }
        children(j, *go, scope, n);
        return go;
    }

    void children(const json& j, GameObject& go, FileScope& scope, Recipe::Node& n) {
        if (!j.contains("children")) return;
        const json& list = j["children"];
        if (!list.is_array()) fail(scope, n.path, "\"children\" must be a list");
        std::set<std::string> names;
        for (const json& c : list) {
            std::string written;
            GameObject* child = node(c, scope, &go, n.path, &written, n.children.emplace_back());
            if (!names.insert(child->name()).second) {
                n.warnings.push_back(*scope.file + ": object " + inQuotes(n.path) + " has two children called " +
                                     inQuotes(child->name()) + "; paths reach the first");
                logWarn(n.warnings.back());
            }
        }
    }

    void component(const json& c, GameObject& go, const FileScope& scope, Recipe::Node& n) {
        const std::string& path = n.path;
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
            fail(scope, path, "a component needs {\"type\": \"Name\", ...}");
        Recipe::Part& part = n.components.emplace_back();
        part.typeName = c["type"].get<std::string>();
        const std::string& type = part.typeName;
        const TypeInfo* info = TypeRegistry::global().find(type);
        if (!info) fail(scope, path, "unknown component " + inQuotes(type));
        if (!info->create) fail(scope, path, "component " + inQuotes(type) + " cannot be created from a file");
        part.type = info;
        Component* comp = go.addComponent(*info);
        if (!comp) fail(scope, path, "component " + inQuotes(type) + " could not be created");
        for (auto it = c.begin(); it != c.end(); ++it) {
            const std::string& key = it.key();
            if (key == "type") continue;
            if (key == "enabled") {
                if (!it.value().is_boolean())
                    fail(scope, path + "\", field \"" + type + ".enabled", "expected true or false");
                part.enabled = it.value().get<bool>() ? 1 : 0;
                comp->setEnabled(part.enabled != 0);
                continue;
            }
            const FieldInfo* f = info->findField(key);
            if (!f) throw LoadFailure{*scope.file + ": object " + inQuotes(path) + ", field " + inQuotes(type + "." + key) +
                                      ": unknown field (" + type + " has no field " + inQuotes(key) + ")"};
            part.fields.push_back(Recipe::Field{f, &it.value()});
        }
        // The recipe is still growing: the messages' texts are kept apart.
        const std::string* where = keep(n.path);
        const std::string* typeName = keep(part.typeName);
        for (const Recipe::Field& f : part.fields)
            pending_.push_back(PendingField{comp, f.field, f.value, &scope, &go, where, typeName});
    }

    GameObject* instance(const json& j, FileScope& scope, GameObject* parent, const std::string& parentPath,
                         std::string* writtenName, Recipe::Node& n) {
        std::string ownName = nameOf(j, scope, parentPath, false);
        if (!j["template"].is_string())
            fail(scope, childPath(parentPath, ownName.empty() ? "?" : ownName), "\"template\" must be a template name");
        std::string tname = j["template"].get<std::string>();
        std::string guess = childPath(parentPath, ownName.empty() ? tname : ownName);
        checkKeys(j, kInstanceKeys, scope, guess, "a template instance");
        TemplateFile* t = library_.findTemplateOrThrow(tname);
        if (!t) throw LoadFailure{*scope.file + ": object " + inQuotes(guess) + ", field \"template\": no template named " +
                                  inQuotes(tname)};

        GameObject* root = templateRoot(*t, parent);
        n.tmpl = t;
        n.name = ownName;
        if (!ownName.empty()) root->setName(ownName);
        n.path = childPath(parentPath, root->name());
        if (writtenName) *writtenName = root->name();
        header(j, n, scope, n.path);
        applyHeader(n, *root);
        children(j, *root, scope, n);

        if (j.contains("overrides")) {
            const json& list = j["overrides"];
            if (!list.is_array()) fail(scope, n.path, "\"overrides\" must be a list");
            for (const json& o : list) override_(o, *root, scope, n, *t);
        }
        return root;
    }

    void override_(const json& o, GameObject& root, const FileScope& scope, Recipe::Node& n, const TemplateFile& t) {
        const std::string& path = n.path;
        if (!o.is_object()) fail(scope, path, "an override must be {\"path\", \"component\", \"fields\"}");
        checkKeys(o, kOverrideKeys, scope, path, "an override");
        std::string sub;
        if (o.contains("path") && !o["path"].is_null()) {
            if (!o["path"].is_string()) fail(scope, path, "an override's \"path\" must be a text");
            sub = o["path"].get<std::string>();
        }
        std::string where = childPath(path, sub);
        GameObject* target = sub.empty() ? &root : root.findChild(sub);
        if (!target) fail(scope, where, "template " + inQuotes(t.name()) + " has no object " + inQuotes(sub));
        if (!o.contains("component") || !o["component"].is_string())
            fail(scope, where, "an override needs \"component\"");
        std::string type = o["component"].get<std::string>();
        const TypeInfo* info = TypeRegistry::global().find(type);
        if (!info) fail(scope, where, "unknown component " + inQuotes(type));
        Component* comp = target->getComponent(type);
        if (!comp) fail(scope, where, "no component " + inQuotes(type) + " to override");
        Recipe::Part& part = n.overrides.emplace_back();
        part.type = info;
        part.typeName = type;
        part.sub = sub;
        part.where = where;
        if (!o.contains("fields")) return;
        const json& fields = o["fields"];
        if (!fields.is_object()) fail(scope, where, "an override's \"fields\" must be {...}");
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it.key() == "enabled") {
                if (!it.value().is_boolean()) fail(scope, where + "\", field \"" + type + ".enabled", "expected true or false");
                comp->setEnabled(it.value().get<bool>());
                part.fields.push_back(Recipe::Field{nullptr, &it.value()});  // an enabled switch, in its place
                continue;
            }
            const FieldInfo* f = info->findField(it.key());
            if (!f) throw LoadFailure{*scope.file + ": object " + inQuotes(where) + ", field " + inQuotes(type + "." + it.key()) +
                                      ": unknown field (" + type + " has no field " + inQuotes(it.key()) + ")"};
            part.fields.push_back(Recipe::Field{f, &it.value()});
        }
        const std::string* kept = keep(where);
        const std::string* typeName = keep(type);
        for (const Recipe::Field& f : part.fields)
            if (f.field) pending_.push_back(PendingField{comp, f.field, f.value, &scope, target, kept, typeName});
    }

    const std::string* keep(const std::string& text) { return &texts_.emplace_back(text); }

    // ---- building again from a recipe ----
    // Objects of an inactive group of the scene file (a level waiting for its turn) are made
    // with their names, tags and poses; when the recipe's first replay found it safe, their
    // components wait (SceneDeferred), their serials reserved here.
    GameObject* replay(const Recipe::Node& n, FileScope& scope, GameObject* parent) {
        GameObject* go;
        if (n.tmpl) {
            go = templateRoot(*n.tmpl, parent);
            if (!n.name.empty()) go->setName(n.name);
        } else {
            go = world_.createObject(n.name, parent);
        }
        if (analysed_) groupOf_[go] = analysed_;
        if (group_ && !n.tmpl) group_->objects.push_back(go);
        applyHeader(n, *go);
        for (const Recipe::Part& part : n.components) {
            if (group_) {
                size_t at = group_->parts.size();
                group_->parts.push_back(SceneDeferred::Part{go, part.type, world_.reserveSerial(), part.enabled != 0});
                for (const Recipe::Field& f : part.fields)
                    pending_.push_back(PendingField{nullptr, f.field, f.value, &scope, go, &n.path, &part.typeName, &f,
                                                    nullptr, group_, at});
                continue;
            }
            Component* comp = go->addComponent(*part.type);
            if (!comp) fail(scope, n.path, "component " + inQuotes(part.typeName) + " could not be created");
            if (part.enabled >= 0) comp->setEnabled(part.enabled != 0);
            for (const Recipe::Field& f : part.fields)
                pending_.push_back(PendingField{comp, f.field, f.value, &scope, go, &n.path, &part.typeName, &f, analysed_});
        }
        bool opens = !inTemplate_ && !n.tmpl && n.hasActive && !n.active && !analysed_ && !group_;
        if (opens && mode_ == Mode::Analyse) {
            candidates_.push_back(&n);
            analysed_ = &n;
            for (const Recipe::Node& c : n.children) replay(c, scope, go);
            analysed_ = nullptr;
        } else if (opens && mode_ == Mode::Defer && n.defer == 1) {
            auto g = std::make_unique<SceneDeferred>();
            g->root = go;
            g->library = &library_;
            g->file = *scope.file;
            g->keepRecipe(sceneRecipe_);
            group_ = g.get();
            for (const Recipe::Node& c : n.children) replay(c, scope, go);
            group_ = nullptr;
            if (!g->parts.empty()) {
                g->firstSerial = g->parts.front().serial;
                for (const SceneDeferred::Part& p : g->parts)
                    if (std::find(g->classes.begin(), g->classes.end(), p.type->throwNull) == g->classes.end())
                        g->classes.push_back(p.type->throwNull);
                groups_.push_back(std::move(g));
            }
        } else {
            for (const Recipe::Node& c : n.children) replay(c, scope, go);
        }
        for (const std::string& w : n.warnings) logWarn(w);
        for (const Recipe::Part& part : n.overrides) {
            // The template's tree is the one the recipe was made with: the same objects are there.
            GameObject* target = part.sub.empty() ? go : go->findChild(part.sub);
            if (SceneDeferred::Part* later = group_ && target ? waitingPart(*target, part) : nullptr) {
                size_t at = size_t(later - group_->parts.data());
                for (const Recipe::Field& f : part.fields) {
                    if (!f.field) later->enabled = f.value->get<bool>();
                    else pending_.push_back(PendingField{nullptr, f.field, f.value, &scope, target, &part.where,
                                                         &part.typeName, &f, nullptr, group_, at});
                }
                continue;
            }
            Component* comp = target ? target->getComponent(part.typeName) : nullptr;
            if (!comp) fail(scope, part.where, "no component " + inQuotes(part.typeName) + " to override");
            for (const Recipe::Field& f : part.fields) {
                if (!f.field) comp->setEnabled(f.value->get<bool>());
                else pending_.push_back(PendingField{comp, f.field, f.value, &scope, target, &part.where, &part.typeName,
                                                     &f, analysed_});
            }
        }
        return go;
    }

    // The put-off component an override names, found as GameObject::getComponent(name) would:
    // the exact class first, then a registered name.
    SceneDeferred::Part* waitingPart(GameObject& target, const Recipe::Part& part) {
        for (int pass = 0; pass < 2; ++pass)
            for (SceneDeferred::Part& p : group_->parts)
                if (p.object == &target && (pass == 0 ? p.type->type == part.type->type : p.type->name == part.typeName))
                    return &p;
        return nullptr;
    }

    World& world_;
    SceneLibrary& library_;
    Mode mode_ = Mode::Plain;
    std::shared_ptr<const BuildRecipe> sceneRecipe_;
    int inTemplate_ = 0;
    const PendingField* current_ = nullptr;  // the field being set
    // Analyse: the inactive group being replayed, every object made inside one, the groups.
    const Recipe::Node* analysed_ = nullptr;
    std::unordered_map<const GameObject*, const Recipe::Node*> groupOf_;
    std::vector<const Recipe::Node*> candidates_;
    // Defer: the group being replayed, and those made, handed to the world once fields are found.
    SceneDeferred* group_ = nullptr;
    std::vector<std::unique_ptr<SceneDeferred>> groups_;
    std::deque<FileScope> scopes_;  // stable addresses for pending fields
    std::vector<PendingField> pending_;
    std::deque<std::string> texts_;  // stable addresses for the messages of pending fields
    std::vector<std::string> stack_;
    const FileScope* scope_ = nullptr;
    GameObject* object_ = nullptr;
    int depth_ = 0;
    static constexpr int kMaxDepth = 256;
};

// Runs `build` inside its own build scope; on a fault drops what it built and logs one line.
template <class F>
bool guarded(World& world, F&& build) {
    World::BuildScope scope(world);
    try {
        build();
        return true;
    } catch (const LoadFailure& f) {
        scope.abandon();
        logError(f.message);
    } catch (const std::exception& e) {
        scope.abandon();
        logError(std::string("scene file: unexpected fault: ") + e.what());
    }
    return false;
}

}  // namespace

// ---- templates -------------------------------------------------------------------------------

TemplateFile::TemplateFile(SceneLibrary& library, std::string name, std::string file, json doc)
    : library_(library), name_(std::move(name)), file_(std::move(file)), doc_(std::move(doc)) {}

TemplateFile::~TemplateFile() = default;

const BuildRecipe* TemplateFile::recipe(std::uint64_t templatesVersion) const {
    return recipe_ && recipe_->templates == templatesVersion ? recipe_.get() : nullptr;
}

void TemplateFile::keepRecipe(std::unique_ptr<BuildRecipe> recipe) const { recipe_ = std::move(recipe); }

GameObject* TemplateFile::instantiate(World& world, const vec3& position, const quat& rotation,
                                      GameObject* parent) const {
    GameObject* root = nullptr;
    bool ok = guarded(world, [&] {
        Builder b(world, library_);
        root = b.templateRoot(*this, parent);
        b.applyFields();
        root->transform().setPositionAndRotation(position, rotation);
    });
    if (!ok) {
        world.quit(2);
        return nullptr;
    }
    return root;
}

SceneLibrary::SceneLibrary(std::string assetsDir) : assetsDir_(std::move(assetsDir)) {}

SceneLibrary::~SceneLibrary() = default;

// A fault of any other kind while reading a template is still that file's fault, never a crash
// of whatever frame first asked for it.
TemplateFile* SceneLibrary::loadTemplate(const std::string& name, const std::string& file, const std::string* text) try {
    std::string content;
    if (text) {
        content = *text;
    } else if (!readFile(file, content)) {
        return nullptr;
    }
    json doc = parseOrThrow(content, file);
    Checker(file).document(doc, true);
    if (!doc["objects"][0].is_object())
        throw LoadFailure{file + ": the template's root must be an object {...}"};
    auto t = std::make_unique<TemplateFile>(*this, name, file, std::move(doc));
    TemplateFile* raw = t.get();
    // Listed before the check so that a template naming itself is caught as such.
    auto previous = std::move(templates_[name]);
    templates_[name] = std::move(t);
    // Build it once, unwoken, in a scratch world: a wrong key, component or field shows now,
    // while the scene that names it loads, not when the game first copies it. Field values and
    // references may point into the scene, so they are checked at instantiation.
    try {
        World scratch;
        World::BuildScope scope(scratch);
        scope.abandon();
        Builder b(scratch, *this);
        b.templateRoot(*raw, nullptr);
    } catch (...) {
        if (previous) templates_[name] = std::move(previous);
        else templates_.erase(name);
        throw;
    }
    // Objects built earlier may still point at the one replaced, and recipes that name it are
    // out of date.
    if (previous) {
        retired_.push_back(std::move(previous));
        ++templatesVersion_;
    }
    brokenTemplates_.erase(name);
    return raw;
} catch (const std::exception& e) {
    throw LoadFailure{file + ": unexpected fault: " + e.what()};
}

TemplateFile* SceneLibrary::findTemplateOrThrow(const std::string& name) {
    if (auto it = templates_.find(name); it != templates_.end()) return it->second.get();
    if (auto it = brokenTemplates_.find(name); it != brokenTemplates_.end()) throw LoadFailure{it->second};
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
    std::string file = (fs::path(assetsDir_) / "templates" / (name + ".json")).string();
    try {
        return loadTemplate(name, file, nullptr);
    } catch (const LoadFailure& f) {
        brokenTemplates_[name] = f.message;
        throw;
    }
}

TemplateFile* SceneLibrary::findTemplate(const std::string& name) {
    try {
        return findTemplateOrThrow(name);
    } catch (const LoadFailure& f) {
        logError(f.message);
        return nullptr;
    }
}

bool SceneLibrary::addTemplateText(const std::string& name, const std::string& text) {
    try {
        loadTemplate(name, "templates/" + name + ".json", &text);
        return true;
    } catch (const LoadFailure& f) {
        logError(f.message);
        return false;
    }
}

// ---- scenes ----------------------------------------------------------------------------------

bool SceneLibrary::buildText(World& world, const std::string& text, const std::string& label) {
    return guarded(world, [&] {
        json doc = parseOrThrow(text, label);
        Builder b(world, *this);
        Recipe once;
        b.document(doc, label, once);
        b.applyFields();
    });
}

bool SceneLibrary::buildScene(World& world, const std::string& name) {
    std::string file = (fs::path(assetsDir_) / "scenes" / (name + ".json")).string();
    // Later builds of a file (retries, the reload on entry, the next visit) do what its first
    // build did, without reading or walking the document again; a template replaced since (a
    // tool's text) makes it start over from the file.
    std::shared_ptr<BuildRecipe>& recipe = recipes_[file];
    if (recipe && recipe->templates != templatesVersion_) recipe.reset();
    if (recipe) {
        // The first replay decides which inactive groups may wait; later ones put them off.
        std::shared_ptr<const BuildRecipe> kept = recipe;
        bool ok = guarded(world, [&] {
            Builder b(world, *this);
            b.setMode(kept->analysed ? Builder::Mode::Defer : Builder::Mode::Analyse, kept);
            b.replayDocument(*kept, file);
            b.applyFields();
        });
        if (ok) kept->analysed = true;
        return ok;
    }
    std::string text;
    if (!readFile(file, text)) {
        logError(file + ": cannot read the scene file");
        return false;
    }
    json doc;
    if (!guarded(world, [&] { doc = parseOrThrow(text, file); })) return false;
    auto fresh = std::make_shared<BuildRecipe>();
    bool built = guarded(world, [&] {
        Builder b(world, *this);
        b.document(doc, file, *fresh);
        b.applyFields();
    });
    if (!built) return false;
    // The recipe keeps copies of just the field values; the parsed document, many times the size
    // of its text, goes.
    fresh->ownValues();
    fresh->templates = templatesVersion_;
    recipe = std::move(fresh);
    return true;
}

bool SceneLibrary::addSceneEntry(World& world, const std::string& name) {
    // A scene is a file of scenes/, never a path out of it.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "..")
        return false;
    std::string file = (fs::path(assetsDir_) / "scenes" / (name + ".json")).string();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    world.addScene(SceneEntry{name, [this, name](World& w) { return buildScene(w, name); }});
    return true;
}

int SceneLibrary::registerBuildScenes(World& world) {
    std::string file = (fs::path(assetsDir_) / "scenes" / "build.json").string();
    std::string text;
    if (!readFile(file, text)) {
        logError(file + ": cannot read the build order");
        return 0;
    }
    json doc;
    try {
        doc = parseOrThrow(text, file);
    } catch (const LoadFailure& f) {
        logError(f.message);
        return 0;
    }
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        logError(file + ": the build order must be {\"scenes\": [\"Name\", ...]}");
        return 0;
    }
    int added = 0;
    std::set<std::string> seen;
    for (const json& s : doc["scenes"]) {
        if (!s.is_string() || s.get<std::string>().empty()) {
            logError(file + ": every scene is a name, found " + s.dump());
            continue;
        }
        std::string name = s.get<std::string>();
        if (!seen.insert(name).second) {
            logWarn(file + ": scene " + inQuotes(name) + " is listed twice; the first place counts");
            continue;
        }
        if (addSceneEntry(world, name)) ++added;
        else logWarn(file + ": no file for scene " + inQuotes(name) + "; skipped");
    }
    return added;
}

}  // namespace eng
