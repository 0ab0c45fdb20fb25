#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/scene/Prefab.h"
#include "game/model/GlobalClasses.h"
#include "game/save/ShopArea.h"

// Brings shelves into the shop: the ones of a new game, the saved ones at every later start and the
// bought ones through their boxes. Keeps the shelf count that sets how many customers come.
class ShelfSpawner : public engine::Behaviour {
public:
    static inline engine::Event<std::shared_ptr<engine::Prefab>, std::shared_ptr<engine::Prefab>> a_OnEnterObjectPlacementMode;
    static inline engine::Event<> a_OnExitPlacementMode;
    static inline engine::Event<> a_OnObjectIsPlaced;
    static inline engine::Event<ItemType> a_OnSpawnShelfBox;
    static inline engine::Event<float, std::string> a_OnUpdateItemPrices;

    std::string _KEY;
    std::vector<engine::Ref<engine::GameObject>> preSpawnedShelfs;
    engine::Ref<engine::GameObject> shelfBoxPos;
    std::vector<ShelfPrefabs> shelfs;
    std::vector<ShelfPrefabs> shelfBoxs;
    std::shared_ptr<engine::Prefab> shelfPrefab;
    std::shared_ptr<engine::Prefab> shelfPreviewPrefab;
    engine::Ref<engine::GameObject> panel_shelfPlacement;
    ShopArea shopArea;  // where a restored shelf may stand; one outside comes back in its box

    // The shop floor holds far fewer; more only come from a damaged or hostile save.
    static constexpr int kMaxRestoredShelves = 300;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void SpawnShelf(engine::GameObject* shelf, bool instantiateNew);
    bool CheckShelfPoolFileAndKey() const;
    void ToggleShelfPlacementUI(bool value);

    void SpawnShelfBox(ItemType type);
    void EnterObjectPlacementMode(std::shared_ptr<engine::Prefab> shelf, std::shared_ptr<engine::Prefab> preview);
    void ExitPlacementMode();
    void ObjectIsPlaced();

    int shelfPoolCounter() const { return shelfPoolCounter_; }

private:
    // The saved shelves come back, whatever the stored count says, and the count is set to the
    // number restored. Shelves saved outside the shop are returned: their types are added to
    // `boxesToDeliver` and their records dropped once their boxes exist.
    void LoadShelfs(std::vector<std::pair<std::string, ItemType>>& boxesToDeliver);
    void LoadShelfBox();
    engine::GameObject* CreateBox(ItemType type, int uniqueID);
    bool DeliverShelfBox(ItemType type);
    static std::shared_ptr<engine::Prefab> Find(const std::vector<ShelfPrefabs>& list, ItemType type);
    int shelfPoolCounter_ = 0;
    ShelfData _shelfData;
};
