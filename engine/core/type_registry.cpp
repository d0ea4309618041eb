/*
 * Keeps the table of component and struct types, and turns JSON into typed values with its help.
 * The read functions fill `out` or throw FieldError, and the nested readers put the key or list
 * index in front of the message, so an error says where it arose. Reading an Event joins the two
 * halves: it finds the operation in the registry and stores a pointer to it, which Event::invoke
 * later calls. Types must therefore be registered before structs or events are read.
 */
#include "engine/core/type_registry.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>

namespace eng {

using nlohmann::json;

const char* argKindName(ArgKind k) {
    switch (k) {
        case ArgKind::None: return "";
        case ArgKind::Int: return "int";
        case ArgKind::Float: return "float";
        case ArgKind::Text: return "text";
        case ArgKind::Bool: return "bool";
        case ArgKind::Object: return "object";
    }
    // The switch has no default, so a compiler can warn about a kind left out; this line serves
    // values outside the enum.
    return "";
}

// The result points into `ops`, and event bindings keep it, so the list must not change once
// events have been read.
const OpInfo* TypeInfo::findOp(const std::string& op) const {
    for (auto& o : ops)
        if (o.name == op) return &o;
    return nullptr;
}

const FieldInfo* TypeInfo::findField(const std::string& field) const {
    for (auto& f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

void Event::invoke(const OpArg& value) const {
    // Copy first: a handler may rewire this very event (or load a scene).
    auto bindings = this->bindings;
    auto listeners = listeners_;
    for (const Binding& b : bindings) {
        // Looked up just before each call, because an earlier handler may have destroyed this
        // target; it then reads null and is skipped.
        Component* target = b.target.get();
        if (!target || !b.op) continue;
        // A dynamic binding receives the value the event was raised with; the others receive the
        // argument fixed when the binding was read.
        b.op->call(*target, b.dynamic ? value : b.arg);
    }
    for (auto& l : listeners) l(value);
}

// ---- registry --------------------------------------------------------------------------------

TypeRegistry& TypeRegistry::global() {
    static TypeRegistry r;
    return r;
}

TypeInfo& TypeRegistry::insert(const std::string& name, std::type_index type) {
    auto& slot = byName_[name];
    // Registering a name again reuses its TypeInfo object and resets the contents, so pointers
    // from find() still point at the current entry.
    if (!slot) slot = std::make_unique<TypeInfo>();
    *slot = TypeInfo{};
    slot->name = name;
    slot->type = type;
    // A second index on the same object, without ownership: byName_ holds the unique_ptr, so the
    // address stays put as the maps grow.
    byType_[type] = slot.get();
    return *slot;
}

const TypeInfo* TypeRegistry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const StructInfo* TypeRegistry::findStruct(std::type_index type) const {
    auto it = structs_.find(type);
    return it == structs_.end() ? nullptr : &it->second;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    for (auto& [name, info] : byName_) out.push_back(info.get());
    return out;
}

std::vector<std::string> TypeRegistry::describe() const {
    std::vector<std::string> lines;
    for (auto& [name, info] : byName_) {
        for (auto& f : info->fields) lines.push_back(name + " field " + f.name + " " + f.type);
        for (auto& o : info->ops) {
            std::string l = name + " op " + o.name;
            if (o.arg != ArgKind::None) l += std::string(" ") + argKindName(o.arg);
            lines.push_back(l);
        }
    }
    // Sorted as whole lines, so the listing does not depend on registration order. An operation
    // that takes an int gives "Name op opName int"; one without an argument ends after its name.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// ---- codecs ----------------------------------------------------------------------------------

namespace codec {

static std::string kindOf(const json& j) { return j.type_name(); }

void read(const json& j, bool& out, LoadContext&) {
    if (!j.is_boolean()) throw FieldError("expected true or false, found " + kindOf(j));
    out = j.get<bool>();
}

void read(const json& j, int& out, LoadContext&) {
    // A huge unsigned number would wrap to a small signed one if read as long long.
    if (j.is_number_unsigned() && j.get<unsigned long long>() > (unsigned long long)INT32_MAX)
        throw FieldError("integer out of range");
    if (j.is_number_integer()) {
        auto v = j.get<long long>();
        if (v < INT32_MIN || v > INT32_MAX) throw FieldError("integer out of range");
        out = int(v);
        return;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        // A whole number written as a float is accepted: 3.0 reads as 3, while 3.5 is refused.
        if (d != std::floor(d)) throw FieldError("expected a whole number, found " + j.dump());
        // Checked before the cast, since converting an out-of-range double to int is undefined.
        if (d < INT32_MIN || d > INT32_MAX) throw FieldError("integer out of range");
        out = int(d);
        return;
    }
    throw FieldError("expected an integer, found " + kindOf(j));
}

// A number past the float range would arrive as an infinity and spread through the maths.
static float finiteFloat(const json& j) {
    float f = j.get<float>();
    if (!std::isfinite(f)) throw FieldError("number out of range: " + j.dump());
    return f;
}

void read(const json& j, float& out, LoadContext&) {
    if (!j.is_number()) throw FieldError("expected a number, found " + kindOf(j));
    out = finiteFloat(j);
}

void read(const json& j, std::string& out, LoadContext&) {
    if (!j.is_string()) throw FieldError("expected a text, found " + kindOf(j));
    out = j.get<std::string>();
}

// Writes through a pointer to the first member, so it relies on x, y, z and w lying next to each
// other. Elements are stored as they are read: if the third is bad, the first two have already
// changed in `out`.
template <int N>
static void readFloats(const json& j, float* out, const char* what) {
    if (!j.is_array() || j.size() != size_t(N))
        throw FieldError(std::string("expected ") + what + " of " + std::to_string(N) + " numbers");
    for (int i = 0; i < N; ++i) {
        if (!j[size_t(i)].is_number()) throw FieldError(std::string("expected ") + what + " of numbers");
        out[i] = finiteFloat(j[size_t(i)]);
    }
}

void read(const json& j, vec2& out, LoadContext&) { readFloats<2>(j, &out.x, "an array"); }
void read(const json& j, vec3& out, LoadContext&) { readFloats<3>(j, &out.x, "an array"); }

void read(const json& j, vec4& out, LoadContext&) {
    // Colours may leave out alpha, or be written "#rrggbb[aa]".
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // The digits are checked up front because stoi would stop quietly at a bad character and
        // read "1g" as 1.
        bool hexDigits = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                         s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (hexDigits) {
            // Two digits make one channel: "#ff8000" gives 1, 128 / 255 = 0.502, 0, and alpha 1
            // because there is no fourth pair.
            auto hex = [&](size_t at) { return float(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.f; };
            try {
                out = {hex(1), hex(3), hex(5), s.size() >= 9 ? hex(7) : 1.f};
                return;
            } catch (...) {
            }
        }
        throw FieldError("expected a colour [r, g, b, a] or \"#rrggbb\"");
    }
    if (j.is_array() && j.size() == 3) {
        readFloats<3>(j, &out.x, "a colour");
        out.w = 1;
        return;
    }
    readFloats<4>(j, &out.x, "a colour");
}

// The file holds [x, y, z] in degrees, and eulerToQuat sets the order of the turns.
void read(const json& j, quat& out, LoadContext&) {
    vec3 e;
    readFloats<3>(j, &e.x, "Euler angles");
    out = eulerToQuat(e);
}

// Null and an empty path both mean "no object" and return nullptr, while a path that does not
// resolve throws. The path may be a plain string or sit under "object" in a JSON object.
GameObject* readObject(const json& j, LoadContext& ctx) {
    if (j.is_null()) return nullptr;
    std::string path;
    if (j.is_string()) path = j.get<std::string>();
    else if (j.is_object() && j.contains("object") && j["object"].is_string()) path = j["object"].get<std::string>();
    else throw FieldError("expected an object path, found " + kindOf(j));
    if (path.empty()) return nullptr;
    GameObject* go = ctx.resolveObject(path);
    if (!go) throw FieldError("no object at \"" + path + "\"");
    return go;
}

void read(const json& j, Ref<GameObject>& out, LoadContext& ctx) { out = readObject(j, ctx); }

void read(const json& j, Prefab*& out, LoadContext& ctx) {
    if (j.is_null()) {
        out = nullptr;
        return;
    }
    if (!j.is_string()) throw FieldError("expected a template name, found " + kindOf(j));
    std::string name = j.get<std::string>();
    // `out` is assigned before the test, so it is already null when the unknown name throws.
    out = ctx.resolveTemplate(name);
    if (!out) throw FieldError("no template named \"" + name + "\"");
}

Component* findComponentOn(GameObject& go, std::type_index type) {
    for (auto& c : go.components()) {
        const Component& comp = *c;  // typeid of a plain reference: no call inside the operand
        // Compares the exact dynamic type: a component of a derived class is not found by asking
        // for its base. The first match in component order wins.
        if (std::type_index(typeid(comp)) == type) return c.get();
    }
    return nullptr;
}

// A number is taken as an index into `names`, and a text gives the index of its match, so the list
// must follow the enumerators' values from 0. With three names, 0 to 2 pass and 3 is refused. A
// float such as 1.0 is refused too.
int readEnum(const json& j, const std::vector<const char*>& names) {
    if (j.is_number_integer()) {
        long long v = j.get<long long>();
        if (v < 0 || v >= (long long)names.size()) throw FieldError("enum value out of range: " + j.dump());
        return int(v);
    }
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        for (size_t i = 0; i < names.size(); ++i)
            if (s == names[i]) return int(i);
        std::string all;
        for (auto* n : names) all += std::string(all.empty() ? "" : ", ") + n;
        throw FieldError("unknown value \"" + s + "\" (one of " + all + ")");
    }
    throw FieldError("expected a name or a number, found " + kindOf(j));
}

// Sets just the fields the JSON mentions; the others keep the values they had. An unknown key is
// an error, so a misspelt name does not pass unnoticed.
void readStruct(const json& j, void* out, std::type_index type, LoadContext& ctx) {
    const StructInfo* info = TypeRegistry::global().findStruct(type);
    if (!info) throw FieldError(std::string("field type not readable from a file: ") + type.name());
    if (!j.is_object()) throw FieldError("expected {...} for " + info->name);
    for (auto it = j.begin(); it != j.end(); ++it) {
        const StructFieldInfo* f = nullptr;
        for (auto& sf : info->fields)
            if (sf.name == it.key()) f = &sf;
        if (!f) throw FieldError(info->name + " has no field \"" + it.key() + "\"");
        try {
            f->set(out, it.value(), ctx);
        } catch (const FieldError& e) {
            // Each level adds its own key, so a fault two structs down reads "outer: inner:
            // expected a number, found string".
            throw FieldError(it.key() + ": " + e.what());
        }
    }
}

std::string structLabel(std::type_index type) {
    const StructInfo* info = TypeRegistry::global().findStruct(type);
    return info ? info->name : std::string("?") + type.name();
}

std::string componentLabel(std::type_index type) {
    const TypeInfo* info = TypeRegistry::global().find(type);
    if (info) return info->name;
    // Unregistered (an asset class or a base class): the C++ name without namespaces.
    int status = 0;
    char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string n = (status == 0 && d) ? d : type.name();
    // The demangled name is allocated with malloc and is ours to free; `n` has its own copy by
    // now. A null pointer is fine here.
    std::free(d);
    size_t colon = n.rfind("::");
    return colon == std::string::npos ? n : n.substr(colon + 2);
}

void readAssetName(const json& j, std::string& name) {
    if (!j.is_string()) throw FieldError("expected an asset name, found " + kindOf(j));
    name = j.get<std::string>();
}

void throwNotArray() { throw FieldError("expected an array"); }

size_t arraySize(const json& j) {
    if (!j.is_array()) throwNotArray();
    return j.size();
}

// The index is not checked, so the caller must keep it below arraySize().
const json& arrayAt(const json& j, size_t i) { return j[i]; }
bool isNull(const json& j) { return j.is_null(); }

// Uses the same read functions as ordinary fields, so an argument meets the same type and range
// checks.
static OpArg readArg(const json& a, ArgKind kind, LoadContext& ctx) {
    switch (kind) {
        case ArgKind::None: return {};
        case ArgKind::Int: { int v; read(a, v, ctx); return v; }
        case ArgKind::Float: { float v; read(a, v, ctx); return v; }
        case ArgKind::Text: { std::string v; read(a, v, ctx); return v; }
        case ArgKind::Bool: { bool v; read(a, v, ctx); return v; }
        // Stored as a Ref, so the argument reads null once the object is destroyed.
        case ArgKind::Object: return Ref<GameObject>(readObject(a, ctx));
    }
    return {};
}

void read(const json& j, Event& out, LoadContext& ctx) {
    if (!j.is_array()) throw FieldError("expected a list of bindings");
    // Reading replaces the bindings but leaves the listeners added in code. If a later entry
    // throws, the entries before it stay in the list.
    out.bindings.clear();
    for (size_t i = 0; i < j.size(); ++i) {
        const json& b = j[i];
        std::string where = "[" + std::to_string(i) + "]";
        if (!b.is_object() || !b.contains("target") || !b.contains("component") || !b.contains("op"))
            throw FieldError(where + ": a binding needs \"target\", \"component\" and \"op\"");
        GameObject* go = readObject(b["target"], ctx);
        if (!go) throw FieldError(where + ": binding has no target");
        std::string compName = b["component"].is_string() ? b["component"].get<std::string>() : "";
        Component* target = go->getComponent(compName);
        if (!target) throw FieldError(where + ": \"" + go->path() + "\" has no " + compName);
        std::string opName = b["op"].is_string() ? b["op"].get<std::string>() : "";
        // The component name is used twice: to find the instance on the object, and here to find
        // its operations. A component missing from the registry ends in the "no operation" error.
        const TypeInfo* info = TypeRegistry::global().find(compName);
        const OpInfo* op = info ? info->findOp(opName) : nullptr;
        if (!op) throw FieldError(where + ": " + compName + " has no operation \"" + opName + "\"");
        Binding bind;
        bind.target = target;
        bind.op = op;
        // Tested first because value() would throw the JSON library's own type error, which
        // carries no binding index and is not a FieldError.
        if (b.contains("dynamic") && !b["dynamic"].is_boolean())
            throw FieldError(where + ": \"dynamic\" must be true or false");
        bind.dynamic = b.value("dynamic", false);
        // "arg" is required just for a fixed binding whose operation takes something; in the other
        // cases it is ignored.
        if (!bind.dynamic && op->arg != ArgKind::None) {
            if (!b.contains("arg"))
                throw FieldError(where + ": " + opName + " takes an argument (" + argKindName(op->arg) + ")");
            try {
                bind.arg = readArg(b["arg"], op->arg, ctx);
            } catch (const FieldError& e) {
                throw FieldError(where + ": arg: " + e.what());
            }
        }
        out.bindings.push_back(std::move(bind));
    }
}

// A float is cut towards zero, so 2.9 gives 2. The upper limit is 2147483520, because
// float(INT32_MAX) rounds up to 2147483648, which no int can hold.
int ArgOf<int>::get(const OpArg& a) {
    if (auto* v = std::get_if<int>(&a)) return *v;
    // A value passed on by an event may be any float: out of range or NaN is no integer.
    if (auto* f = std::get_if<float>(&a))
        return std::isnan(*f) ? 0 : int(std::clamp(*f, float(INT32_MIN), float(INT32_MAX) - 128.f));
    if (auto* b = std::get_if<bool>(&a)) return *b ? 1 : 0;
    return 0;
}
// Accepts a float or an int; a bool, text or object gives 0.
float ArgOf<float>::get(const OpArg& a) {
    if (auto* v = std::get_if<float>(&a)) return *v;
    if (auto* i = std::get_if<int>(&a)) return float(*i);
    return 0.f;
}
bool ArgOf<bool>::get(const OpArg& a) {
    if (auto* v = std::get_if<bool>(&a)) return *v;
    if (auto* i = std::get_if<int>(&a)) return *i != 0;
    return false;
}
// Numbers are not turned into text: anything but a string gives an empty one.
std::string ArgOf<std::string>::get(const OpArg& a) {
    if (auto* v = std::get_if<std::string>(&a)) return *v;
    return {};
}
GameObject* ArgOf<GameObject*>::get(const OpArg& a) {
    // Null when the argument is no object reference, and also when the object has since been
    // destroyed.
    if (auto* v = std::get_if<Ref<GameObject>>(&a)) return v->get();
    return nullptr;
}

}  // namespace codec
}  // namespace eng
