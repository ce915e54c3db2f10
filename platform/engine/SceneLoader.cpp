/*
 * Turns scene JSON into detached object trees. BuildFile reads and parses the file, then Build
 * hands each top-level entry to a TreeBuilder, which recurses through children and fills
 * components from the type registry. One LoadContext is shared by the whole build, and deferred
 * references are resolved only after the last root exists. Errors travel up as SceneError, gaining
 * their location on the way, and Build turns them into a failed Result.
 */
#include "platform/engine/SceneLoader.h"

#include "platform/engine/BoundedJson.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/LoadContext.h"
#include "platform/engine/SceneError.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"

#include <fstream>
#include <iterator>

namespace engine {
namespace {

// Strict on purpose: a misspelt optional key such as "actve" would otherwise be ignored and its
// default used. The callers have already checked that data is a JSON object.
void ExpectKeys(const nlohmann::json& data, std::initializer_list<const char*> allowed) {
    for (const auto& [key, value] : data.items()) {
        bool known = false;
        for (const char* name : allowed) {
            known = known || key == name;
        }
        if (!known) {
            throw SceneError("unknown key '" + key + "'");
        }
    }
}

// Only an absent key gives the fallback. A key that is present with null, 1 or "true" is an error.
bool OptionalBool(const nlohmann::json& data, const char* key, bool fallback) {
    if (!data.contains(key)) {
        return fallback;
    }
    if (!data[key].is_boolean()) {
        throw SceneError(std::string("'") + key + "' must be true or false");
    }
    return data[key].get<bool>();
}

class TreeBuilder {
public:
    TreeBuilder(Engine& engine, LoadContext& ctx) : engine_(engine), ctx_(ctx) {}

    // The root stays owned by this local pointer while it is filled, so an exception at any depth
    // frees the partial tree.
    std::unique_ptr<SceneObject> BuildRoot(const nlohmann::json& data, bool& keep) {
        auto root = std::make_unique<SceneObject>(engine_, NameOf(data, ""));
        Fill(*root, data, root->Name(), &keep, 0);
        return root;
    }

    // Objects are built one level of the call stack each.
    static constexpr int kMaxObjectDepth = 48;

private:
    static std::string NameOf(const nlohmann::json& data, const std::string& parentPath) {
        // The object has no usable name yet, so the message points at its parent.
        const std::string where =
            parentPath.empty() ? std::string("top level") : "object '" + parentPath + "'";
        if (!data.is_object()) {
            throw SceneError(where + ": an object must be a JSON object");
        }
        if (!data.contains("name") || !data["name"].is_string() ||
            data["name"].get<std::string>().empty()) {
            throw SceneError(where + ": an object needs a non-empty text \"name\"");
        }
        return data["name"].get<std::string>();
    }

    void Fill(SceneObject& object, const nlohmann::json& data, const std::string& path, bool* keep,
              int depth) {
        const std::string where = "object '" + path + "'";
        // A root has depth 0, so depths 0 to 47 pass and the 49th level is refused. The limit
        // bounds the recursion of Fill.
        if (depth >= kMaxObjectDepth) {
            throw SceneError(where + ": objects are nested deeper than " +
                             std::to_string(kMaxObjectDepth) + " levels");
        }
        ctx_.SetLocation(where);
        try {
            ExpectKeys(data, {"name", "active", "keep", "components", "children"});
            // The object has no scene yet, so this only stores the flag and activates nothing.
            object.SetActive(OptionalBool(data, "active", true));
            // Only BuildRoot passes a pointer here. For a child the mere presence of "keep" is an
            // error, even when its value is false.
            if (keep != nullptr) {
                *keep = OptionalBool(data, "keep", false);
            } else if (data.contains("keep")) {
                throw SceneError("only a top-level object can be kept across scene loads");
            }
        } catch (const SceneError& e) {
            // The helpers inside the try know only the key, so the location is added here. The
            // checks outside it already put the location in their own text.
            throw SceneError(where + ": " + e.what());
        }
        if (data.contains("components")) {
            const auto& components = data["components"];
            if (!components.is_array()) {
                throw SceneError(where + ": \"components\" must be a list");
            }
            for (const auto& componentData : components) {
                BuildComponent(object, componentData, where);
            }
        }
        if (data.contains("children")) {
            const auto& children = data["children"];
            if (!children.is_array()) {
                throw SceneError(where + ": \"children\" must be a list");
            }
            for (const auto& childData : children) {
                // The child belongs to its parent before it is filled. Its path grows by one part,
                // so a child "Title" of "Panel" is reported as "Panel/Title".
                SceneObject& child = object.AddChild(NameOf(childData, path));
                Fill(child, childData, path + "/" + child.Name(), nullptr, depth + 1);
            }
        }
    }

    void BuildComponent(SceneObject& object, const nlohmann::json& data, const std::string& where) {
        if (!data.is_object() || !data.contains("type") || !data["type"].is_string()) {
            throw SceneError(where + ": a component needs a text \"type\"");
        }
        const std::string typeName = data["type"].get<std::string>();
        const std::string here = where + ": component '" + typeName + "'";
        const TypeInfo* type = ctx_.Types().Find(typeName);
        if (type == nullptr) {
            throw SceneError(here + ": unknown component type");
        }
        // A type can be registered without a factory; it is then known by name but cannot be
        // instantiated.
        if (!type->create) {
            throw SceneError(here + ": an abstract type cannot be placed on an object");
        }
        bool enabled = true;
        try {
            ExpectKeys(data, {"type", "enabled", "fields"});
            enabled = OptionalBool(data, "enabled", true);
        } catch (const SceneError& e) {
            throw SceneError(here + ": " + e.what());
        }
        // The component is attached before its fields are read, so a field reader gets one that
        // already has its object. Because the object is in no scene, AddComponent does not notify
        // the engine about a half-filled component.
        Component& component = object.AddComponent(type->create());
        component.SetEnabled(enabled);
        if (!data.contains("fields")) {
            return;
        }
        const auto& fields = data["fields"];
        if (!fields.is_object()) {
            throw SceneError(here + ": \"fields\" must be a JSON object");
        }
        // Fields that the data leaves out keep the defaults the component was created with.
        for (const auto& [fieldName, value] : fields.items()) {
            const std::string fieldWhere = here + ": field '" + fieldName + "'";
            const FieldInfo* field = type->FindField(fieldName);
            if (field == nullptr) {
                throw SceneError(fieldWhere + ": " + typeName + " has no such field");
            }
            ctx_.SetLocation(fieldWhere);
            // A reader can fail with its own SceneError or with a JSON library exception, for
            // instance when a value has the wrong type. Both become a SceneError here, since Build
            // catches nothing else.
            try {
                field->read(component, value, ctx_);
            } catch (const SceneError& e) {
                throw SceneError(fieldWhere + ": " + e.what());
            } catch (const nlohmann::json::exception& e) {
                throw SceneError(fieldWhere + ": " + e.what());
            }
        }
    }

    Engine& engine_;
    LoadContext& ctx_;
};

} // namespace

base::Result<SceneLoader::Tree> SceneLoader::Build(Engine& engine, const nlohmann::json& objects,
                                                   const std::string& source) {
    LoadContext ctx(engine.Types());
    Tree tree;
    try {
        if (!objects.is_array()) {
            throw SceneError("expected a list of objects");
        }
        for (const auto& data : objects) {
            bool keep = false;
            tree.roots.push_back(TreeBuilder(engine, ctx).BuildRoot(data, keep));
            if (keep) {
                // The raw pointer stays valid when the vector grows or the tree is moved, because
                // the object itself lives on the heap.
                tree.kept.push_back(tree.roots.back().get());
            }
        }
        std::vector<SceneObject*> roots;
        for (auto& root : tree.roots) {
            roots.push_back(root.get());
        }
        // The context needs the full list of roots before it resolves, so that a reference in the
        // first root can reach an object in the last.
        ctx.SetRoots(std::move(roots));
        ctx.ResolveDeferred();
    } catch (const SceneError& e) {
        // The source goes in front of the collected location, giving for example: scene file
        // 'main.json': object 'Panel': unknown key 'actve'. The trees built so far are destroyed
        // on return.
        return base::Result<Tree>::Fail(source + ": " + e.what());
    }
    return tree;
}

base::Result<SceneLoader::Tree> SceneLoader::BuildFile(Engine& engine, const std::string& file) {
    const std::string source = "scene file '" + file + "'";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return base::Result<Tree>::Fail(source + ": cannot be read");
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BoundedJson parsed = ParseBoundedJson(text);
    if (parsed.tooDeep) {
        return base::Result<Tree>::Fail(source + ": nested deeper than " +
                                        std::to_string(kMaxJsonDepth) + " levels");
    }
    nlohmann::json& json = parsed.value;
    if (json.is_discarded()) {
        return base::Result<Tree>::Fail(source + ": not valid JSON");
    }
    // Only the presence of "objects" is checked here; Build checks that it is a list.
    if (!json.is_object() || !json.contains("objects")) {
        return base::Result<Tree>::Fail(source + ": expected {\"objects\": [...]}");
    }
    return Build(engine, json["objects"], source);
}

} // namespace engine
