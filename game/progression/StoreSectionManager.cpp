/*
 * Opens sections by deactivating their barriers according to DataHandler::sectionLevel, at start
 * and again at each a_OnUpdateSectionLevel while enabled.
 */
#include "game/progression/StoreSectionManager.h"

#include <algorithm>

#include "engine/reflect/Reflect.h"
#include "game/save/DataHandler.h"

void StoreSectionManager::OnEnable() { a_OnUpdateSectionLevel.Add(this, &StoreSectionManager::UpdateSectionLevel); }

void StoreSectionManager::OnDisable() { a_OnUpdateSectionLevel.Remove(this, &StoreSectionManager::UpdateSectionLevel); }

void StoreSectionManager::Start() { EnableSection(); }

void StoreSectionManager::EnableSection() {
    // A level of totalSections or more opens the whole list. At the default totalSections of 0
    // this already holds for level 0, so the scene has to set the field.
    if (DataHandler::sectionLevel >= totalSections) DisableAllSections();
    else OpenUpTo(DataHandler::sectionLevel);
}

void StoreSectionManager::UpdateSectionLevel() { OpenUpTo(DataHandler::sectionLevel); }

void StoreSectionManager::DisableAllSections() { OpenUpTo(static_cast<int>(sections.size())); }

void StoreSectionManager::OpenUpTo(int level) {
    // A saved level past the barriers authored (an older, larger shop) opens what there is.
    const int n = std::min(level, static_cast<int>(sections.size()));
    // Level 2 with five barriers switches off entries 0 and 1. Nothing is switched back on, and a
    // level of 0 or less opens nothing.
    for (int i = 0; i < n; ++i)
        if (sections[i]) sections[i]->SetActive(false);
}

PETSHOP_REFLECT(StoreSectionManager) {
    t.Field("sections", &StoreSectionManager::sections);
    t.Field("totalSections", &StoreSectionManager::totalSections);
    t.Op("EnableSection", &StoreSectionManager::EnableSection);
    t.Op("UpdateSectionLevel", &StoreSectionManager::UpdateSectionLevel);
    t.Op("DisableAllSections", &StoreSectionManager::DisableAllSections);
}
