#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/automation/Driver.h"
#include "engine/automation/Node.h"
#include "engine/automation/Printer.h"
#include "engine/automation/Selector.h"
#include "engine/automation/Storage.h"
#include "engine/automation/Types.h"

namespace engine::automation {

// Looks targets up in the live world and walks their paths: Type, Type#N, Type[field=value], @ID,
// player, camera, count:T, and (through Storage) pref: and save:. Also turns a command's arguments
// into values and writes values back through the node they were read from.
class Targets {
public:
    Targets(const DriverHost& host, Types& types, Printer& printer, Storage& storage, const Rig& rig)
        : host_(host), types_(types), printer_(printer), storage_(storage), rig_(rig) {}

    Selector Parse(const std::string& text) const;  // throws Syntax for a malformed one
    Node Resolve(const std::string& text);
    Node Resolve(const Selector& s);

    void Assign(const Node& n, const Json& v);
    // A command argument: JSON, else a target (a live thing passes as its printed form, which a
    // TargetContext turns back into the reference).
    Json Argument(const std::string& tok);

    // The scene object a target names (a component's own object); `cmd` prefixes the message.
    GameObject* ObjectOf(const std::string& cmd, const std::string& tok);
    // The live instances a type target (Type or Type[field=value]) matches.
    std::vector<Component*> TypeTarget(const std::string& cmd, const Selector& s);
    // What `count TEXT` prints: matching instances, or the entries of save:FILE.
    std::size_t CountOf(const std::string& text);

    World* world() const { return host_.world; }

private:
    friend class TargetContext;

    World& W() const;
    std::vector<Component*> LiveOf(const reflect::TypeInfo* t) const;
    std::vector<Component*> Matching(const reflect::TypeInfo* t, const std::vector<Selector::Filter>& filters);
    Component* FindById(std::uint64_t id, GameObject** objOut) const;

    void SetWith(const std::function<bool(const Json&, reflect::Context&)>& set, const Json& v);
    void Assignable(Node& n, Json value, std::function<void(const Json&)> assign, std::string readOnly = {});
    void Step(Node& n, const std::string& seg);
    void StepComponent(Node& n, const std::string& seg, const std::string& here);
    bool StepObject(Node& n, GameObject* go, const std::string& seg, const std::string& here, bool required);
    bool StepUiField(Node& n, GameObject* go, const std::string& seg);
    void StepValue(Node& n, const std::string& seg, const std::string& here);

    const DriverHost& host_;
    Types& types_;
    Printer& printer_;
    Storage& storage_;
    const Rig& rig_;
};

// Resolves references in values the driver hands to fields and operations: a printed object or
// component (seen earlier in the command) or a target text names the live thing; assets go by path.
class TargetContext : public reflect::Context {
public:
    explicit TargetContext(Targets& t) : t_(t) {}
    GameObject* ResolveObject(const reflect::Json& j) override;
    Component* ResolveComponent(const reflect::Json& j, const reflect::TypeInfo* type) override;
    std::shared_ptr<Asset> ResolveAsset(const reflect::Json& j, std::type_index) override;

private:
    std::optional<Node> Target(const reflect::Json& j);
    Targets& t_;
};

}  // namespace engine::automation
