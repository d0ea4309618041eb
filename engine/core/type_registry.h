// The component registry: each component type lists its fields and operations under its
// documented name, so scene files can build it and buttons and `invoke` can call it by name.
//
//   void registerLevel(eng::TypeRegistry& r) {
//       r.add<ParkingManager>("_ParkingManager", [](auto& t) {
//           t.field("t1", &ParkingManager::t1);
//           t.field("FinishMenu", &ParkingManager::FinishMenu);   // eng::Ref<GameObject>
//           t.field("CountDownText", &ParkingManager::CountDownText);  // eng::Ref<ui::Text>
//           t.op("Ontimer", &ParkingManager::Ontimer);
//       });
//   }
//
// Field types a scene file may set, and how it writes them:
//   bool, int, float, std::string               true, 3, 0.5, "text"
//   enums (with ENG_ENUM_NAMES)                 "Car" or 0
//   vec2, vec3, Color (vec4), quat              [x, y], [x, y, z], [r, g, b, a], Euler [x, y, z]
//   Ref<GameObject>                             "Canvas/Drive/SeatBelt" (path from a root)
//   Ref<SomeComponent>                          "Path/To/Object" (its first SomeComponent)
//   SomeAsset* (class derived from eng::Asset)  "AssetName"
//   Prefab*                                     "TemplateName"
//   registered structs (r.addStruct)            { "field": value, ... }
//   Event (button and toggle bindings)          [{"target": "Path", "component": "Name",
//                                                 "op": "SetTrue", "arg": ...}, ...]
//   std::vector<any of the above>               [ ... ]
#pragma once

#include "engine/core/asset.h"
#include "engine/core/component.h"
#include "engine/core/enum_names.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

namespace eng {

class GameObject;
class World;

/// Thrown by field setters; the scene loader adds the file and object path to the message.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// What a field setter needs from the loader to resolve references.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    /// An object by path; paths starting with "/" or without a leading "." are from a root of
    /// the file being loaded (or, failing that, of the world). Null when there is none.
    virtual GameObject* resolveObject(const std::string& path) = 0;
    virtual Asset* resolveAsset(std::type_index type, const std::string& name) = 0;
    virtual Prefab* resolveTemplate(const std::string& name) = 0;
};

struct FieldInfo {
    std::string name;
    std::string type;  // as printed by --components: "bool", "object", "component:Text", ...
    std::function<void(Component&, const nlohmann::json&, LoadContext&)> set;
    bool global = false;  // sets a static of the class, not the component
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    /// Throws a null pointer of the class: a catch by a base's pointer tells, with no object at
    /// hand, whether the class derives from it (a look-up by type asks it of put-off components).
    void (*throwNull)() = nullptr;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    const OpInfo* findOp(const std::string& op) const;
    const FieldInfo* findField(const std::string& field) const;
};

// ---- codecs: how a C++ field type reads from JSON -------------------------------------------

struct StructFieldInfo {
    std::string name;
    std::string type;
    std::function<void(void*, const nlohmann::json&, LoadContext&)> set;
};

struct StructInfo {
    std::string name;
    std::vector<StructFieldInfo> fields;
};

class TypeRegistry;

namespace codec {
// Each returns the type label and reads a value; throw FieldError with a short reason.
void read(const nlohmann::json& j, bool& out, LoadContext&);
void read(const nlohmann::json& j, int& out, LoadContext&);
void read(const nlohmann::json& j, float& out, LoadContext&);
void read(const nlohmann::json& j, std::string& out, LoadContext&);
void read(const nlohmann::json& j, vec2& out, LoadContext&);
void read(const nlohmann::json& j, vec3& out, LoadContext&);
void read(const nlohmann::json& j, vec4& out, LoadContext&);
void read(const nlohmann::json& j, quat& out, LoadContext&);
void read(const nlohmann::json& j, Ref<GameObject>& out, LoadContext&);
void read(const nlohmann::json& j, Prefab*& out, LoadContext&);
void read(const nlohmann::json& j, Event& out, LoadContext&);
int readEnum(const nlohmann::json& j, const std::vector<const char*>& names);
GameObject* readObject(const nlohmann::json& j, LoadContext& ctx);
Component* findComponentOn(GameObject& go, std::type_index type);
void readStruct(const nlohmann::json& j, void* out, std::type_index type, LoadContext& ctx);
std::string structLabel(std::type_index type);
std::string componentLabel(std::type_index type);
const std::vector<nlohmann::json>& arrayItems(const nlohmann::json& j, std::vector<nlohmann::json>& tmp);

template <class T>
struct Traits {
    static std::string label() {
        if constexpr (std::is_same_v<T, bool>) return "bool";
        else if constexpr (std::is_same_v<T, int>) return "int";
        else if constexpr (std::is_same_v<T, float>) return "float";
        else if constexpr (std::is_same_v<T, std::string>) return "text";
        else if constexpr (std::is_same_v<T, vec2>) return "vec2";
        else if constexpr (std::is_same_v<T, vec3>) return "vec3";
        else if constexpr (std::is_same_v<T, vec4>) return "color";
        else if constexpr (std::is_same_v<T, quat>) return "rotation";
        else if constexpr (std::is_same_v<T, Ref<GameObject>>) return "object";
        else if constexpr (std::is_same_v<T, Prefab*>) return "template";
        else if constexpr (std::is_same_v<T, Event>) return "event";
        else if constexpr (std::is_enum_v<T>) {
            std::string s = "enum:";
            const auto& n = EnumNames<T>::names();
            for (size_t i = 0; i < n.size(); ++i) s += (i ? "|" : "") + std::string(n[i]);
            return s;
        } else return structLabel(typeid(T));
    }
    static void read(const nlohmann::json& j, T& out, LoadContext& ctx) {
        if constexpr (std::is_enum_v<T>) out = static_cast<T>(readEnum(j, EnumNames<T>::names()));
        else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                           !std::is_same_v<T, vec2> && !std::is_same_v<T, vec3> &&
                           !std::is_same_v<T, vec4> && !std::is_same_v<T, quat> &&
                           !std::is_same_v<T, Ref<GameObject>> && !std::is_same_v<T, Event>)
            readStruct(j, &out, typeid(T), ctx);
        else codec::read(j, out, ctx);
    }
};

template <class C>
struct Traits<Ref<C>> {
    static std::string label() {
        if constexpr (std::is_same_v<C, GameObject>) return "object";
        else return "component:" + componentLabel(typeid(C));
    }
    static std::string shortLabel() {
        std::string l = label();
        return l.rfind("component:", 0) == 0 ? l.substr(10) : l;
    }
    static void read(const nlohmann::json& j, Ref<C>& out, LoadContext& ctx) {
        if constexpr (std::is_same_v<C, GameObject>) {
            codec::read(j, out, ctx);
        } else {
            GameObject* go = readObject(j, ctx);
            if (!go) { out = nullptr; return; }
            // Any component of the type or a subclass (an Image for a Graphic field).
            C* typed = go->getComponent<C>();
            if (!typed) throw FieldError("object \"" + go->path() + "\" has no " + shortLabel());
            out = typed;
        }
    }
};

template <class A>
struct Traits<A*> {
    static_assert(std::is_base_of_v<Asset, A> || std::is_same_v<A, Prefab>,
                  "pointer fields must point to an Asset or a Prefab; use Ref<T> for objects");
    static std::string label() {
        if constexpr (std::is_same_v<A, Prefab>) return "template";
        else return "asset:" + componentLabel(typeid(A));
    }
    static void read(const nlohmann::json& j, A*& out, LoadContext& ctx);
};

template <class E>
struct Traits<std::vector<E>> {
    static std::string label() { return "array<" + Traits<E>::label() + ">"; }
    static void read(const nlohmann::json& j, std::vector<E>& out, LoadContext& ctx);
};

void readAssetName(const nlohmann::json& j, std::string& name);
[[noreturn]] void throwNotArray();
size_t arraySize(const nlohmann::json& j);
const nlohmann::json& arrayAt(const nlohmann::json& j, size_t i);
bool isNull(const nlohmann::json& j);

template <class A>
void Traits<A*>::read(const nlohmann::json& j, A*& out, LoadContext& ctx) {
    if (isNull(j)) { out = nullptr; return; }
    if constexpr (std::is_same_v<A, Prefab>) {
        codec::read(j, out, ctx);
    } else {
        std::string name;
        readAssetName(j, name);
        Asset* a = ctx.resolveAsset(typeid(A), name);
        if (!a) throw FieldError("no " + label() + " named \"" + name + "\"");
        out = static_cast<A*>(a);
    }
}

template <class E>
void Traits<std::vector<E>>::read(const nlohmann::json& j, std::vector<E>& out, LoadContext& ctx) {
    size_t n = arraySize(j);  // throws unless an array
    std::vector<E> v(n);
    for (size_t i = 0; i < n; ++i) {
        try {
            Traits<E>::read(arrayAt(j, i), v[i], ctx);
        } catch (const FieldError& e) {
            throw FieldError("[" + std::to_string(i) + "]: " + e.what());
        }
    }
    out = std::move(v);
}

// Ops: how an argument type maps to an ArgKind.
template <class A> struct ArgOf;
template <> struct ArgOf<int> { static constexpr ArgKind kind = ArgKind::Int; static int get(const OpArg& a); };
template <> struct ArgOf<float> { static constexpr ArgKind kind = ArgKind::Float; static float get(const OpArg& a); };
template <> struct ArgOf<bool> { static constexpr ArgKind kind = ArgKind::Bool; static bool get(const OpArg& a); };
template <> struct ArgOf<std::string> { static constexpr ArgKind kind = ArgKind::Text; static std::string get(const OpArg& a); };
template <> struct ArgOf<GameObject*> { static constexpr ArgKind kind = ArgKind::Object; static GameObject* get(const OpArg& a); };
}  // namespace codec

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class F>
    TypeBuilder& field(const std::string& name, F T::*member) {
        info_.fields.push_back(FieldInfo{
            name, codec::Traits<F>::label(),
            [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
                codec::Traits<F>::read(j, static_cast<T&>(c).*member, ctx);
            }});
        return *this;
    }
    /// A static field set from a scene (rare: "NoOfGears").
    template <class F>
    TypeBuilder& staticField(const std::string& name, F* variable) {
        info_.fields.push_back(FieldInfo{
            name, codec::Traits<F>::label(),
            [variable](Component&, const nlohmann::json& j, LoadContext& ctx) {
                codec::Traits<F>::read(j, *variable, ctx);
            }});
        info_.fields.back().global = true;
        return *this;
    }

    TypeBuilder& op(const std::string& name, void (T::*fn)()) {
        info_.ops.push_back(OpInfo{name, ArgKind::None,
                                   [fn](Component& c, const OpArg&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    template <class A>
    TypeBuilder& op(const std::string& name, void (T::*fn)(A)) {
        using Arg = std::remove_cvref_t<A>;
        info_.ops.push_back(OpInfo{name, codec::ArgOf<Arg>::kind, [fn](Component& c, const OpArg& a) {
                                       (static_cast<T&>(c).*fn)(codec::ArgOf<Arg>::get(a));
                                   }});
        return *this;
    }

private:
    TypeInfo& info_;
};

/// Like TypeBuilder, for a plain struct used as a field (a spring, a friction curve).
template <class S>
class StructBuilder {
public:
    explicit StructBuilder(StructInfo& info) : info_(info) {}
    template <class F>
    StructBuilder& field(const std::string& name, F S::*member) {
        info_.fields.push_back(StructFieldInfo{
            name, codec::Traits<F>::label(),
            [member](void* s, const nlohmann::json& j, LoadContext& ctx) {
                codec::Traits<F>::read(j, static_cast<S*>(s)->*member, ctx);
            }});
        return *this;
    }

private:
    StructInfo& info_;
};

class TypeRegistry {
public:
    /// The process-wide registry.
    static TypeRegistry& global();

    template <class T>
    TypeInfo& add(const std::string& name) {
        static_assert(std::is_base_of_v<Component, T>);
        TypeInfo& info = insert(name, typeid(T));
        info.throwNull = [] { throw static_cast<T*>(nullptr); };
        if constexpr (std::is_default_constructible_v<T>)
            info.create = [] { return std::unique_ptr<Component>(new T()); };
        return info;
    }
    /// `build` receives a TypeBuilder<T>& (a generic lambda `[](auto& t) {...}` is fine).
    template <class T, class Build>
    TypeInfo& add(const std::string& name, Build&& build) {
        TypeInfo& info = add<T>(name);
        TypeBuilder<T> b(info);
        build(b);
        return info;
    }

    template <class S, class Build>
    void addStruct(const std::string& name, Build&& build) {
        StructInfo& info = structs_[typeid(S)];
        info.name = name;
        info.fields.clear();
        StructBuilder<S> b(info);
        build(b);
    }

    const TypeInfo* find(const std::string& name) const;
    const TypeInfo* find(std::type_index type) const;
    const StructInfo* findStruct(std::type_index type) const;
    /// Every registered type, sorted by name.
    std::vector<const TypeInfo*> all() const;
    /// "COMPONENT field NAME TYPE" and "COMPONENT op NAME [ARGTYPE]" lines, sorted.
    std::vector<std::string> describe() const;

private:
    TypeInfo& insert(const std::string& name, std::type_index type);
    std::map<std::string, std::unique_ptr<TypeInfo>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
    std::map<std::type_index, StructInfo> structs_;
};

}  // namespace eng
